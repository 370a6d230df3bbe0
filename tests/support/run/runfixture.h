#pragma once
#include "realtime/clock.h"
#include "realtime/instrumentlink.h"
#include "realtime/memorytransport.h"
#include "realtime/runengine.h"
#include "realtime/simulatedinstrument.h"
#include "sequences/examplesequences.h"
#include "store/records.h"
#include "support/testdatabase.h"
#include <QDateTime>
#include <QVector>
#include <functional>
#include <memory>

// A stored sequence for tests: the engine tests' usual sampling.
struct TestSequence : sequences::SequenceDefinition
{
    TestSequence()
    {
        name = QStringLiteral("Seq");
        rampSampleRate = 5;
        samplePointsAverage = 3;
    }
};

// Two shear ramps between timed steps: about 25 minutes of test time (the
// resume tests' sequence).
TestSequence twoRampSequence();
// The station's date and time at the start of the resume tests' runs.
inline const QDateTime kResumeTestStart(QDate(2026, 3, 2), QTime(8, 0, 0));
// The station's date and time following a virtual clock from `from`.
std::function<QDateTime()> wallClockFollowing(const realtime::VirtualClock &clock, const QDateTime &from);

void storeSequence(store::DatabaseConnection *connection, const TestSequence &sequence);
// Stores a test row (bob B1 geometry) and returns it with its key.
store::TestInfoRow storeTest(store::DatabaseConnection *connection, const QString &name);

// The stored samples of a test, in time order.
std::vector<store::TestResultRow> storedSamples(store::DatabaseConnection *connection, const store::TestInfoRow &test);

// A fresh SQLite database holding one sequence and a test row to run it on.
struct StoredRun
{
    StoredRun(const TestSequence &sequence, const QString &testName);

    TestDatabase db;
    store::TestInfoRow test;

    store::DatabaseConnection *connection() { return db.connection(); }
    std::vector<store::TestResultRow> samples() { return storedSamples(db.connection(), test); }
};

// An instrument whose sample sits at 200 °F from the start, without noise:
// sample times and values that can be worked out by hand.
realtime::SimulatorConfig steadyInstrument();

// One unit wired to the in-process simulated instrument under a virtual
// clock: a multi-hour test runs in well under a second.
struct SimulatedUnit
{
    explicit SimulatedUnit(store::DatabaseConnection *connection, int unit = 1,
                           const realtime::SimulatorConfig &config = {});

    realtime::VirtualClock clock;
    std::unique_ptr<realtime::MemoryTransport> device;
    std::unique_ptr<realtime::SimulatedInstrument> instrument;
    std::unique_ptr<realtime::InstrumentLink> link;
    std::unique_ptr<realtime::RunEngine> engine;

    // Advances virtual time until the test ends or maxSeconds pass.
    void runUntilIdle(qint64 maxSeconds);
};

// Runs the test with that sequence on a simulated unit, the station's date
// and time being `start` at its first tick, for runMs of virtual time; then
// drops the engine between two ticks without recording an end: what a
// crash leaves behind, an interrupted run. False when it did not start or
// had already ended.
bool runAndDrop(store::DatabaseConnection *connection, const store::TestInfoRow &test, const QString &sequence,
                const QDateTime &start, qint64 runMs, int unit = 1);
