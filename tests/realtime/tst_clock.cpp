/*
 * Tests a clock abstraction in two forms. VirtualClock only moves when advance() or runNext() is
 * called. It runs due tasks in time order, with ties in scheduling order, and it also runs tasks
 * scheduled during an advance. QtClock runs tasks from the Qt event loop in real time. ClockTimer
 * is exercised on both: it emits timeout each interval, restarts its countdown when the interval
 * changes, and can be retimed or stopped from its own handler.
 */
#include "realtime/clock.h"

#include <QSignalSpy>
#include <QTest>

using namespace realtime;

class TestClock : public QObject
{
    Q_OBJECT

private slots:
    void virtualClockRunsTasksInTimeOrder()
    {
        VirtualClock clock;
        QList<QPair<QString, qint64>> ran;
        // Each note closure records its name and the virtual time at which it ran. The delay of -5
        // runs at time 0, not before it.
        const auto note = [&](const QString &name) { return [&, name] { ran.append({name, clock.nowMs()}); }; };
        clock.schedule(300, note("c"));
        clock.schedule(100, note("a"));
        clock.schedule(100, note("b")); // same moment: in scheduling order
        clock.schedule(-5, note("now"));
        // Runs everything due at or before 250 and leaves the clock at 250. "c" at 300 stays
        // pending until the next advance.
        clock.advance(250);
        QCOMPARE(ran, (QList<QPair<QString, qint64>>{{"now", 0}, {"a", 100}, {"b", 100}}));
        QCOMPARE(clock.nowMs(), 250);
        clock.advance(50);
        QCOMPARE(ran.last(), (QPair<QString, qint64>{"c", 300}));
        QCOMPARE(clock.pendingCount(), 0);
    }

    // The chain reschedules itself 1000 ms after each run, and tasks added during advance(3500)
    // run in the same span: 1000, 2000, 3000. The 4000 run stays queued, and runNext() jumps the
    // clock straight to it. After the fifth run the chain stops, so nothing is left and runNext()
    // returns false.
    void tasksScheduledWhileAdvancingRunInTheSameSpan()
    {
        VirtualClock clock;
        QList<qint64> times;
        std::function<void()> chain = [&] {
            times.append(clock.nowMs());
            if (times.size() < 5)
                clock.schedule(1000, chain);
        };
        clock.schedule(1000, chain);
        clock.advance(3500);
        QCOMPARE(times, (QList<qint64>{1000, 2000, 3000}));
        QCOMPARE(clock.nextDueMs(), 4000);
        QVERIFY(clock.runNext());
        QCOMPARE(clock.nowMs(), 4000);
        clock.advance(100000);
        QCOMPARE(times.size(), 5);
        QVERIFY(!clock.runNext());
    }

    // The 5 ms task cancels the 20 ms one before it is due, and the first task is cancelled
    // directly. Because the two tasks add 1 and 10, any run would show up in the count.
    void cancelledTasksDoNotRun()
    {
        VirtualClock clock;
        int runs = 0;
        const Clock::TaskId first = clock.schedule(10, [&] { ++runs; });
        Clock::TaskId second = 0;
        clock.schedule(5, [&] { clock.cancel(second); }); // cancels a later task from inside a task
        second = clock.schedule(20, [&] { runs += 10; });
        clock.cancel(first);
        clock.cancel(first); // twice is harmless
        clock.cancel(12345); // unknown id is harmless
        clock.advance(100);
        QCOMPARE(runs, 0);
    }

    // Like a window timer: a changed interval restarts the countdown.
    void timerIntervalRestartsTheCountdown()
    {
        // Ticks come at 1000 and 2000. The 8000 ms interval set at 2500 counts from 2500, giving
        // 10500, not from the last tick at 2000, which would give 10000.
        VirtualClock clock;
        ClockTimer timer(clock);
        QList<qint64> ticks;
        connect(&timer, &ClockTimer::timeout, this, [&] { ticks.append(clock.nowMs()); });
        timer.setInterval(1000);
        timer.start();
        clock.advance(2500);
        timer.setInterval(8000); // at 2500
        clock.advance(8000);
        QCOMPARE(ticks, (QList<qint64>{1000, 2000, 10500}));
        timer.stop();
        clock.advance(60000);
        QCOMPARE(ticks.size(), 3);
        QVERIFY(!timer.isActive());
    }

    void timerHandlerMayRetimeOrStopIt()
    {
        // The timer starts with no interval set, so the first tick at 1000 shows a 1000 ms
        // default. Then 8000 from 1000 gives 9000, 1000 gives 10000 and 11000, and the fourth
        // handler call stops the timer.
        VirtualClock clock;
        ClockTimer timer(clock);
        QList<qint64> ticks;
        connect(&timer, &ClockTimer::timeout, this, [&] {
            ticks.append(clock.nowMs());
            if (ticks.size() == 1)
                timer.setInterval(8000); // as a step command does
            else if (ticks.size() == 2)
                timer.setInterval(1000);
            else if (ticks.size() == 4)
                timer.stop();
        });
        timer.start();
        clock.advance(100000);
        QCOMPARE(ticks, (QList<qint64>{1000, 9000, 10000, 11000}));
    }

    // Six hours at the default 1000 ms is 21600 ticks. A pending count of 1 shows the timer keeps
    // just one queued task at a time.
    void multiHourVirtualRunIsCheap()
    {
        VirtualClock clock;
        ClockTimer timer(clock);
        int ticks = 0;
        connect(&timer, &ClockTimer::timeout, this, [&] { ++ticks; });
        timer.start();
        clock.advance(qint64(6) * 3600 * 1000);
        QCOMPARE(ticks, 6 * 3600);
        QCOMPARE(clock.pendingCount(), 1);
    }

    void realClockRunsTasksFromTheEventLoop()
    {
        // QTRY_* spins the event loop until the condition holds, which is what drives QtClock's
        // tasks here.
        QtClock clock;
        QList<int> order;
        const qint64 start = clock.nowMs();
        clock.schedule(60, [&] { order.append(2); });
        clock.schedule(20, [&] { order.append(1); });
        const Clock::TaskId dropped = clock.schedule(40, [&] { order.append(99); });
        clock.cancel(dropped);
        QVERIFY(order.isEmpty()); // never run inside schedule()
        QTRY_COMPARE(order, (QList<int>{1, 2}));
        QVERIFY(clock.nowMs() - start >= 60);
        // A task due well after the cancelled one has run: that one never will.
        bool later = false;
        // Scheduled 40 ms after the cancelled task's own due time had already passed.
        clock.schedule(40, [&] { later = true; });
        QTRY_VERIFY(later);
        QCOMPARE(order.size(), 2);
    }

    void realClockTimer()
    {
        QtClock clock;
        ClockTimer timer(clock);
        QSignalSpy ticks(&timer, &ClockTimer::timeout);
        timer.setInterval(20);
        timer.start();
        QTRY_VERIFY(ticks.size() >= 3);
        timer.stop();
        const int count = int(ticks.size());
        // Three intervals on: a timer still running would have ticked by then.
        bool later = false;
        // Waits three intervals past stop() to show no further ticks arrive.
        clock.schedule(3 * 20, [&] { later = true; });
        QTRY_VERIFY(later);
        QCOMPARE(ticks.size(), count);
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
