// Thinning a long test for the browser's chart: what must survive it.
#include "monitor/monitordata.h"
#include <QTest>
#include <algorithm>
#include <cmath>

using namespace store;

namespace {

// A long, quiet test with one short spike in each series at its own place.
std::vector<TestResultRow> longTest(int count)
{
    // The rows are sized first so that each index below is written in place.
    std::vector<TestResultRow> rows(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        TestResultRow &r = rows[size_t(i)];
        // Ids start at 1 and times step by 10 s, so for every row id = time / 10 + 1. The last
        // check in thinningKeepsEveryExtreme relies on this pairing.
        r.testResultId = i + 1;
        r.resultTime = 10.0 * i;
        // The small sine and cosine ripple keeps temperature and stress from being flat without
        // making any other extreme stand out.
        r.sampleTemp = 150 + 0.01 * std::sin(i);
        r.shearRate = 100;
        r.shearStress = 40 + 0.01 * std::cos(i);
        r.pH = 7;
    }
    // The spikes sit at count/3, count/2 and 2*count/3. For 200000 rows that is rows 66666, 100000
    // and 133333, at times 666660, 1000000 and 1333330.
    rows[size_t(count / 3)].sampleTemp = 400;      // a temperature spike
    rows[size_t(count / 2)].shearRate = 1000;      // a rate step: viscosity dips with it
    rows[size_t(2 * count / 3)].shearStress = 900; // a viscosity peak
    return rows;
}

bool hasTime(const std::vector<TestResultRow> &rows, double t)
{
    return std::any_of(rows.begin(), rows.end(), [t](const TestResultRow &r) { return r.resultTime == t; });
}

} // namespace

class TestMonitorData : public QObject
{
    Q_OBJECT
private slots:
    void thinningKeepsEveryExtreme_data();
    void thinningKeepsEveryExtreme();
    void viscosity_data();
    void viscosity();
};

void TestMonitorData::thinningKeepsEveryExtreme_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("thinned");
    QTest::newRow("short: unchanged") << 3000 << false;
    QTest::newRow("long") << 200000 << true;
}

void TestMonitorData::thinningKeepsEveryExtreme()
{
    QFETCH(int, count);
    QFETCH(bool, thinned);
    const std::vector<TestResultRow> rows = longTest(count);
    const std::vector<TestResultRow> out = monitor::MonitorData::thinForChart(rows, 1000);
    // With a target of 1000, the 3000-row test must come back unchanged and the 200000-row test
    // must come back smaller, at no more than 3 * 4 * 1000 = 12000 rows.
    QCOMPARE(out.size() < rows.size(), thinned);
    if (thinned)
        QVERIFY(out.size() <= size_t(3 * 4 * 1000));
    // The first row, the last row and the row of each spike must all survive thinning, looked up
    // by their exact times.
    for (double t : {0.0, 10.0 * (count / 3), 10.0 * (count / 2), 10.0 * (2 * count / 3), 10.0 * (count - 1)})
        QVERIFY2(hasTime(out, t), qPrintable(QString::number(t)));
    // Still in time order, each row whole.
    for (size_t i = 1; i < out.size(); ++i)
        QVERIFY(out[i - 1].resultTime < out[i].resultTime);
    // If a thinned row mixed fields from different source rows, its id would no longer equal its
    // time / 10 + 1.
    QCOMPARE(out[out.size() / 2].testResultId, out[out.size() / 2].resultTime / 10 + 1);
}

void TestMonitorData::viscosity_data()
{
    QTest::addColumn<double>("stress");
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("cP");
    // Worked cases of 100 · stress / rate: 100 · 40 / 100 = 40 cP, and 100 · 12 / 3 = 400 cP.
    QTest::newRow("ordinary") << 40.0 << 100.0 << 40.0;
    QTest::newRow("slow") << 12.0 << 3.0 << 400.0;
    // A zero rate has no viscosity, and the result is expected to be NaN.
    QTest::newRow("no rate") << 12.0 << 0.0 << qQNaN();
}

void TestMonitorData::viscosity()
{
    QFETCH(double, stress);
    QFETCH(double, rate);
    QFETCH(double, cP);
    const double v = monitor::MonitorData::viscosity(stress, rate);
    // NaN never compares equal to itself, so the NaN case is checked with isnan instead of
    // QCOMPARE.
    if (std::isnan(cP))
        QVERIFY(std::isnan(v));
    else
        QCOMPARE(v, cP);
}

QTEST_GUILESS_MAIN(TestMonitorData)
#include "tst_monitordata.moc"
