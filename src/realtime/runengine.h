#pragma once
#include "clock.h"
#include "instrumentreading.h"
#include "linksupervisor.h"
#include "rheology/liverampevaluator.h"
#include "plannedend.h"
#include "runschedule.h"
#include "runsequence.h"
#include "sampleaverage.h"
#include "samplesink.h"
#include "shutdownwindow.h"
#include "store/records.h"
#include "store/recoveryfile.h"

#include <QObject>
#include <QDateTime>
#include <functional>
#include <memory>
#include <optional>

namespace store {
class DatabaseConnection;
class RunRecords;
struct RunRecordRow;
}

namespace realtime {

class ErrorLogSink;
class InstrumentLink;

// Runs one test sequence on one unit, one tick per second: reads the
// instrument, averages readings into samples, stores them, keeps the ramp
// results up to date and ends the test after its last step, on Stop or by
// the automatic shut-down rule. Nothing here blocks: the step command runs
// on the link's own schedule while this unit and every other stay live.
class RunEngine : public QObject
{
    Q_OBJECT
public:
    enum class RunState { Idle = 0, Running = 1, Ramped = 6 };
    enum class Mode { NormalStep = 0, ShearRamp = 1 };
    enum class EndReason { Completed, Stopped, AutoShutDown };
    // One fault enum for the engine: each fault is reported once when it
    // starts and once when it clears; the run goes on where it can.
    enum class Fault { Database, Port, ErrorLog };

    // Samples go to the station database.
    RunEngine(int unit, store::DatabaseConnection *connection, InstrumentLink &link, Clock &clock,
              QObject *parent = nullptr);
    // Samples go to `sink` instead; the connection still gives the sequence,
    // the test and the run records.
    RunEngine(int unit, store::DatabaseConnection *connection, InstrumentLink &link, Clock &clock,
              std::unique_ptr<SampleSink> sink, QObject *parent = nullptr);
    ~RunEngine() override;

    // Loads the sequence and starts the test whose row is already stored
    // (info.testId set). Refuses, with a message for the user, when the unit
    // is busy, the sequence is unknown or cannot run.
    bool start(const QString &sequenceName, const store::TestInfoRow &info, QString *error = nullptr);
    // Takes up an interrupted run of this station on schedule: where the
    // sequence would be now had it gone on, test time counted from the
    // test's first start, the results rebuilt from the stored samples and
    // the gap recorded. Refuses, with a message, a run past its sequence's
    // end, a run still going or one of another station.
    bool resume(const store::RunRecordRow &interrupted, QString *error = nullptr);
    // Date and time for the run records and the resume (a test sets its own).
    void setWallClock(std::function<QDateTime()> wallClock) { m_wallClock = std::move(wallClock); }
    // Where the automatic shut-down is logged; the process's installed error
    // log when not set (nullptr). Not owned.
    void setErrorLog(ErrorLogSink *log) { m_errorLog = log; }
    // The run's record, 0 when it could not be stored.
    qint64 runId() const { return m_runId; }
    // While a resumed run waits for its place in the schedule.
    bool isResuming() const { return m_resumeAt >= 0; }
    qint64 resumedAt() const { return m_resumePosition.elapsed; }
    // Stop byte, timer off, idle. Also the Stop button.
    void shutDown();
    // The tick (public so a test can drive it directly).
    void tick();

    int unit() const { return m_unit; }
    RunState runState() const { return m_runState; }
    bool isRunning() const { return m_runState != RunState::Idle; }
    Mode mode() const { return m_schedule.inRamp() ? Mode::ShearRamp : Mode::NormalStep; }
    int step() const { return m_schedule.step(); }
    int rampStep() const { return m_schedule.rampStep(); }
    int stepTicks() const { return m_schedule.stepTicks(); }
    int rampTicks() const { return m_schedule.rampTicks(); }
    qint64 elapsedSeconds() const { return m_elapsed; }
    QString statusText() const { return m_status; }
    QString startText() const { return m_startText; }
    QString endText() const { return m_endText; }
    // The planned length of this run in test seconds (see plannedTestSeconds).
    qint64 plannedSeconds() const { return m_plannedSeconds; }
    bool isPastPlannedEnd() const;
    // A normal step whose time is up but whose sample is outside its band.
    bool isWaitingForTemperature() const;
    // "planned end HH:mm", or once that is passed, that the run goes on
    // past it and, where so, that it waits for the temperature.
    QString plannedEndText() const;
    QString elapsedText() const { return m_elapsedText; }
    const RunSequence &sequence() const { return m_schedule.sequence(); }
    const store::TestInfoRow &testInfo() const { return m_info; }
    double shearRatePerRpm() const { return m_shearRatePerRpm; }
    const rheology::LiveRampEvaluator &results() const { return m_live; }
    // Samples averaged but not yet in the database (kept in order, retried).
    int unsavedSamples() const { return m_sink->unsaved(); }
    // Writes the samples still not in the database to a recovery file beside
    // it and forgets them (the program is about to go). Also done when the
    // engine is destroyed with samples unsaved.
    store::recovery::Outcome saveUnsavedSamples();
    int storedSamples() const { return m_storedCount; }
    // Why the last run was shut down automatically ("Shut down at 09:23:
    // mean viscosity 41.2 cP over 20 min below 50 cP"); empty otherwise.
    QString shutDownReason() const { return m_shutDownReason; }
    // The values the run goes by: the last sample's averages until the
    // instrument sends its next frame, then that frame's.
    InstrumentReading currentValues() const;

    static QString elapsedTextFor(qint64 seconds);

signals:
    void statusChanged(const QString &status);
    void runStateChanged(RunEngine::RunState state);
    void progressChanged(); // step, ramp step, mode or elapsed moved
    void sampleStored(const store::TestResultRow &sample);
    void resultsChanged(const rheology::RampUpdate &update);
    void faultRaised(RunEngine::Fault fault, const QString &message);
    void faultCleared(RunEngine::Fault fault);
    void testEnded(RunEngine::EndReason reason);
    // Sent just before testEnded(AutoShutDown), with shutDownReason().
    void shutDownAutomatically(const QString &reason);

private:
    void finish(EndReason reason, const QString &detail = {});
    void resetRunState();
    void beginTimer();
    bool takeUpResumePosition();
    QDateTime wallNow() const;
    void keepTimeWithoutPort();
    void takeReading();
    bool stepTick();
    bool rampTick();
    void waitForAnswer();
    store::TestResultRow storeSample();
    void onSampleStored(const store::TestResultRow &row);
    bool judgeShutDown(const store::TestResultRow &sample);
    void logShutDown();
    void leaveTakenRun();
    void setStatus(const QString &status);
    void advanceElapsed();
    void raise(Fault fault, const QString &message);
    void clear(Fault fault);
    void onStepCommandFinished(bool completed);
    void onLinkError();
    void onReopened();
    void sendStep(double shearRate);

    int m_unit;
    store::DatabaseConnection *m_connection;
    InstrumentLink &m_link;
    Clock &m_clock;
    ClockTimer m_timer;
    std::unique_ptr<SampleSink> m_sink;
    LinkSupervisor m_supervisor;

    RunSchedule m_schedule;
    store::TestInfoRow m_info;
    double m_shearRatePerRpm = 0; // shear rate per rpm of the running test's bob
    rheology::LiveRampEvaluator m_live;

    RunState m_runState = RunState::Idle;
    SampleAverage m_average;
    std::optional<InstrumentReading> m_standingAverage; // the last sample's, until the next frame
    qint64 m_elapsed = 0;
    ShutDownWindow m_shutDown;
    QString m_shutDownReason;
    QString m_status = QStringLiteral("InActive");
    QString m_startText, m_endText, m_elapsedText;
    qint64 m_plannedSeconds = 0;
    qint64 m_lastReadingFrameAtMs = -1; // arrival of the frame the last reading came from

    std::function<QDateTime()> m_wallClock;
    ErrorLogSink *m_errorLog = nullptr;
    std::unique_ptr<store::RunRecords> m_runRecords;
    qint64 m_runId = 0;
    qint64 m_resumeAt = -1; // test second the resumed run takes up the schedule, -1 otherwise
    bool m_resumeCommandSent = false;
    SchedulePosition m_resumePosition;

    int m_storedCount = 0;
    bool m_faults[3] = {false, false, false}; // the port's are the supervisor's
};

} // namespace realtime

Q_DECLARE_METATYPE(realtime::RunEngine::RunState)
Q_DECLARE_METATYPE(realtime::RunEngine::EndReason)
Q_DECLARE_METATYPE(realtime::RunEngine::Fault)
