#pragma once
#include "alertevent.h"
#include "store/livestate.h"
#include "store/runrecords.h"

#include <QHash>
#include <QSet>
#include <vector>

namespace monitor {

// What the database says now: every unit's live row and every run.
struct WatchSnapshot
{
    std::vector<store::LiveStateRow> units;
    QList<store::RunRecordRow> runs;
    QDateTime now;
    // Running tests that have fallen below their job requirement, with the
    // requirement's state as text (RequirementWatch).
    QHash<qint64, QString> belowRequirement;
};

// Turns successive snapshots into events, each once. The first snapshot is
// taken as known: what had already happened before the watch began (a
// restart of the monitor included) is not announced again.
class AlertDetector
{
public:
    explicit AlertDetector(int silentMinutes = 3) : m_silentMs(qint64(silentMinutes) * 60000) {}

    std::vector<AlertEvent> next(const WatchSnapshot &snapshot);

private:
    using UnitKey = QPair<QString, int>;
    struct UnitSeen
    {
        QString fault;
        bool silent = false;
    };

    void watchUnits(const WatchSnapshot &s, std::vector<AlertEvent> &out, bool announce);
    void watchRuns(const WatchSnapshot &s, std::vector<AlertEvent> &out, bool announce);
    void watchRequirements(const WatchSnapshot &s, std::vector<AlertEvent> &out, bool announce);
    QString stationName(const QString &stationId, const QString &host) const;

    qint64 m_silentMs;
    bool m_started = false;
    QHash<UnitKey, UnitSeen> m_units;
    QHash<QString, QString> m_stationNames; // identity -> name from the live rows
    QSet<qint64> m_endedRuns;               // runs whose end is known
    QSet<qint64> m_interruptedRuns;         // runs announced (or known) as interrupted
    QSet<qint64> m_belowRequirementTests;   // tests announced (or known) as below their requirement
};

} // namespace monitor
