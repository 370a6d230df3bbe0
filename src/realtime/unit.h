#pragma once
#include "calibration.h"
#include "qualify/qualification.h"
#include "qualify/requirement.h"
#include "runengine.h"
#include "store/records.h"
#include "store/recoveryfile.h"
#include "testinfo/testinfoentry.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace store {
class DatabaseConnection;
struct RunRecordRow;
}
namespace sequences {
class PortMap;
struct StationSettings;
}

namespace realtime {

class ByteTransport;
class Clock;
class InstrumentLink;
class LiveStateReporter;
struct InstrumentReading;

// One instrument of the station: its link, its run engine and its rotor/bob
// pair. Starting, resuming and stopping a test and running a calibration
// check go through here, whoever asks (a window, the command line).
class Unit : public QObject
{
    Q_OBJECT
public:
    // How a start ended. A start that fails after the test row was stored
    // removes the row again: a test that never ran leaves no record.
    struct StartOutcome
    {
        enum class Failure { None, NotStored, Refused };
        Failure failure = Failure::None;
        QString message;         // NotStored: the store's reason; Refused: the engine's (and a failed removal)
        store::TestInfoRow info; // the stored test, with its key, once stored
        bool ok() const { return failure == Failure::None; }
    };
    // Samples given up when the unit goes: how many, and where they went.
    struct Release
    {
        int unsaved = 0;
        store::recovery::Outcome saved;
    };

    // clock runs the link and the engine and must outlive the unit.
    Unit(int number, store::DatabaseConnection *connection, Clock &clock, QObject *parent = nullptr);
    ~Unit() override;

    int number() const { return m_number; }
    QString name() const; // "Unit 3"

    // --- Port: false, and *error for the user, when it cannot be opened.
    bool openPort(const sequences::StationSettings &settings, const sequences::PortMap &ports,
                  QString *error = nullptr);
    bool openDevice(const QString &device, QString *error = nullptr);
    bool openTransport(std::unique_ptr<ByteTransport> transport, QString *error = nullptr);
    QString deviceName() const;

    // --- Tests
    // Stores the test from the entered texts (with the job requirement it
    // is run for, if any: both or neither), sets its rotor/bob on this unit
    // and starts the sequence on it.
    StartOutcome startTest(const QString &sequenceName, const testinfo::TestInfoEntry::Texts &texts,
                           const std::optional<qualify::Requirement> &requirement = std::nullopt);
    // Takes up an interrupted run on schedule. The test's own rotor/bob is
    // set before the engine takes up the schedule, so the first command
    // already turns the rotor at the speed for its bob.
    bool resumeTest(const store::RunRecordRow &run, QString *error = nullptr);
    // Stops a running test or calibration check; nothing when idle.
    void stop();
    bool isRunning() const { return m_engine->isRunning(); }
    // A test or a calibration check has the instrument.
    bool isBusy() const { return isRunning() || m_calibration->isRunning(); }
    // Date and time of run records and resumes (a test or a simulated station sets its own).
    void setWallClock(std::function<QDateTime()> wallClock);

    // --- Calibration check with a standard: refused (false, *error) while a
    // test runs, for a bad setup or a closed port.
    bool runCalibration(const CalibrationSetup &setup, QString *error = nullptr);
    void cancelCalibration();
    CalibrationCheck &calibration() const { return *m_calibration; }

    // Closes the port and puts samples the database still refuses into a
    // recovery file (the unit is about to go).
    Release release();
    store::recovery::Outcome saveUnsavedSamples() { return m_engine->saveUnsavedSamples(); }

    // What a view reads.
    const RunEngine &engine() const { return *m_engine; }
    const InstrumentLink &link() const { return *m_link; }
    const InstrumentReading &latestReading() const;
    RotorBobPair rotorBob() const;

    // --- The job requirement of the test on the unit, judged on its stored
    // samples as they come (constant work per sample).
    // The name the monitor's alerts give the fall below the requirement.
    static constexpr const char *kBelowRequirementEvent = "below-requirement";
    std::optional<qualify::Requirement> requirement() const { return m_requirement; }
    // The judgement so far; none without a requirement.
    std::optional<qualify::Qualification> qualificationSoFar() const;
    bool isBelowRequirement() const { return m_pass && m_pass->belowRequirement(); }
    // "≥ 200 cP at 100 1/s: held 45 of 120 min"; empty without a requirement.
    QString requirementText() const;

signals:
    void readingReceived();
    void statusChanged(const QString &status);
    void runStateChanged();
    void progressChanged();
    void sampleStored(const store::TestResultRow &sample);
    void resultsChanged(const rheology::RampUpdate &update);
    void faultRaised(RunEngine::Fault fault, const QString &message);
    void faultCleared(RunEngine::Fault fault);
    void testEnded(RunEngine::EndReason reason);
    void shutDownAutomatically(const QString &reason);
    // The judgement moved on (a counted sample was stored, or a requirement
    // was taken up).
    void requirementProgressChanged();
    // The viscosity, once reached, stayed below the requirement's minimum for
    // its persistence (kBelowRequirementEvent): once per test.
    void belowRequirement(const QString &text);

private:
    bool opened(bool ok, QString *error) const;
    // The combination of a test's rotor and bob on this unit's link (an
    // unknown pair leaves the link's as it is).
    void useRotorBobOf(const QString &rotorNo, const QString &bobNo);
    void followRequirement(const std::optional<qualify::Requirement> &requirement);
    void judgeSample(const store::TestResultRow &sample);

    int m_number;
    store::DatabaseConnection *m_connection;
    std::unique_ptr<InstrumentLink> m_link;
    std::unique_ptr<RunEngine> m_engine;             // after the link: goes first
    std::unique_ptr<CalibrationCheck> m_calibration; // after the link: goes first
    std::unique_ptr<LiveStateReporter> m_liveState;  // after the engine: goes first
    std::optional<qualify::Requirement> m_requirement;
    std::unique_ptr<qualify::QualificationPass> m_pass;
};

} // namespace realtime
