// The automatic shut-down judgement on its own: samples in, verdicts out,
// no clock and no instrument.
#include "realtime/shutdownwindow.h"
#include <QtTest>
#include <algorithm>

using namespace realtime;
using namespace store;

Q_DECLARE_METATYPE(TestResultRow)

namespace {

// Samples from `from` to `to` test seconds, one every `every` seconds, of
// that apparent viscosity (cP) at that shear rate; type 1 for ramp samples.
QList<TestResultRow> series(double from, double to, double every, double cP, int type = 0, double shearRate = 100)
{
    QList<TestResultRow> out;
    for (double t = from; t <= to; t += every) {
        TestResultRow r;
        r.resultTime = t;
        r.shearRate = shearRate;
        r.shearStress = cP * shearRate / 100;
        r.typeId = type;
        out << r;
    }
    return out;
}

QList<TestResultRow> inTimeOrder(QList<TestResultRow> rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TestResultRow &a, const TestResultRow &b) { return a.resultTime < b.resultTime; });
    return rows;
}

TestResultRow atRest(double t, double stress)
{
    TestResultRow r;
    r.resultTime = t;
    r.shearStress = stress;
    return r;
}

} // namespace

class TestShutDownWindow : public QObject
{
    Q_OBJECT

private slots:
    void judgement_data()
    {
        QTest::addColumn<double>("minutes");
        QTest::addColumn<double>("limit");
        QTest::addColumn<QList<TestResultRow>>("samples");
        QTest::addColumn<double>("restartAt");     // a resume takes up the schedule here; -1 none
        QTest::addColumn<QList<double>>("checks"); // test times of the verdicts
        QTest::addColumn<double>("shutDownAt");    // -1: never
        QTest::addColumn<double>("mean");          // of the shut-down window

        // Bob B1 (1.70 1/s per rpm): 97 dyn/cm² at 170.2 1/s is 57 cP, well
        // above the limit, and must stay so (no second division by the factor).
        QTest::newRow("57 cP under a 50 cP limit")
            << 20.0 << 50.0 << series(23, 3600, 60, 57, 0, 170.23) << -1.0 << QList<double>{1223, 2423} << -1.0 << 0.0;
        // A step recording every 10 s: 20 minutes are 20 minutes of test
        // time, not 20 samples.
        QTest::newRow("own record rate of 10 s, judged after 20 min")
            << 20.0 << 50.0 << series(18, 3000, 10, 30) << -1.0 << QList<double>{1208} << 1208.0 << 30.0;
        // 100 cP until 30 min, then 40 cP: the window holding both passes
        // (94 cP), the next one is all 40 cP.
        QTest::newRow("a drop below the limit, judged at the window's end")
            << 10.0 << 50.0 << (series(23, 1763, 60, 100) + series(1823, 3600, 60, 40)) << -1.0
            << QList<double>{623, 1223, 1823, 2423} << 2423.0 << 40.0;
        QTest::newRow("exactly at the limit passes")
            << 10.0 << 50.0 << series(23, 1300, 60, 50) << -1.0 << QList<double>{623, 1223} << -1.0 << 0.0;
        // Ramp samples at 5 cP would pull the mean to 78.5 cP and, at 610 s,
        // close the first window early.
        QTest::newRow("ramp samples stay out")
            << 10.0 << 80.0
            << inTimeOrder(series(23, 1300, 60, 100) + series(300, 320, 10, 5, 1) + series(610, 610, 10, 5, 1)) << -1.0
            << QList<double>{623, 1223} << -1.0 << 0.0;
        // A rotor at rest has no apparent viscosity: counted as 0 cP it would
        // halve the mean.
        QTest::newRow("rotor at rest stays out")
            << 10.0 << 50.0
            << inTimeOrder(series(23, 1300, 60, 60)
                           + QList<TestResultRow>{atRest(300, 0), atRest(330, 0), atRest(360, 0), atRest(390, 0),
                                                  atRest(420, 0), atRest(450, 0), atRest(480, 0), atRest(510, 0),
                                                  atRest(540, 0), atRest(570, 0), atRest(615, 0)})
            << -1.0 << QList<double>{615, 1223} << -1.0 << 0.0;
        QTest::newRow("a window of a rotor at rest only is not judged")
            << 10.0 << 50.0 << QList<TestResultRow>{atRest(300, 0), atRest(700, 0), atRest(1400, 0)} << -1.0
            << QList<double>{} << -1.0 << 0.0;
        QTest::newRow("a limit of 0 turns the rule off")
            << 10.0 << 0.0 << series(23, 3600, 60, -5) << -1.0 << QList<double>{} << -1.0 << 0.0;
        // 40 cP before an interruption, 100 cP after the resume at 4000 s: a
        // window reaching back over the gap would be judged at the first
        // sample after it, at (9 × 40 + 100) / 10 = 46 cP.
        QTest::newRow("no window across a resume gap")
            << 10.0 << 50.0 << (series(23, 503, 60, 40) + series(4023, 5300, 60, 100)) << 4000.0
            << QList<double>{4623, 5223} << -1.0 << 0.0;
    }
    void judgement()
    {
        QFETCH(double, minutes);
        QFETCH(double, limit);
        QFETCH(QList<TestResultRow>, samples);
        QFETCH(double, restartAt);
        QFETCH(QList<double>, checks);
        QFETCH(double, shutDownAt);
        QFETCH(double, mean);

        ShutDownWindow window(minutes, limit);
        window.restartAt(0);
        QList<double> checked;
        double stoppedAt = -1;
        double stoppedMean = 0;
        for (const TestResultRow &s : samples) {
            if (restartAt >= 0 && s.resultTime >= restartAt) {
                window.restartAt(restartAt);
                restartAt = -1;
            }
            const std::optional<ShutDownWindow::Verdict> v = window.add(s);
            if (!v)
                continue;
            checked << v->toSeconds;
            if (v->shutDown) {
                stoppedAt = v->toSeconds;
                stoppedMean = v->meanViscosity;
                break; // the engine ends the test here
            }
        }
        QCOMPARE(checked, checks);
        QCOMPARE(stoppedAt, shutDownAt);
        if (shutDownAt >= 0)
            QVERIFY2(std::abs(stoppedMean - mean) < 1e-9, qPrintable(QString::number(stoppedMean)));
    }

    // What the operator reads on the unit window and in the run record.
    void verdictText()
    {
        ShutDownWindow window(20, 50);
        window.restartAt(0);
        std::optional<ShutDownWindow::Verdict> verdict;
        for (const TestResultRow &s : series(30, 1500, 30, 41.24))
            if ((verdict = window.add(s)))
                break;
        QVERIFY(verdict);
        QVERIFY(verdict->shutDown);
        QCOMPARE(verdict->samples, 40);
        QCOMPARE(verdict->fromSeconds, 0.0);
        QCOMPARE(verdict->toSeconds, 1200.0);
        QCOMPARE(verdict->describe(), QStringLiteral("mean viscosity 41.2 cP over 20 min below 50 cP"));
        QCOMPARE(ShutDownWindow(7.5, 12.5).add(series(450, 450, 1, 20).first())->describe(),
                 QStringLiteral("mean viscosity 20.0 cP over 7.5 min not below 12.5 cP"));
    }
};

QTEST_GUILESS_MAIN(TestShutDownWindow)
#include "tst_shutdownwindow.moc"
