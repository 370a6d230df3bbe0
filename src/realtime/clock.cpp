/*
 * Provides the two clocks behind the Clock interface and a repeating timer that works on either.
 * QtClock backs each scheduled task with its own single-shot QTimer, kept by id so it can be
 * cancelled. VirtualClock keeps tasks in a map ordered by due time and id, and runs them only when
 * advance or runNext is called. ClockTimer reschedules itself one interval at a time through
 * whichever clock it was given.
 */
#include "clock.h"

#include <QTimer>

#include <algorithm>
#include <limits>

namespace realtime {

QtClock::QtClock()
{
    m_elapsed.start();
}

QtClock::~QtClock()
{
    // Timers still pending at destruction are deleted together with their tasks, so those tasks do
    // not run.
    qDeleteAll(m_timers);
}

qint64 QtClock::nowMs() const
{
    return m_elapsed.elapsed();
}

Clock::TaskId QtClock::schedule(qint64 delayMs, std::function<void()> task)
{
    const TaskId id = m_nextId++;
    auto *timer = new QTimer(&m_context);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, &m_context, [this, id, task = std::move(task)] {
        // Removing the id before running the task makes a cancel of that id from inside the task a
        // no-op; deleteLater is used because the timer is still emitting.
        if (QTimer *done = m_timers.take(id))
            done->deleteLater();
        task();
    });
    m_timers.insert(id, timer);
    // QTimer takes an int, so a negative delay becomes 0 and anything beyond int range is cut to
    // its maximum.
    timer->start(int(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max())));
    return id;
}

void QtClock::cancel(TaskId id)
{
    if (QTimer *timer = m_timers.take(id)) {
        timer->stop();
        timer->deleteLater();
    }
}

Clock::TaskId VirtualClock::schedule(qint64 delayMs, std::function<void()> task)
{
    const TaskId id = m_nextId++;
    const qint64 due = m_now + qMax<qint64>(0, delayMs);
    // Ids only grow, so tasks with the same due time sort in scheduling order; m_dueById lets
    // cancel rebuild the key from the id alone.
    m_tasks.emplace(Key{due, id}, std::move(task));
    m_dueById.insert(id, due);
    return id;
}

void VirtualClock::cancel(TaskId id)
{
    const auto due = m_dueById.find(id);
    if (due == m_dueById.end())
        return;
    m_tasks.erase(Key{due.value(), id});
    m_dueById.erase(due);
}

bool VirtualClock::runOneDueBy(qint64 limit)
{
    if (m_tasks.empty() || m_tasks.begin()->first.first > limit)
        return false;
    auto first = m_tasks.begin();
    // Both maps drop the task before it runs, so the task can reschedule or cancel freely, and
    // nowMs reads its due time while it runs.
    m_now = first->first.first;
    m_dueById.remove(first->first.second);
    std::function<void()> task = std::move(first->second);
    m_tasks.erase(first);
    task();
    return true;
}

void VirtualClock::advance(qint64 ms)
{
    const qint64 target = m_now + qMax<qint64>(0, ms);
    // The front of the map is checked afresh each round: from now 0, advance(100) runs a task due
    // at 40, then a task it scheduled 30 ms later (due at 70), and finally leaves now at 100.
    while (runOneDueBy(target)) {}
    m_now = target;
}

bool VirtualClock::runNext()
{
    if (m_tasks.empty())
        return false;
    const qint64 due = m_tasks.begin()->first.first;
    // This also runs tasks that the tasks due at that moment schedule with a delay of 0.
    while (runOneDueBy(due)) {}
    return true;
}

qint64 VirtualClock::nextDueMs() const
{
    return m_tasks.empty() ? -1 : m_tasks.begin()->first.first;
}

ClockTimer::ClockTimer(Clock &clock, QObject *parent) : QObject(parent), m_clock(clock) {}

ClockTimer::~ClockTimer()
{
    // Stopping cancels the pending task, so the clock cannot call fire on a destroyed timer.
    stop();
}

void ClockTimer::setInterval(int ms)
{
    m_intervalMs = qMax(1, ms); // a zero interval would never let a virtual clock move on
    if (isActive())
        arm();
}

void ClockTimer::start()
{
    arm();
}

void ClockTimer::stop()
{
    if (m_pending) {
        m_clock.cancel(m_pending);
        m_pending = 0;
    }
}

void ClockTimer::arm()
{
    stop();
    m_pending = m_clock.schedule(m_intervalMs, [this] { fire(); });
}

void ClockTimer::fire()
{
    // Cleared first so that arm's stop does not try to cancel the id that has just run.
    m_pending = 0;
    arm(); // before the handler, which may stop or re-time us
    emit timeout();
}

} // namespace realtime
