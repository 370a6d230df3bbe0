/*
 * Builds the pieces that run-engine tests share: a sequence and test row stored in a fresh
 * database, a simulated unit whose instrument, link and engine all run on one virtual clock, and
 * helpers that step that clock. SimulatedUnit splits a memory transport pair, giving the
 * instrument the device end and the link the host end; the engine then drives the link. runAndDrop
 * destroys its unit on return, so whatever the engine had stored by then stays behind as an
 * interrupted run.
 */
#include "runfixture.h"
#include "app/errorlog.h"
#include "store/testinfotable.h"
#include "store/testresulttable.h"

using namespace realtime;
using namespace sequences;
using namespace store;

TestSequence twoRampSequence()
{
    using Step = TestSequence::Step;
    TestSequence sequence;
    sequence.steps = {Step{5, 200, 5, 100, 1, 60}, Step{5, 200, 5, 100, 1, 20}, Step{3, 200, 5, 170, 0, 30}};
    sequence.rampRates = {170, 100, 40};
    return sequence;
}

std::function<QDateTime()> wallClockFollowing(const VirtualClock &clock, const QDateTime &from)
{
    // The clock is captured by reference, so the function must not outlive it; when the clock
    // reads 90000 ms it returns from plus 90 seconds.
    return [&clock, from] { return from.addMSecs(clock.nowMs()); };
}

void storeSequence(DatabaseConnection *connection, const TestSequence &sequence)
{
    storeSequenceDefinition(connection, sequence);
}

TestInfoRow storeTest(DatabaseConnection *connection, const QString &name)
{
    TestInfoRow info;
    info.testName = name;
    info.testTime = QDateTime::currentDateTime();
    info.rotorNo = QStringLiteral("R1");
    info.bobNo = QStringLiteral("B1");
    info.bobRadius = 1.7245;
    info.bobEffLength = 3.8;
    info.testId = TestInfoTable(connection).insert(info);
    return info;
}

std::vector<TestResultRow> storedSamples(DatabaseConnection *connection, const TestInfoRow &test)
{
    return TestResultTable::readSamples(connection, test.testId);
}

StoredRun::StoredRun(const TestSequence &sequence, const QString &testName)
{
    storeSequence(db.connection(), sequence);
    test = storeTest(db.connection(), testName);
}

SimulatedUnit::SimulatedUnit(DatabaseConnection *connection, int unit, const SimulatorConfig &config)
{
    installStationErrorLog();
    // The instrument keeps the device end through `device`, and the link takes ownership of the
    // host end.
    auto pair = MemoryTransport::createPair(QStringLiteral("unit%1").arg(unit));
    device = std::move(pair.device);
    instrument = std::make_unique<SimulatedInstrument>(clock, *device, config);
    link = std::make_unique<InstrumentLink>(clock);
    link->attachTransport(std::move(pair.host));
    // The engine is built last because it is handed *link and the clock, so both must already
    // exist.
    engine = std::make_unique<RunEngine>(unit, connection, *link, clock);
}

void SimulatedUnit::runUntilIdle(qint64 maxSeconds)
{
    // Time moves in whole seconds. With maxSeconds 3 starting from 0 ms, the clock advances at
    // most three times, to 3000 ms, and stops sooner once the engine is no longer running.
    const qint64 end = clock.nowMs() + maxSeconds * 1000;
    while (engine->isRunning() && clock.nowMs() < end)
        clock.advance(1000);
}

SimulatorConfig steadyInstrument()
{
    SimulatorConfig config;
    config.ambientTemperature = 200;
    config.heatingTimeConstant = 1;
    config.pHNoise = 0;
    config.stressNoise = 0;
    return config;
}

bool runAndDrop(DatabaseConnection *connection, const TestInfoRow &test, const QString &sequence,
                const QDateTime &start, qint64 runMs, int unit)
{
    SimulatedUnit simulated(connection, unit, steadyInstrument());
    const VirtualClock &clock = simulated.clock;
    simulated.engine->setWallClock([&clock, start] { return start.addMSecs(clock.nowMs()); });
    if (!simulated.engine->start(sequence, test))
        return false;
    // Time moves in one step of runMs. The engine's state when the unit is destroyed at return is
    // what remains in the database.
    simulated.clock.advance(runMs);
    return simulated.engine->isRunning();
}
