#pragma once
#include "alertdelivery.h"
#include "alertdetector.h"
#include "alertsconfig.h"
#include "requirementwatch.h"
#include "realtime/clock.h"

#include <QObject>
#include <functional>

namespace store {
class DatabaseConnection;
}
namespace monitor {

// Watches the database for what people should hear of (a test ended, a
// fault raised or cleared, a station gone silent while its unit runs, a run
// interrupted, a running test fallen below its job requirement) and sends each once through the configured channels. Reads
// on the clock, every kEveryMs; a read that fails is logged and tried on the
// next round; deliveries never hold up the watch.
//
// What had already happened when the watch starts (the database's state
// then) is taken as known and not sent: a restarted monitor does not send
// old events again. Events that happen while no monitor runs are not sent.
class AlertWatcher : public QObject
{
    Q_OBJECT
public:
    static constexpr int kEveryMs = 10000;

    // connection and clock must outlive the watcher.
    AlertWatcher(store::DatabaseConnection *connection, AlertsConfig config, realtime::Clock &clock,
                 QObject *parent = nullptr);
    ~AlertWatcher() override;

    void setWallClock(std::function<QDateTime()> wallClock) { m_wallClock = std::move(wallClock); }
    // One round now (also run by the timer); false when the database could not be read.
    bool checkNow();
    AlertDelivery &delivery() { return m_delivery; }

signals:
    void eventFound(const monitor::AlertEvent &event);

private:
    store::DatabaseConnection *m_connection;
    AlertsConfig m_config;
    realtime::Clock &m_clock;
    realtime::ClockTimer m_timer;
    realtime::Clock::TaskId m_firstRound = 0;
    AlertDelivery m_delivery;
    AlertDetector m_detector;
    RequirementWatch m_requirements;
    std::function<QDateTime()> m_wallClock;
    QString m_lastReadError;
};

} // namespace monitor
