#include "linksupervisor.h"
#include "instrumentlink.h"

namespace realtime {

namespace {
constexpr qint64 kReopenEveryMs = 5000; // port reopen attempts while running
// An instrument may take several seconds after ENQ to send its first frame,
// and a resend begins with the stop byte, which cancels that start: wait
// this long after a command before sending it again, then twice as long
// each time, up to a minute.
constexpr qint64 kFirstResendMs = 15000;
constexpr qint64 kLongestResendMs = 60000;
}

LinkSupervisor::LinkSupervisor(int unit, InstrumentLink &link, Clock &clock, QObject *parent)
    : QObject(parent),
      m_unit(unit),
      m_link(link),
      m_clock(clock)
{}

LinkSupervisor::~LinkSupervisor()
{
    if (m_reopenTask)
        m_clock.cancel(m_reopenTask);
}

void LinkSupervisor::reset()
{
    m_silent = false;
    m_portLostAtMs = -1;
    m_elapsedAtPortLoss = -1;
    m_unansweredCommands = 0;
    m_commandDoneMs = 0;
}

void LinkSupervisor::stop()
{
    m_active = false;
    if (m_reopenTask) {
        m_clock.cancel(m_reopenTask);
        m_reopenTask = 0;
    }
}

LinkSupervisor::Poll LinkSupervisor::poll(bool commandTick)
{
    // Only a valid frame is an answer: noise, a wrong baud rate or a loose
    // cable still bring frame ends, but nothing the instrument said.
    m_link.readInput();
    const bool answered = m_link.decodeFrames().accepted > 0;
    // The tick after a step command: no answer yet means either a slow start
    // or a lost command. Resend only once the instrument has had its time.
    Poll result;
    if (commandTick) {
        if (answered)
            m_unansweredCommands = 0;
        else if (m_clock.nowMs() - m_commandDoneMs >= resendDelayMs())
            result.resend = true;
        else
            result.awaitingAnswer = true;
    }
    if (answered)
        m_silent = false;
    // A reopened port alone proves nothing (the device name may now belong to
    // something else): the fault clears once the instrument is heard again.
    if (answered && m_link.isOpen())
        clear();
    if (m_link.watchdogTick())
        m_silent = true;
    return result;
}

void LinkSupervisor::commandSent()
{
    ++m_unansweredCommands;
    m_commandStartMs = m_clock.nowMs();
    m_commandDoneMs = m_commandStartMs; // until the command has finished
}

qint64 LinkSupervisor::commandFinished()
{
    m_commandDoneMs = m_clock.nowMs();
    return m_commandDoneMs - m_commandStartMs;
}

qint64 LinkSupervisor::resendDelayMs() const
{
    qint64 delay = kFirstResendMs;
    for (int i = 1; i < m_unansweredCommands && delay < kLongestResendMs; ++i)
        delay *= 2;
    return qMin(delay, kLongestResendMs);
}

qint64 LinkSupervisor::elapsedWithoutPort(qint64 elapsed)
{
    // Test time follows the clock, not the count of ticks, which may come late.
    const qint64 now = m_clock.nowMs();
    if (m_portLostAtMs < 0) { // closed without an error report
        m_portLostAtMs = now;
        m_nextReopenMs = now + kReopenEveryMs;
        emit portLost();
    }
    if (m_elapsedAtPortLoss < 0)
        m_elapsedAtPortLoss = elapsed;
    // The attempt runs as its own task, so a slow open never holds up
    // this tick or the next.
    if (now >= m_nextReopenMs && !m_reopenTask) {
        m_nextReopenMs = now + kReopenEveryMs;
        m_reopenTask = m_clock.schedule(0, [this] { tryReopen(); });
    }
    // Each tick counts at least the second it stands for.
    const qint64 sinceLoss = (now - m_portLostAtMs + 999) / 1000;
    return qMax(elapsed + 1, m_elapsedAtPortLoss + sinceLoss);
}

void LinkSupervisor::portPresent()
{
    m_portLostAtMs = -1;
    m_elapsedAtPortLoss = -1;
}

void LinkSupervisor::tryReopen()
{
    m_reopenTask = 0;
    if (!m_active || m_link.isOpen() || !m_link.reopen())
        return;
    // The instrument gets its full start-up time before any resend.
    m_unansweredCommands = 0;
    emit reopened();
}

void LinkSupervisor::linkFailed()
{
    if (m_link.isOpen())
        return;
    if (m_portLostAtMs < 0) {
        // A command cut short leaves the long command tick behind: tick every
        // second again, and count the test time from the clock from here on.
        m_portLostAtMs = m_clock.nowMs();
        m_elapsedAtPortLoss = -1;
        m_nextReopenMs = m_portLostAtMs + kReopenEveryMs;
        emit portLost();
    }
    // Another device behind the port is news even while the port fault
    // stands: the operator must hear of it, once.
    if (m_link.lastError() == LinkError::DifferentDevice && !m_differentDeviceReported) {
        m_differentDeviceReported = true;
        m_fault = false;
    }
    raise(QStringLiteral("Unit %1: %2. Trying to reopen the port; the test goes on when the "
                         "instrument answers again.")
              .arg(m_unit)
              .arg(m_link.lastErrorString()));
}

void LinkSupervisor::raise(const QString &message)
{
    if (m_fault)
        return;
    m_fault = true;
    emit faultRaised(message);
}

void LinkSupervisor::clear()
{
    if (!m_fault)
        return;
    m_fault = false;
    m_differentDeviceReported = false;
    emit faultCleared();
}

} // namespace realtime
