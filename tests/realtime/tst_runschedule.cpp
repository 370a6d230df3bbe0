// The run's schedule on its own: no clock, port or database.
#include "realtime/plannedend.h"
#include "realtime/runschedule.h"
#include <QtTest>

using namespace realtime;

namespace {

RunStep step(double minutes, double shearRate, double runRamp = 0, double recordRate = 60)
{
    RunStep s;
    s.elapseMinutes = minutes;
    s.setPointF = 200;
    s.tolerance = 5;
    s.shearRate = shearRate;
    s.runRamp = runRamp;
    s.recordRate = recordRate;
    return s;
}

RunSequence sequenceOf(QVector<RunStep> steps, QVector<double> rampRates = {})
{
    RunSequence sequence;
    sequence.name = QStringLiteral("Seq");
    sequence.timeBeforeRead = 3;
    sequence.rampSampleRate = 2;
    sequence.samplePointsAverage = 2;
    sequence.steps = std::move(steps);
    sequence.rampRates = std::move(rampRates);
    return sequence;
}

// What a run on an instrument that always answers, always sends a fresh
// frame and sits at the set-point does with the schedule: the engine's order
// within a tick, the command's ten seconds included.
struct Walker
{
    explicit Walker(const RunSequence &sequence) : schedule(sequence) {}

    void tick()
    {
        if (schedule.advance()) {
            commands << schedule.commandShearRate();
            elapsed += 10;
            if (!schedule.inRamp())
                return;
        }
        if (schedule.readsNow())
            ++readings;
        const bool sample = schedule.isAverageComplete(readings);
        if (sample) {
            samples << qMakePair(schedule.step(), schedule.rampStep());
            readings = 0;
        }
        if (schedule.inRamp()) {
            if (sample && !schedule.endRampStep()) {
                completed = true;
                return;
            }
        } else if (schedule.stepEnds(schedule.setPointF(), elapsed)) {
            readings = 0;
            if (!schedule.endStep(elapsed)) {
                completed = true;
                return;
            }
        }
        ++elapsed;
    }

    RunSchedule schedule;
    int readings = 0;
    QList<double> commands;         // shear rates, in order
    QList<QPair<int, int>> samples; // (step, ramp step) of each sample
    qint64 elapsed = 0;
    bool completed = false;
};

} // namespace

Q_DECLARE_METATYPE(RunSequence)

class TestRunSchedule : public QObject
{
    Q_OBJECT

private slots:
    // Readings open each record period of a normal step; tick 1 is the
    // command's and tick 2 waits for the instrument.
    void stepReadingTicks_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<double>("average");
        QTest::addColumn<double>("recordRate");
        QTest::addColumn<double>("interval");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QList<int>>("reading");
        QTest::newRow("three a minute") << 5 << 3.0 << 60.0 << 60.0 << 80 << QList<int>{5, 10, 15, 65, 70, 75};
        QTest::newRow("record rate 0: the interval, slack 5")
            << 5 << 3.0 << 0.0 << 60.0 << 70 << QList<int>{5, 10, 15, 20, 65, 70};
        QTest::newRow("slack 2 stops at m = 17") << 5 << 3.0 << 24.0 << 60.0 << 40 << QList<int>{5, 10, 15, 29, 34, 39};
        QTest::newRow("every tick: not before tick 3")
            << 1 << 3.0 << 10.0 << 60.0 << 16 << QList<int>{3, 4, 5, 11, 12, 13, 14, 15};
    }
    void stepReadingTicks()
    {
        QFETCH(int, rate);
        QFETCH(double, average);
        QFETCH(double, recordRate);
        QFETCH(double, interval);
        QFETCH(int, ticks);
        QFETCH(QList<int>, reading);
        RunSequence sequence = sequenceOf({step(100, 100, 0, recordRate)});
        sequence.rampSampleRate = rate;
        sequence.samplePointsAverage = average;
        sequence.sampleInterval = interval;
        RunSchedule schedule(sequence);
        QList<int> read;
        for (int i = 0; i < ticks; ++i) {
            schedule.advance();
            if (schedule.readsNow())
                read << schedule.stepTicks();
        }
        QCOMPARE(read, reading);
    }

    // A ramp step reads only after its wait, then every rampSampleRate ticks.
    void rampReadingTicks_data()
    {
        QTest::addColumn<double>("timeBeforeRead");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QList<int>>("reading");
        QTest::newRow("wait 3, every 2") << 3.0 << 2 << QList<int>{5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29};
        QTest::newRow("wait 20, every 5") << 20.0 << 5 << QList<int>{25, 30};
        QTest::newRow("no wait, every 4") << 0.0 << 4 << QList<int>{4, 8, 12, 16, 20, 24, 28};
    }
    void rampReadingTicks()
    {
        QFETCH(double, timeBeforeRead);
        QFETCH(int, rate);
        QFETCH(QList<int>, reading);
        RunSequence sequence = sequenceOf({step(0, 100, 1)}, {300});
        sequence.timeBeforeRead = timeBeforeRead;
        sequence.rampSampleRate = rate;
        RunSchedule schedule(sequence);
        QVERIFY(schedule.endStep(0));
        QVERIFY(schedule.inRamp());
        QList<int> read;
        for (int i = 0; i < 30; ++i) {
            schedule.advance();
            if (schedule.readsNow())
                read << schedule.rampTicks();
        }
        QCOMPARE(read, reading);
    }

    // A step ends once its time is up and its sample is within its band,
    // both edges of the band included; otherwise it waits for temperature.
    void stepEnd_data()
    {
        QTest::addColumn<double>("temperature");
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<bool>("waits");
        // One minute from test second 100, set-point 200 ± 5.
        QTest::newRow("time not up") << 200.0 << qint64(160) << false << false;
        QTest::newRow("time up") << 200.0 << qint64(161) << true << false;
        QTest::newRow("upper edge") << 205.0 << qint64(161) << true << false;
        QTest::newRow("lower edge") << 195.0 << qint64(161) << true << false;
        QTest::newRow("just above") << 205.5 << qint64(161) << false << true;
        QTest::newRow("far below, long after") << 150.0 << qint64(5000) << false << true;
        QTest::newRow("out of band, time not up") << 150.0 << qint64(120) << false << false;
    }
    void stepEnd()
    {
        QFETCH(double, temperature);
        QFETCH(qint64, elapsed);
        QFETCH(bool, ends);
        QFETCH(bool, waits);
        RunSchedule schedule(sequenceOf({step(5, 100), step(1, 50)}));
        schedule.aimAt(SchedulePosition{false, false, 2, 0, 0, 0, 100, 100});
        QCOMPARE(schedule.stepEnds(temperature, elapsed), ends);
        QCOMPARE(schedule.waitsForTemperature(temperature, elapsed), waits);
    }

    // A whole sequence: each command once and in order, a sample per ramp
    // step, and the end where the planned length says.
    void wholeSequence_data()
    {
        QTest::addColumn<RunSequence>("sequence");
        QTest::addColumn<QList<double>>("commands");
        QTest::addColumn<int>("rampSamples");
        QTest::newRow("one step") << sequenceOf({step(2, 100)}) << QList<double>{100} << 0;
        QTest::newRow("two steps") << sequenceOf({step(1, 100), step(2, 50)}) << QList<double>{100, 50} << 0;
        QTest::newRow("ramp between steps") << sequenceOf({step(1, 100, 1), step(1, 50)}, {300, 200, 100})
                                            << QList<double>{100, 300, 200, 100, 50} << 3;
        QTest::newRow("ramp ends the test")
            << sequenceOf({step(1, 100), step(1, 50, 1)}, {300, 100}) << QList<double>{100, 50, 300, 100} << 2;
        QTest::newRow("a ramp after every step") << sequenceOf({step(1, 100, 1), step(1, 50, 1)}, {300, 100})
                                                 << QList<double>{100, 300, 100, 50, 300, 100} << 4;
    }
    void wholeSequence()
    {
        QFETCH(RunSequence, sequence);
        QFETCH(QList<double>, commands);
        QFETCH(int, rampSamples);
        Walker w(sequence);
        for (int i = 0; i < 100000 && !w.completed; ++i)
            w.tick();
        QVERIFY(w.completed);
        QCOMPARE(w.commands, commands);
        int ramps = 0;
        for (const auto &sample : w.samples)
            ramps += sample.second > 0 ? 1 : 0;
        QCOMPARE(ramps, rampSamples);
        QCOMPARE(w.elapsed, plannedTestSeconds(sequence));
    }

    // An unanswered command goes out again; in a ramp only the ramp step
    // starts over, the step's ticks run on.
    void repeatedCommand()
    {
        RunSchedule schedule(sequenceOf({step(1, 100, 1)}, {300, 200}));
        QVERIFY(schedule.advance());
        QVERIFY(!schedule.advance());
        QVERIFY(!schedule.isCommandTick());
        schedule.repeatCommand();
        QVERIFY(schedule.advance());
        QCOMPARE(schedule.commandShearRate(), 100.0);
        QVERIFY(schedule.isCommandTick());

        QVERIFY(schedule.endStep(70));
        QVERIFY(schedule.advance());
        QCOMPARE(schedule.commandShearRate(), 300.0);
        const int stepTicks = schedule.stepTicks();
        schedule.repeatCommand();
        QVERIFY(schedule.advance());
        QCOMPARE(schedule.rampTicks(), 1);
        QCOMPARE(schedule.stepTicks(), stepTicks + 1);
        QCOMPARE(schedule.commandShearRate(), 300.0);
    }

    // Taken up at a resume position, the schedule goes on exactly as the
    // uninterrupted one from there: the same ticks read.
    void takenUpLikeUninterrupted_data()
    {
        QTest::addColumn<qint64>("notBefore");
        QTest::newRow("in step 1") << qint64(40);
        QTest::newRow("in the ramp") << qint64(80);
        QTest::newRow("in step 2") << qint64(130);
    }
    void takenUpLikeUninterrupted()
    {
        QFETCH(qint64, notBefore);
        const RunSequence sequence = sequenceOf({step(1, 100, 1), step(2, 50)}, {300, 200, 100});
        const SchedulePosition position = resumePosition(sequence, notBefore);
        QVERIFY(!position.pastEnd);
        RunSchedule resumed(sequence);
        resumed.takeUp(position);
        QCOMPARE(resumed.readsNow(), false); // no window open at the position
        // The uninterrupted schedule before the same tick.
        Walker w(sequence);
        while (w.elapsed < position.elapsed && !w.completed)
            w.tick();
        QCOMPARE(w.elapsed, position.elapsed);
        const RunSchedule &straight = w.schedule;
        QCOMPARE(resumed.inRamp(), straight.inRamp());
        QCOMPARE(resumed.step(), straight.step());
        QCOMPARE(resumed.rampStep(), straight.rampStep());
        QCOMPARE(resumed.stepTicks(), straight.stepTicks());
        QCOMPARE(resumed.rampTicks(), straight.rampTicks());
        QCOMPARE(resumed.stepStart(), straight.stepStart());
    }
};

QTEST_APPLESS_MAIN(TestRunSchedule)
#include "tst_runschedule.moc"
