#pragma once
#include "clock.h"
#include "runengine.h"
#include "store/livestate.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <functional>

namespace store {
class DatabaseConnection;
}
namespace realtime {

class Unit;

// Keeps the unit's row of UNIT_LIVE_STATE up to date for a monitor: every
// few seconds while a test runs, and soon after a test starts or ends or a
// fault is raised or cleared. Writes run on the clock, never inside a tick;
// a write the database refuses is tried again on the next round, and the
// samples never wait for it (they have their own queue in the engine).
// Nothing is written until the station has an identity (its first run).
class LiveStateReporter : public QObject
{
    Q_OBJECT
public:
    static constexpr int kEveryMs = 5000;

    // unit, connection and clock must outlive the reporter; stationFolder
    // as for RunRecords (the current folder when empty).
    LiveStateReporter(const Unit &unit, store::DatabaseConnection *connection, Clock &clock, QString stationFolder = {},
                      QObject *parent = nullptr);
    ~LiveStateReporter() override;

    void setWallClock(std::function<QDateTime()> wallClock) { m_wallClock = std::move(wallClock); }
    // The row as it would be written now.
    store::LiveStateRow row() const;
    // Writes the row now; false (and tried again later) when it could not be.
    bool writeNow();
    // Whether the last write failed and a retry is due.
    bool isBehind() const { return m_dirty; }

private:
    void changed(bool soon);
    void onRunStateChanged();
    QDateTime wallNow() const;

    const Unit &m_unit;
    store::DatabaseConnection *m_connection;
    Clock &m_clock;
    QString m_stationFolder;
    ClockTimer m_timer;
    Clock::TaskId m_soonTask = 0;
    std::function<QDateTime()> m_wallClock;
    QString m_stationId;
    int m_tableGeneration = -1;
    bool m_dirty = false;
    QMap<RunEngine::Fault, QString> m_faults;
    std::optional<store::TestResultRow> m_lastSample;
};

} // namespace realtime
