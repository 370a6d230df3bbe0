/*
 * Builds the console's list of interrupted tests and the texts shown for each. For every
 * interrupted run record, the last stored sample sets where the test stopped, and the run's
 * cut-off time sets how long ago that was. The stored sequence then decides whether the test can
 * be resumed. The checks run in a fixed order: sequence missing, sequence problem, unknown start,
 * schedule past the end. The first that applies sets the only-end reason, and the unit-busy note
 * is left for the caller to fill in.
 */
#include "interruptedtests.h"
#include "plannedend.h"
#include "runengine.h"
#include "runsequence.h"
#include "store/testresulttable.h"
#include <algorithm>

using namespace store;

namespace realtime {

QString agoText(qint64 seconds)
{
    // A negative span is treated as zero, so it reads "less than a minute ago".
    seconds = std::max<qint64>(0, seconds);
    if (seconds < 60)
        return QStringLiteral("less than a minute ago");
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QStringLiteral("%1 min ago").arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QStringLiteral("%1 h %2 min ago").arg(hours).arg(minutes % 60, 2, 10, QLatin1Char('0'));
    // For example, 187200 s gives 52 h, which prints as "2 d 4 h ago".
    return QStringLiteral("%1 d %2 h ago").arg(hours / 24).arg(hours % 24);
}

QString InterruptedTest::whereText() const
{
    // Without a stored sample, step and time keep their defaults, so the text names step 1 and no
    // time.
    if (!hasSamples)
        return QStringLiteral("step 1, before its first sample");
    const QString at = RunEngine::elapsedTextFor(qint64(stoppedAt));
    if (rampStep > 0)
        return QStringLiteral("step %1, ramp step %2, at %3").arg(step).arg(rampStep).arg(at);
    return QStringLiteral("step %1, at %2").arg(step).arg(at);
}

QString InterruptedTest::agoText() const
{
    return realtime::agoText(agoSeconds);
}

QString InterruptedTest::noteText() const
{
    // A reason that only allows End takes precedence over a busy unit, so at most one note is
    // shown.
    if (!onlyEndReason.isEmpty())
        return onlyEndReason;
    if (!unitBusy.isEmpty())
        return QStringLiteral("Unit %1 %2: it cannot be resumed now. End it here, or leave it until the unit is free.")
            .arg(run.unit)
            .arg(unitBusy);
    return {};
}

QList<InterruptedTest> readInterruptedTests(DatabaseConnection *connection, const QDateTime &now)
{
    RunRecords records(connection);
    QList<InterruptedTest> out;
    for (const RunRecordRow &run : records.interrupted(now)) {
        InterruptedTest t;
        t.run = run;
        const std::optional<TestResultRow> last = TestResultTable::readLastSample(connection, run.testId);
        if (last) {
            t.hasSamples = true;
            t.step = int(last->rampNo);
            t.rampStep = int(last->rampStepNo);
            t.stoppedAt = last->resultTime;
        }
        // The moment End would record, so the two never disagree.
        t.stoppedTime = records.cutOffTime(run);
        // A cut-off time later than now is clamped to zero seconds ago.
        t.agoSeconds = std::max<qint64>(0, t.stoppedTime.secsTo(now));

        // The engine refuses the same cases when asked to resume.
        const RunSequenceLoad load = loadRunSequence(connection, run.sequenceName);
        const std::optional<QDateTime> firstStart = records.firstStart(run.testId);
        // If no first start is recorded, the run's own start time is the origin for the schedule.
        const QDateTime origin = firstStart ? *firstStart : run.startTime;
        if (!load.found) {
            t.onlyEndReason =
                QStringLiteral("Its sequence \"%1\" is no longer stored: it can only be ended.").arg(run.sequenceName);
        } else if (const QString problem = load.sequence.problem(); !problem.isEmpty()) {
            t.onlyEndReason = problem + QStringLiteral(" Until then the test can only be ended.");
        } else if (!origin.isValid()) {
            t.onlyEndReason = QStringLiteral("Its start is not known: it can only be ended.");
        } else {
            // When there is no sample, -1 is passed as the last sample time.
            const ResumeTiming timing = resumeTiming(origin, now, last ? last->resultTime : -1);
            // The position is taken at the earliest time the schedule could resume. Past the
            // sequence's end, only End is offered.
            if (resumePosition(load.sequence, timing.notBefore).pastEnd)
                t.onlyEndReason = QStringLiteral("Its sequence would have ended %1 after the test's start, and %2 "
                                                 "have passed: it can only be ended.")
                                      .arg(RunEngine::elapsedTextFor(plannedTestSeconds(load.sequence)),
                                           RunEngine::elapsedTextFor(timing.elapsedNow));
        }
        out << t;
    }
    return out;
}

} // namespace realtime
