/*
 * Compares each database snapshot with what earlier snapshots showed and yields alert events for
 * changes only: unit faults appearing or clearing, units going silent while running a test, runs
 * ending or being interrupted, and tests falling below their job requirement. Each watcher keeps
 * sets or per-unit records so an event fires once. next() runs them in a fixed order, units first,
 * because they fill the station-name table the run watchers read. On the first call every watcher
 * still updates its state but announces nothing.
 */
#include "alertdetector.h"
#include "realtime/unit.h"

using namespace store;

namespace monitor {

std::vector<AlertEvent> AlertDetector::next(const WatchSnapshot &snapshot)
{
    std::vector<AlertEvent> out;
    const bool announce = m_started;
    m_started = true;
    watchUnits(snapshot, out, announce);
    watchRuns(snapshot, out, announce);
    watchRequirements(snapshot, out, announce);
    return out;
}

QString AlertDetector::stationName(const QString &stationId, const QString &host) const
{
    const QString name = m_stationNames.value(stationId);
    if (!name.isEmpty())
        return name;
    return host.isEmpty() ? stationId : host;
}

void AlertDetector::watchUnits(const WatchSnapshot &s, std::vector<AlertEvent> &out, bool announce)
{
    for (const LiveStateRow &row : s.units) {
        if (!row.stationName.isEmpty())
            m_stationNames.insert(row.stationId, row.stationName);
        UnitSeen &seen = m_units[UnitKey(row.stationId, row.unit)];
        const auto event = [&](const char *kind, const QString &message, const QDateTime &time) {
            if (announce)
                out.push_back(AlertEvent{QLatin1String(kind), stationName(row.stationId, {}), row.unit, row.testName,
                                         time, message});
        };
        // A fault replaced by another fault yields one "fault" event with the new text; only a
        // change to empty yields "fault-cleared", quoting the text being cleared.
        if (row.faultText != seen.fault) {
            if (!row.faultText.isEmpty())
                event("fault", row.faultText, row.heartbeat);
            else
                event("fault-cleared", QStringLiteral("Cleared: %1").arg(seen.fault), row.heartbeat);
            seen.fault = row.faultText;
        }
        // Only a running unit is expected to keep writing.
        const qint64 age = s.now.toMSecsSinceEpoch() - row.heartbeatMs;
        // Strictly older than the limit: with the default 3 minutes, a heartbeat 200000 ms old is
        // silent and reported as 3 min, since minutes are whole.
        const bool silent = row.testId.has_value() && age > m_silentMs;
        if (silent && !seen.silent)
            event("station-silent",
                  QStringLiteral("No word from the station for %1 min (last at %2) while test \"%3\" runs: the "
                                 "station may have stopped or lost the database.")
                      .arg(age / 60000)
                      .arg(LiveStateRow::isoText(row.heartbeat), row.testName),
                  s.now);
        // Stored every time, so a unit that writes again stops being silent and a later silence is
        // announced anew; the event fires only on the change into silence.
        seen.silent = silent;
    }
}

void AlertDetector::watchRuns(const WatchSnapshot &s, std::vector<AlertEvent> &out, bool announce)
{
    for (const RunRecordRow &run : s.runs) {
        const QString station = stationName(run.stationId, run.hostName);
        const auto event = [&](const char *kind, const QString &message, const QDateTime &time) {
            if (announce)
                out.push_back(AlertEvent{QLatin1String(kind), station, run.unit, run.testName, time, message});
        };
        if (!run.isOpen()) {
            // Ended runs are handled once by run id, however many later snapshots still list them.
            if (m_endedRuns.contains(run.runId))
                continue;
            m_endedRuns.insert(run.runId);
            if (run.endReason == QLatin1String("interrupted")) {
                // Announced already while it lay silent, or ended as such now.
                if (!m_interruptedRuns.contains(run.runId)) {
                    m_interruptedRuns.insert(run.runId);
                    event("interrupted", QStringLiteral("Test \"%1\" was interrupted.").arg(run.testName), run.endTime);
                }
                continue;
            }
            // With a detail the reason reads "reason: detail"; without one, the end reason alone.
            const QString reason =
                run.endDetail.isEmpty() ? run.endReason : QStringLiteral("%1: %2").arg(run.endReason, run.endDetail);
            event("test-ended", QStringLiteral("Test \"%1\" ended: %2.").arg(run.testName, reason), run.endTime);
            continue;
        }
        // An open run counts as interrupted by the rule a station uses for
        // a run whose process it cannot see: its heartbeat is too old.
        const qint64 lastSign = run.heartbeatMs > 0 ? run.heartbeatMs
            : run.startTime.isValid()               ? run.startTime.toMSecsSinceEpoch()
                                                    : 0;
        // A run with neither heartbeat nor valid start time has lastSign 0 and counts as
        // interrupted at once; the set keeps it to one announcement, and that run later ending as
        // interrupted is not announced again.
        if (s.now.toMSecsSinceEpoch() - lastSign >= RunRecords::kHeartbeatTimeoutMs
            && !m_interruptedRuns.contains(run.runId)) {
            m_interruptedRuns.insert(run.runId);
            event("interrupted",
                  QStringLiteral("Test \"%1\" counts as interrupted: its run has given no sign of life since %2.")
                      .arg(run.testName, LiveStateRow::isoText(QDateTime::fromMSecsSinceEpoch(lastSign))),
                  s.now);
        }
    }
}

void AlertDetector::watchRequirements(const WatchSnapshot &s, std::vector<AlertEvent> &out, bool announce)
{
    // Once per test, as the unit signals it: a resumed run does not tell it again.
    for (const RunRecordRow &run : s.runs) {
        const auto below = s.belowRequirement.constFind(run.testId);
        // Only open runs are considered, and a test is marked even on the first, unannounced
        // snapshot, so one already below its requirement when the watch begins is never announced.
        if (!run.isOpen() || below == s.belowRequirement.cend() || m_belowRequirementTests.contains(run.testId))
            continue;
        m_belowRequirementTests.insert(run.testId);
        if (announce)
            out.push_back(AlertEvent{
                QLatin1String(realtime::Unit::kBelowRequirementEvent), stationName(run.stationId, run.hostName),
                run.unit, run.testName, s.now,
                QStringLiteral("Test \"%1\" is below its job requirement: %2.").arg(run.testName, below.value())});
    }
}

} // namespace monitor
