/*
 * Each round gathers one snapshot of the live unit rows, the run records and the requirement
 * state, hands it to the detector, and emits and delivers every event the detector returns.
 * Channels are added only for the webhook and email sections present in the config. Rounds come
 * from a repeating clock timer plus one task scheduled at zero delay; the destructor cancels that
 * task if it has not run yet. A failed read skips detection for that round, so the detector only
 * sees complete snapshots.
 */
#include "alertwatcher.h"
#include "store/databaseconnection.h"
#include "store/storeerror.h"
#include <cstdio>

using namespace realtime;
using namespace store;

namespace monitor {

// m_detector is built from m_config after the config has been moved in, which holds because
// m_config is declared before m_detector.
AlertWatcher::AlertWatcher(DatabaseConnection *connection, AlertsConfig config, Clock &clock, QObject *parent)
    : QObject(parent),
      m_connection(connection),
      m_config(std::move(config)),
      m_clock(clock),
      m_timer(clock, this),
      m_delivery(clock),
      m_detector(m_config.silentMinutes)
{
    if (m_config.webhook)
        m_delivery.addChannel(std::make_unique<WebhookChannel>(*m_config.webhook));
    if (m_config.email)
        m_delivery.addChannel(std::make_unique<EmailChannel>(*m_config.email));
    m_timer.setInterval(kEveryMs);
    connect(&m_timer, &ClockTimer::timeout, this, [this] { checkNow(); });
    m_timer.start();
    // The state at start is read at once, so that what happens from then on is told.
    m_firstRound = m_clock.schedule(0, [this] {
        // The id is cleared before the round runs, so the destructor does not cancel a task that
        // has already fired.
        m_firstRound = 0;
        checkNow();
    });
}

AlertWatcher::~AlertWatcher()
{
    if (m_firstRound)
        m_clock.cancel(m_firstRound);
}

bool AlertWatcher::checkNow()
{
    WatchSnapshot snapshot;
    snapshot.now = m_wallClock ? m_wallClock() : QDateTime::currentDateTime();
    try {
        snapshot.units = LiveStateTable::readAll(m_connection);
        snapshot.runs = RunRecords(m_connection).everyStation();
        QSet<qint64> running;
        for (const RunRecordRow &run : std::as_const(snapshot.runs))
            if (run.isOpen())
                running.insert(run.testId);
        // Requirements are judged only for tests whose run record is still open.
        m_requirements.update(m_connection, running);
        snapshot.belowRequirement = m_requirements.belowRequirement();
    } catch (const StoreError &e) {
        // Said once per kind of trouble, not every round.
        if (e.description() != m_lastReadError) {
            m_lastReadError = e.description();
            std::fprintf(stderr, "Alerts: the database could not be read (%s); tried again in %d s.\n",
                         qPrintable(e.description()), kEveryMs / 1000);
        }
        // Only connection errors trigger a reconnect; any other store error is simply tried again
        // on the next timer round.
        if (e.code() == StoreError::Code::Connection)
            m_connection->reconnect();
        return false;
    }
    // Clearing the remembered text lets the same error be printed again if it comes back after a
    // good round.
    m_lastReadError.clear();
    for (const AlertEvent &event : m_detector.next(snapshot)) {
        emit eventFound(event);
        m_delivery.deliver(event);
    }
    return true;
}

} // namespace monitor
