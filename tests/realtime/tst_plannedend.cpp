// The planned end of a run against the run itself, in virtual time on the
// in-process simulated instrument.
#include "realtime/plannedend.h"
#include "realtime/runsequence.h"
#include "support/run/runfixture.h"
#include <QtTest>

using namespace realtime;
using namespace store;

namespace {

using Step = TestSequence::Step;

} // namespace

// Registers Step as a metatype, which the data columns of QVector<Step> need before QFETCH can
// carry them.
Q_DECLARE_METATYPE(Step)

class TestPlannedEnd : public QObject
{
    Q_OBJECT

private slots:
    // Steps, step commands and shear ramps all count: a run whose
    // temperature keeps up ends when planned.
    void runEndsWhenPlanned_data()
    {
        // Each row is a whole sequence: its steps, the shear ramp rates, and the timeBeforeRead
        // setting.
        QTest::addColumn<QVector<Step>>("steps");
        QTest::addColumn<QVector<double>>("rampRates");
        QTest::addColumn<double>("timeBeforeRead");
        QTest::newRow("one step") << QVector<Step>{Step{2.5, 200, 5, 100, 0, 60}} << QVector<double>{} << 20.0;
        QTest::newRow("steps without ramps")
            << QVector<Step>{Step{3, 200, 5, 100, 0, 60}, Step{1, 200, 5, 170, 0, 30}, Step{10, 200, 5, 40, 0, 0}}
            << QVector<double>{} << 20.0;
        QTest::newRow("ramp between steps") << QVector<Step>{Step{5, 200, 5, 100, 1, 60}, Step{15, 200, 5, 100, 0, 60}}
                                            << QVector<double>{170, 100, 40} << 20.0;
        QTest::newRow("ramp longer than the next step")
            << QVector<Step>{Step{1, 200, 5, 100, 1, 60}, Step{1, 200, 5, 100, 0, 60}}
            << QVector<double>{300, 200, 100, 50} << 30.0;
        QTest::newRow("ramps ending the test")
            << QVector<Step>{Step{2, 200, 5, 100, 1, 60}, Step{4, 200, 5, 100, 1, 60}} << QVector<double>{170, 100, 40}
            << 10.0;
    }
    // The planned length is checked twice. First, the engine's own figure must equal
    // plannedTestSeconds on the sequence loaded back from the database. Then the run is driven in
    // one-second ticks of virtual time and must stop on exactly that second.
    void runEndsWhenPlanned()
    {
        QFETCH(QVector<Step>, steps);
        QFETCH(QVector<double>, rampRates);
        QFETCH(double, timeBeforeRead);
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.skipReason()));
        TestSequence sequence;
        sequence.timeBeforeRead = timeBeforeRead;
        sequence.steps = steps;
        sequence.rampRates = rampRates;
        storeSequence(db.connection(), sequence);
        const TestInfoRow test = storeTest(db.connection(), "Planned");
        SimulatedUnit unit(db.connection(), 1, steadyInstrument());
        QString error;
        QVERIFY2(unit.engine->start("Seq", test, &error), qPrintable(error));
        // The engine's figure is compared with one computed from the stored sequence alone, so
        // both paths must count steps, commands and ramps alike.
        const qint64 planned = unit.engine->plannedSeconds();
        QCOMPARE(planned, plannedTestSeconds(loadRunSequence(db.connection(), "Seq").sequence));
        while (unit.engine->isRunning()) {
            // This check runs at every tick, so a run that passes its planned end fails at once,
            // and the message shows the elapsed second.
            QVERIFY2(!unit.engine->isPastPlannedEnd(), qPrintable(QString::number(unit.engine->elapsedSeconds())));
            QVERIFY(unit.engine->plannedEndText().startsWith(QStringLiteral("planned end ")));
            unit.clock.advance(1000);
            // A ceiling of six virtual hours makes a run that never stops fail instead of looping
            // forever.
            QVERIFY(unit.clock.nowMs() < 6 * 3600 * 1000);
        }
        // Ended at the planned second.
        const qint64 ended = unit.engine->elapsedSeconds();
        // Equality is required, not just "no later than": with the check inside the loop, this
        // means the run neither overran nor stopped early.
        QVERIFY2(ended == planned, qPrintable(QStringLiteral("ended at %1 s, planned %2 s").arg(ended).arg(planned)));
    }

    // The test time of a resumed test runs from its first start, never back
    // over a stored sample (a station clock set back), and the schedule is
    // taken up no earlier than the resume command's ten seconds after that.
    void resumeTiming_data()
    {
        // nowMs is measured from kResumeTestStart, and a negative value puts the station clock
        // before the first start.
        QTest::addColumn<qint64>("nowMs");      // after the first start
        QTest::addColumn<double>("lastSample"); // -1: none
        QTest::addColumn<qint64>("elapsedNow");
        QTest::addColumn<qint64>("notBefore");
        // In every row elapsedNow is the larger of the whole seconds since the start and the last
        // sample rounded up, and notBefore is ten more. For example, 225500 ms gives 225 and then
        // 235, while a last sample of 290.4 at 290000 ms gives 291 and then 301.
        QTest::newRow("minutes after the last sample") << qint64(225500) << 83.0 << qint64(225) << qint64(235);
        QTest::newRow("no sample yet") << qint64(12500) << -1.0 << qint64(12) << qint64(22);
        QTest::newRow("within the last sample's second") << qint64(290000) << 290.4 << qint64(291) << qint64(301);
        QTest::newRow("clock set back behind the last sample") << qint64(100000) << 290.0 << qint64(290) << qint64(300);
        QTest::newRow("clock set back before the start") << qint64(-3600000) << 290.0 << qint64(290) << qint64(300);
    }
    void resumeTiming()
    {
        QFETCH(qint64, nowMs);
        QFETCH(double, lastSample);
        // The leading :: reaches the free function, which this slot of the same name hides inside
        // the class.
        const ResumeTiming timing = ::resumeTiming(kResumeTestStart, kResumeTestStart.addMSecs(nowMs), lastSample);
        // QTEST compares against the current row's column of that name.
        QTEST(timing.elapsedNow, "elapsedNow");
        QTEST(timing.notBefore, "notBefore");
    }

    // A sample still heating keeps the run going past its planned end: the
    // status says so, and why.
    void runningPastThePlannedEnd()
    {
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.skipReason()));
        TestSequence sequence;
        sequence.steps = {Step{1, 75, 2, 100, 0, 60}, Step{1, 250, 2, 100, 1, 60}};
        sequence.rampRates = {170, 100};
        storeSequence(db.connection(), sequence);
        const TestInfoRow test = storeTest(db.connection(), "Heating");
        SimulatorConfig config;
        config.ambientTemperature = 75;
        config.heatingTimeConstant = 600;
        // The simulated heating is slowed by heatingTimeConstant, so the sample lags the schedule
        // and the run is still heating when the planned time runs out.
        SimulatedUnit unit(db.connection(), 1, config);
        QVERIFY(unit.engine->start("Seq", test));
        // The loop stops at the first second past the planned end, or at the run's end; the checks
        // below confirm it was the former.
        while (unit.engine->isRunning() && !unit.engine->isPastPlannedEnd())
            unit.clock.advance(1000);
        QVERIFY(unit.engine->isRunning());
        QVERIFY(unit.engine->isWaitingForTemperature());
        const QString text = unit.engine->plannedEndText();
        QVERIFY2(text.startsWith(QStringLiteral("running past the planned end ")), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral(" (waiting for temperature)")), qPrintable(text));
        // The run is then let finish. Once stopped, it no longer counts as past its planned end.
        unit.runUntilIdle(6 * 3600);
        QVERIFY(!unit.engine->isRunning());
        QVERIFY(!unit.engine->isPastPlannedEnd());
    }
};

QTEST_GUILESS_MAIN(TestPlannedEnd)
#include "tst_plannedend.moc"
