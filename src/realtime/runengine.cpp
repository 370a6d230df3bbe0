#include "runengine.h"
#include "errorlogsink.h"
#include "instrumentlink.h"
#include "plannedend.h"
#include "store/databaseconnection.h"
#include "store/runrecords.h"
#include "store/testresulttable.h"
#include "store/storeerror.h"
#include "storesamplesink.h"
#include "testinfo/testinfostore.h"

#include <QDateTime>
#include <QTime>
#include <cmath>

using namespace store;
using namespace testinfo;

namespace realtime {

namespace {
constexpr int kTickMs = 1000;
constexpr int kCommandTickMs = 8000;
constexpr qint64 kFreshReadingMs = 2000; // a reading may come from a frame at most this old

QString reasonText(RunEngine::EndReason reason)
{
    switch (reason) {
    case RunEngine::EndReason::Completed:
        return QStringLiteral("completed");
    case RunEngine::EndReason::AutoShutDown:
        return QStringLiteral("shut down");
    case RunEngine::EndReason::Stopped:
        break;
    }
    return QStringLiteral("stopped");
}
}

RunEngine::RunEngine(int unit, DatabaseConnection *connection, InstrumentLink &link, Clock &clock, QObject *parent)
    : RunEngine(unit, connection, link, clock, nullptr, parent)
{}

RunEngine::RunEngine(int unit, DatabaseConnection *connection, InstrumentLink &link, Clock &clock,
                     std::unique_ptr<SampleSink> sink, QObject *parent)
    : QObject(parent),
      m_unit(unit),
      m_connection(connection),
      m_link(link),
      m_clock(clock),
      m_timer(clock, this),
      m_sink(sink ? std::move(sink)
                  : std::make_unique<StoreSampleSink>(unit, connection, clock, [this] { return wallNow(); })),
      m_supervisor(unit, link, clock)
{
    qRegisterMetaType<RunEngine::RunState>();
    qRegisterMetaType<RunEngine::EndReason>();
    qRegisterMetaType<RunEngine::Fault>();
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &ClockTimer::timeout, this, &RunEngine::tick);
    connect(m_sink.get(), &SampleSink::stored, this, &RunEngine::onSampleStored);
    connect(m_sink.get(), &SampleSink::faultRaised, this,
            [this](const QString &message) { raise(Fault::Database, message); });
    connect(m_sink.get(), &SampleSink::faultCleared, this, [this] { clear(Fault::Database); });
    connect(m_sink.get(), &SampleSink::runTakenElsewhere, this, &RunEngine::leaveTakenRun);
    connect(&m_supervisor, &LinkSupervisor::portLost, this, [this] { m_timer.setInterval(kTickMs); });
    connect(&m_supervisor, &LinkSupervisor::reopened, this, &RunEngine::onReopened);
    connect(&m_supervisor, &LinkSupervisor::faultRaised, this,
            [this](const QString &message) { emit faultRaised(Fault::Port, message); });
    connect(&m_supervisor, &LinkSupervisor::faultCleared, this, [this] { emit faultCleared(Fault::Port); });
    // The command lengthens the tick before its first byte and adds its own
    // ten seconds to the test time when it is done.
    connect(&m_link, &InstrumentLink::stepCommandStarted, this, [this] { m_timer.setInterval(kCommandTickMs); });
    connect(&m_link, &InstrumentLink::stepCommandFinished, this, &RunEngine::onStepCommandFinished);
    connect(&m_link, &InstrumentLink::errorOccurred, this, &RunEngine::onLinkError);
    // A new frame supersedes the last sample's averages.
    connect(&m_link, &InstrumentLink::readingReceived, this, [this] { m_standingAverage.reset(); });
    m_elapsedText = QStringLiteral("00:00");
}

RunEngine::~RunEngine()
{
    // Gone without an end: the run counts as interrupted from now on.
    if (m_runId)
        RunRecords::markLive(m_runId, false);
    m_supervisor.stop();
    if (m_sink->unsaved() > 0)
        saveUnsavedSamples();
}

recovery::Outcome RunEngine::saveUnsavedSamples()
{
    return m_sink->saveUnsaved();
}

QString RunEngine::elapsedTextFor(qint64 seconds)
{
    // Hours and minutes, then seconds; hours keep counting past a day.
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds / 60) % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

bool RunEngine::start(const QString &sequenceName, const TestInfoRow &info, QString *error)
{
    auto refuse = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (m_runState != RunState::Idle)
        return refuse(QStringLiteral("Unit %1 is already running a test.").arg(m_unit));
    RunSequenceLoad load;
    try {
        load = loadRunSequence(m_connection, sequenceName);
        m_sink->open();
    } catch (const StoreError &e) {
        return refuse(QStringLiteral("The test sequence could not be read: %1").arg(e.description()));
    }
    if (!load.found)
        return refuse(QStringLiteral("The test sequence \"%1\" is not stored.").arg(sequenceName));
    const QString problem = load.sequence.problem();
    if (!problem.isEmpty())
        return refuse(problem);
    if (info.testId <= 0)
        return refuse(QStringLiteral("The test has not been stored yet."));

    m_schedule = RunSchedule(load.sequence);
    m_info = info;
    m_shearRatePerRpm = rheology::RampGeometry(info.bobRadius).shearRatePerRpm;
    m_live.reset(info);

    resetRunState();
    const QDateTime now = wallNow();
    m_startText = now.toString(QStringLiteral("HH:mm"));
    m_plannedSeconds = plannedTestSeconds(m_schedule.sequence());
    m_endText = now.addSecs(m_plannedSeconds).toString(QStringLiteral("HH:mm"));
    m_elapsedText = QStringLiteral("00:00");

    // The record tells a later start whether this run ended or was cut off.
    // Without it the test still runs; it just cannot be resumed.
    RunRecordRow record;
    record.testId = info.testId;
    record.unit = m_unit;
    record.sequenceName = m_schedule.sequence().name;
    record.startTime = now;
    try {
        if (!m_runRecords)
            m_runRecords = std::make_unique<RunRecords>(m_connection);
        m_runRecords->begin(record);
        m_runId = record.runId;
        RunRecords::markLive(m_runId, true);
    } catch (const StoreError &e) {
        raise(Fault::Database,
              QStringLiteral("Unit %1: the start of the run could not be recorded (%2); the test "
                             "runs, but cannot be resumed should the program stop.")
                  .arg(m_unit)
                  .arg(e.description()));
    }
    beginTimer();
    setStatus(QStringLiteral("Running Test"));
    emit runStateChanged(m_runState);
    emit progressChanged();
    return true;
}

QDateTime RunEngine::wallNow() const
{
    return m_wallClock ? m_wallClock() : QDateTime::currentDateTime();
}

void RunEngine::resetRunState()
{
    // A resumed run opens its window again where it takes up the schedule.
    const RunSequence &sequence = m_schedule.sequence();
    m_shutDown = ShutDownWindow(sequence.shutDownMinutes, sequence.shutDownViscosity);
    m_shutDown.restartAt(0);
    m_shutDownReason.clear();
    m_average.reset();
    m_schedule = RunSchedule(sequence);
    m_elapsed = 0;
    m_supervisor.reset();
    m_lastReadingFrameAtMs = -1;
    m_storedCount = 0;
    m_runId = 0;
    m_resumeAt = -1;
    m_resumeCommandSent = false;
    m_resumePosition = SchedulePosition{};
}

void RunEngine::beginTimer()
{
    m_runState = RunState::Running;
    m_timer.setInterval(kTickMs);
    m_timer.start();
    m_supervisor.start();
    m_sink->beginRun(m_info.testName, m_runId);
    m_link.flushInput();
}

bool RunEngine::resume(const RunRecordRow &interrupted, QString *error)
{
    auto refuse = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (m_runState != RunState::Idle)
        return refuse(QStringLiteral("Unit %1 is already running a test.").arg(m_unit));
    if (!interrupted.isOpen())
        return refuse(QStringLiteral("The run of test \"%1\" has already ended (%2).")
                          .arg(interrupted.testName, interrupted.endReason));
    try {
        if (!m_runRecords)
            m_runRecords = std::make_unique<RunRecords>(m_connection);
        if (!m_runRecords->isThisStation(interrupted))
            return refuse(QStringLiteral("The test \"%1\" was started on another station (host \"%2\"); only that "
                                         "station can resume it.")
                              .arg(interrupted.testName, interrupted.hostName));
        if (m_runRecords->isRunAlive(interrupted, wallNow()))
            return refuse(QStringLiteral("The test \"%1\" is still running (process %2).")
                              .arg(interrupted.testName)
                              .arg(interrupted.processId));
    } catch (const StoreError &e) {
        return refuse(QStringLiteral("The interrupted test could not be read: %1").arg(e.description()));
    }

    RunSequenceLoad load;
    std::optional<TestInfoStore::StoredTest> stored;
    std::vector<TestResultRow> samples;
    std::optional<QDateTime> firstStart;
    try {
        load = loadRunSequence(m_connection, interrupted.sequenceName);
        stored = TestInfoStore(m_connection).load(interrupted.testId);
        samples = TestResultTable::readSamples(m_connection, interrupted.testId);
        firstStart = m_runRecords->firstStart(interrupted.testId);
        m_sink->open();
    } catch (const StoreError &e) {
        return refuse(QStringLiteral("The interrupted test could not be read: %1").arg(e.description()));
    }
    if (!stored)
        return refuse(QStringLiteral("The test of the interrupted run is no longer stored."));
    if (!load.found)
        return refuse(QStringLiteral("The test sequence \"%1\" is not stored.").arg(interrupted.sequenceName));
    if (const QString problem = load.sequence.problem(); !problem.isEmpty())
        return refuse(problem);
    const QDateTime origin = firstStart ? *firstStart : interrupted.startTime;
    if (!origin.isValid())
        return refuse(QStringLiteral("The start of the test \"%1\" is not known.").arg(interrupted.testName));

    const QDateTime now = wallNow();
    const double lastSample = samples.empty() ? -1 : samples.back().resultTime;
    // Test time goes on from the first start; the resume command takes its
    // ten seconds before anything is read.
    const ResumeTiming timing = resumeTiming(origin, now, lastSample);
    const qint64 elapsedNow = timing.elapsedNow;
    const SchedulePosition position = resumePosition(load.sequence, timing.notBefore);
    const qint64 planned = plannedTestSeconds(load.sequence);
    if (position.pastEnd)
        return refuse(
            QStringLiteral("The test \"%1\" cannot be resumed: its sequence \"%2\" would have ended %3 "
                           "after its start, and %4 have passed. It can only be ended.")
                .arg(interrupted.testName, load.sequence.name, elapsedTextFor(planned), elapsedTextFor(elapsedNow)));

    // The old run ends as interrupted (at its last sample) and the new one
    // records the gap, together or not at all. The end is a claim: of two
    // programs taking up the run at once, only one goes on.
    RunRecordRow record;
    record.testId = interrupted.testId;
    record.unit = m_unit;
    record.sequenceName = load.sequence.name;
    record.startTime = now;
    record.gapFrom = std::max(0.0, lastSample);
    record.gapTo = double(position.elapsed);
    const QDateTime cutOff =
        samples.empty() ? interrupted.startTime : std::max(interrupted.startTime, origin.addSecs(qint64(lastSample)));
    try {
        bool ended = false;
        m_connection->runInTransaction([&] {
            ended = m_runRecords->claim(interrupted, cutOff);
            if (ended)
                m_runRecords->begin(record);
        });
        if (!ended)
            return refuse(QStringLiteral("The run of test \"%1\" has already been ended or resumed, or has just "
                                         "shown it still goes on.")
                              .arg(interrupted.testName));
    } catch (const StoreError &e) {
        return refuse(QStringLiteral("The resume could not be recorded: %1").arg(e.description()));
    }

    m_schedule = RunSchedule(load.sequence);
    m_info = stored->info;
    m_shearRatePerRpm = rheology::RampGeometry(m_info.bobRadius).shearRatePerRpm;
    m_live.reset(m_info);
    for (const TestResultRow &row : samples)
        m_live.append(row);
    resetRunState();
    m_runId = record.runId;
    RunRecords::markLive(m_runId, true);
    m_resumePosition = position;
    m_resumeAt = position.elapsed;
    m_elapsed = elapsedNow;
    // The resume command is that of the position's step or ramp step.
    m_schedule.aimAt(position);

    m_startText = origin.toString(QStringLiteral("HH:mm"));
    m_plannedSeconds = planned;
    m_endText = origin.addSecs(m_plannedSeconds).toString(QStringLiteral("HH:mm"));
    m_elapsedText = elapsedTextFor(m_elapsed);
    beginTimer();
    setStatus(QStringLiteral("Resuming"));
    emit runStateChanged(m_runState);
    emit progressChanged();
    return true;
}

bool RunEngine::takeUpResumePosition()
{
    // The instrument has its command: wait, test time running, until the
    // schedule reaches the position, then go on as if never stopped.
    if (!m_resumeCommandSent) {
        m_resumeCommandSent = true;
        sendStep(m_schedule.commandShearRate());
        emit progressChanged();
        return false;
    }
    m_timer.setInterval(kTickMs);
    if (m_elapsed < m_resumeAt) {
        advanceElapsed();
        return false;
    }
    m_resumeAt = -1;
    m_schedule.takeUp(m_resumePosition);
    // Nothing was measured in the gap: no window reaches back into it.
    m_shutDown.restartAt(double(m_elapsed));
    m_average.reset();
    m_link.flushInput();
    return true;
}

void RunEngine::shutDown()
{
    finish(EndReason::Stopped);
}

void RunEngine::finish(EndReason reason, const QString &detail)
{
    const bool wasRunning = m_runState != RunState::Idle;
    m_supervisor.stop();
    m_link.sendStop();
    m_timer.stop();
    m_sink->endRun();
    m_runState = RunState::Idle;
    setStatus(QStringLiteral("InActive"));
    if (wasRunning && m_runId) {
        // A run whose end is not recorded is offered for resuming later:
        // say so now, while the operator is there.
        try {
            m_runRecords->end(m_runId, wallNow(), reasonText(reason), detail);
        } catch (const StoreError &e) {
            raise(Fault::Database,
                  QStringLiteral("Unit %1: the end of the run could not be recorded (%2); the test "
                                 "will be listed as interrupted.")
                      .arg(m_unit)
                      .arg(e.description()));
        }
        RunRecords::markLive(m_runId, false);
        m_runId = 0;
    }
    m_resumeAt = -1;
    if (wasRunning) {
        emit runStateChanged(m_runState);
        emit testEnded(reason);
    }
}

void RunEngine::setStatus(const QString &status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged(status);
}

void RunEngine::sendStep(double shearRate)
{
    m_supervisor.commandSent();
    m_link.sendStepCommand(m_link.rotorBob().factor * shearRate, m_schedule.setPointF());
}

void RunEngine::onStepCommandFinished(bool completed)
{
    const qint64 ranMs = m_supervisor.commandFinished();
    if (m_runState == RunState::Idle)
        return;
    // A command cut short by a lost port counts the time it actually ran.
    m_elapsed += completed ? 10 : (ranMs + 500) / 1000;
    emit progressChanged();
}

void RunEngine::onLinkError()
{
    if (m_runState == RunState::Idle)
        return;
    m_supervisor.linkFailed();
}

void RunEngine::onReopened()
{
    // The step (or ramp step) is commanded again on the next tick.
    if (m_resumeAt >= 0)
        m_resumeCommandSent = false;
    m_schedule.repeatCommand();
}

void RunEngine::raise(Fault fault, const QString &message)
{
    bool &active = m_faults[int(fault)];
    if (active)
        return;
    active = true;
    emit faultRaised(fault, message);
}

void RunEngine::clear(Fault fault)
{
    bool &active = m_faults[int(fault)];
    if (!active)
        return;
    active = false;
    emit faultCleared(fault);
}

void RunEngine::tick()
{
    // The step command owns the line until its last pause.
    if (m_link.isCommandRunning())
        return;
    const LinkSupervisor::Poll line = m_supervisor.poll(m_schedule.isCommandTick());
    if (line.resend)
        m_schedule.repeatCommand();
    // While the database refuses samples its retry owns the queue: a tick
    // never waits on a database that is known to be away.
    m_sink->poll();
    if (m_runState == RunState::Idle)
        return;
    if (!m_link.isOpen()) {
        keepTimeWithoutPort();
        return;
    }
    m_supervisor.portPresent();
    if (m_resumeAt >= 0 && !takeUpResumePosition())
        return;
    if (line.awaitingAnswer) {
        waitForAnswer();
        return;
    }
    if (m_schedule.inRamp() ? rampTick() : stepTick())
        advanceElapsed();
}

void RunEngine::keepTimeWithoutPort()
{
    // A vanished port: keep the test time, take no readings, try to reopen.
    // Once open, the current step's command goes out again.
    const qint64 elapsed = m_supervisor.elapsedWithoutPort(m_elapsed);
    setStatus(QStringLiteral("No Response"));
    m_elapsed = elapsed;
    m_elapsedText = elapsedTextFor(m_elapsed);
    emit progressChanged();
}

void RunEngine::waitForAnswer()
{
    // Test time runs on; no readings are taken from a silent line.
    m_timer.setInterval(kTickMs);
    const QString running = m_schedule.inRamp() ? QStringLiteral("Ramping") : QStringLiteral("Running Test");
    setStatus(m_supervisor.isSilent() ? QStringLiteral("No Response") : running);
    advanceElapsed();
}

bool RunEngine::stepTick()
{
    setStatus(m_supervisor.isSilent() ? QStringLiteral("No Response") : QStringLiteral("Running Test"));
    if (m_schedule.advance()) {
        sendStep(m_schedule.commandShearRate());
        emit progressChanged();
        return false;
    }
    m_timer.setInterval(kTickMs);
    if (m_schedule.readsNow())
        takeReading();
    if (m_schedule.isAverageComplete(m_average.count())) {
        const TestResultRow sample = storeSample();
        if (judgeShutDown(sample))
            return false;
    }
    if (m_schedule.stepEnds(currentValues().sampleTemperature, m_elapsed)) {
        m_link.flushInput();
        m_average.reset();
        if (!m_schedule.endStep(m_elapsed)) {
            finish(EndReason::Completed);
            return false;
        }
    }
    return true;
}

bool RunEngine::rampTick()
{
    setStatus(m_supervisor.isSilent() ? QStringLiteral("No Response") : QStringLiteral("Ramping"));
    if (m_runState != RunState::Ramped) {
        m_runState = RunState::Ramped;
        emit runStateChanged(m_runState);
    }
    if (m_schedule.advance())
        sendStep(m_schedule.commandShearRate());
    else
        m_timer.setInterval(kTickMs);
    if (m_schedule.readsNow())
        takeReading();
    if (m_schedule.isAverageComplete(m_average.count())) {
        storeSample();
        m_link.flushInput();
        if (!m_schedule.endRampStep()) {
            finish(EndReason::Completed);
            return false;
        }
    }
    return true;
}

void RunEngine::advanceElapsed()
{
    ++m_elapsed;
    m_elapsedText = elapsedTextFor(m_elapsed);
    emit progressChanged();
}

void RunEngine::takeReading()
{
    // Only a valid frame not used before, and at most one missed second
    // old: a sample is never made of stale or zero values, it waits.
    const qint64 frameAt = m_link.latestReadingAtMs();
    if (frameAt < 0 || frameAt <= m_lastReadingFrameAtMs || m_clock.nowMs() - frameAt >= kFreshReadingMs)
        return;
    m_lastReadingFrameAtMs = frameAt;
    m_average.add(m_link.latestReading());
}

InstrumentReading RunEngine::currentValues() const
{
    return m_standingAverage ? *m_standingAverage : m_link.latestReading();
}

bool RunEngine::judgeShutDown(const TestResultRow &sample)
{
    const std::optional<ShutDownWindow::Verdict> verdict = m_shutDown.add(sample);
    if (!verdict || !verdict->shutDown)
        return false;
    logShutDown();
    const QString detail = verdict->describe();
    m_shutDownReason = QStringLiteral("Shut down at %1: %2").arg(wallNow().toString(QStringLiteral("HH:mm")), detail);
    emit shutDownAutomatically(m_shutDownReason);
    finish(EndReason::AutoShutDown, detail);
    return true;
}

TestResultRow RunEngine::storeSample()
{
    // The averages stand as the run's values until the next frame.
    const InstrumentReading avg = m_average.mean(m_link.latestReading());
    m_standingAverage = avg;
    m_average.reset();
    TestResultRow row;
    row.testId = double(m_info.testId);
    row.rampNo = m_schedule.step();
    row.rampStepNo = m_schedule.rampStep();
    row.resultTime = double(m_elapsed);
    row.sampleTemp = avg.sampleTemperature;
    row.press = avg.pressure;
    row.shearRate = avg.shearRate;
    row.shearStress = avg.shearStress;
    row.typeId = m_schedule.inRamp() ? 1 : 0;
    row.pH = avg.pH;
    m_sink->put(row);
    return row;
}

void RunEngine::onSampleStored(const TestResultRow &row)
{
    // A backlog of the unit's previous test may go in after the next one
    // has started: stored as that test's, but no part of this one.
    if (qint64(row.testId) != m_info.testId)
        return;
    ++m_storedCount;
    const rheology::RampUpdate update = m_live.append(row);
    emit sampleStored(row);
    emit resultsChanged(update);
}

void RunEngine::leaveTakenRun()
{
    // Ended or taken up by another program of this station while this one
    // could not reach the database: going on would store the test twice.
    // What is still queued would land inside the other run's gap, so it goes
    // to a recovery file instead.
    RunRecords::markLive(m_runId, false);
    m_runId = 0;
    const int unsaved = m_sink->unsaved();
    const recovery::Outcome saved = saveUnsavedSamples();
    QString kept;
    if (unsaved > 0)
        kept = saved.ok()
            ? QStringLiteral(" %1 sample(s) not yet stored are in %2.").arg(saved.count).arg(saved.path)
            : QStringLiteral(" %1 sample(s) not yet stored could not be saved: %2").arg(unsaved).arg(saved.error);
    // Said even while a database fault is shown: this one ends the run.
    clear(Fault::Database);
    raise(Fault::Database,
          QStringLiteral("Unit %1: the run of test \"%2\" has been ended or taken up by another "
                         "program of this station; this unit stops here so the test is not recorded "
                         "twice.%3")
              .arg(m_unit)
              .arg(m_info.testName, kept));
    finish(EndReason::Stopped);
}

void RunEngine::logShutDown()
{
    const QString cause = QStringLiteral(" Shut down due to viscosity average below preset shut down "
                                         "viscosity. Instrument No. %1")
                              .arg(m_unit);
    ErrorLogSink *log = m_errorLog ? m_errorLog : installedErrorLog();
    // A program that set up no error log still has the line shown, not lost.
    if (!log) {
        raise(Fault::ErrorLog, QStringLiteral("Unit %1: no error log is set up; not logged:%2").arg(m_unit).arg(cause));
        return;
    }
    QString logFailure;
    if (!log->append(cause, &logFailure))
        raise(Fault::ErrorLog, logFailure);
}

} // namespace realtime
