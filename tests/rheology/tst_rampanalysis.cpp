/*
 * Unit tests for the batch evaluation EvaluateRamps, the fit rule acceptFit and RampGeometry.
 * Helpers build single samples and exact power-law ramps, so the fitted n', K' and R² can be
 * compared with known values. The tests cover how many usable points a ramp needs and the
 * acceptance window. They check that a degenerate fit yields a rejected, zeroed row for its own
 * ramp, how samples are grouped by RAMP_NO and which sample closes a ramp, and how the last sample
 * bounds the ramps evaluated. They also check hand-computed derived values and damaged or
 * fractional ramp numbers, where LiveRampEvaluator must agree with the batch result.
 */
#include "rheology/liverampevaluator.h"
#include "rheology/rampanalysis.h"
#include <QtTest>
#include <cmath>
#include <limits>

using namespace store;

using namespace rheology;

namespace {

// The defaults make a ramp point (type 1) at 150 degrees and pH 7.
TestResultRow sample(double rampNo, double time, double rate, double stress, double type = 1, double temp = 150,
                     double pH = 7)
{
    TestResultRow s;
    s.testId = 1;
    s.rampNo = rampNo;
    s.resultTime = time;
    s.sampleTemp = temp;
    s.shearRate = rate;
    s.shearStress = stress;
    s.typeId = type;
    s.pH = pH;
    return s;
}

// Appends one ramp of power-law samples (stress = K·rate^n) to samples.
void addPowerLawRamp(std::vector<TestResultRow> &samples, int rampNo, double K, double n, const QList<double> &rates)
{
    // Each new ramp continues 10 time units after the last stored sample, so the samples stay in
    // time order.
    double t = samples.empty() ? 0 : samples.back().resultTime;
    for (double rate : rates)
        samples.push_back(sample(rampNo, t += 10, rate, K * std::pow(rate, n)));
}

TestInfoRow bob(double radius)
{
    TestInfoRow info;
    info.testId = 1;
    info.bobRadius = radius;
    return info;
}

// Five rates spanning a factor of 16, enough for a well-conditioned log-log fit.
const QList<double> kRates{25, 50, 100, 200, 400};

} // namespace

class tst_RampAnalysis : public QObject
{
    Q_OBJECT
private slots:
    void perfectPowerLaw_data();
    void perfectPowerLaw();
    void usablePoints_data();
    void usablePoints();
    void acceptanceWindow_data();
    void acceptanceWindow();
    void rejectedFitsFromData_data();
    void rejectedFitsFromData();
    void degenerateFitNeverBorrowsAnotherRamp_data();
    void degenerateFitNeverBorrowsAnotherRamp();
    void rampCollectionAndClosingSample();
    void lastSampleDecidesLastRamp();
    void geometryOfB1();
    void handCheckedAcceptedRamp();
    void noSamples();
    void damagedRampNumbers();
    void fractionalRampNumberJoinsTheNextRamp();
};

void tst_RampAnalysis::perfectPowerLaw_data()
{
    QTest::addColumn<double>("K");
    QTest::addColumn<double>("n");
    QTest::newRow("shear thinning") << 10.0 << 0.5;
    QTest::newRow("newtonian") << 0.35 << 1.0;
    QTest::newRow("strongly thinning") << 120.0 << 0.1;
    QTest::newRow("thickening") << 0.02 << 2.5;
    QTest::newRow("consistency below one") << 0.8 << 0.75;
}

void tst_RampAnalysis::perfectPowerLaw()
{
    QFETCH(double, K);
    QFETCH(double, n);
    std::vector<TestResultRow> samples;
    // log stress is exactly linear in log rate with slope n and intercept log K, so the fit must
    // reproduce both within rounding.
    addPowerLawRamp(samples, 1, K, n, kRates);
    const RampEvaluation ev = EvaluateRamps(bob(1.7245), samples);
    QCOMPARE(ev.results.size(), 1);
    const RampResult &r = ev.results.first();
    QVERIFY(r.accepted);
    QVERIFY(qAbs(r.nPrime - n) < 1e-9);
    QVERIFY(qAbs(r.kPrime / K - 1) < 1e-9);
    QVERIFY(qAbs(r.rSquared - 1) < 1e-9);
}

void tst_RampAnalysis::usablePoints_data()
{
    QTest::addColumn<QList<double>>("rates"); // one sample per entry
    QTest::addColumn<QList<double>>("stresses");
    QTest::addColumn<QList<double>>("types");
    QTest::addColumn<bool>("evaluated");

    QTest::newRow("3 points") << QList<double>{10, 20, 40} << QList<double>{5, 7, 10} << QList<double>{1, 1, 1} << true;
    QTest::newRow("2 points") << QList<double>{10, 20} << QList<double>{5, 7} << QList<double>{1, 1} << false;
    // The pairs are (10,5), (0,6), (20,7) and (30,0); dropping each pair with a zero leaves two
    // points, one short of a fit.
    QTest::newRow("zero rate and zero stress dropped")
        << QList<double>{10, 0, 20, 30} << QList<double>{5, 6, 7, 0} << QList<double>{1, 1, 1, 1} << false;
    // A negative rate or stress removes its pair as well: only (10,5) and (30,9) remain.
    QTest::newRow("negative values dropped")
        << QList<double>{10, -5, 20, 30} << QList<double>{5, 6, -7, 9} << QList<double>{1, 1, 1, 1} << false;
    // Removing (0,3) and (50,0) still leaves three usable points, so the ramp is fitted.
    QTest::newRow("3 left after zeros") << QList<double>{0, 10, 20, 40, 50} << QList<double>{3, 5, 7, 10, 0}
                                        << QList<double>{1, 1, 1, 1, 1} << true;
    // Only two samples are of type 1; the type-0 points fit the same curve but must not count.
    QTest::newRow("ordinary samples do not count")
        << QList<double>{10, 20, 40, 80, 160} << QList<double>{5, 7, 10, 14, 20} << QList<double>{1, 1, 0, 0, 0}
        << false;
}

void tst_RampAnalysis::usablePoints()
{
    QFETCH(QList<double>, rates);
    QFETCH(QList<double>, stresses);
    QFETCH(QList<double>, types);
    QFETCH(bool, evaluated);
    std::vector<TestResultRow> samples;
    for (int i = 0; i < rates.size(); ++i)
        samples.push_back(sample(1, 10.0 * i, rates[i], stresses[i], types[i]));
    const RampEvaluation ev = EvaluateRamps(bob(1.7245), samples);
    // lastRamp is 1 even when the ramp yields no result row.
    QCOMPARE(ev.lastRamp, 1);
    QCOMPARE(ev.results.size(), evaluated ? 1 : 0);
}

void tst_RampAnalysis::acceptanceWindow_data()
{
    QTest::addColumn<double>("slope");
    QTest::addColumn<double>("intercept");
    QTest::addColumn<bool>("accepted");
    // The window is open at both ends: n' must lie strictly between 0.002 and 5, and the intercept
    // must be below 32, with no lower limit.
    QTest::newRow("n' 0.002") << 0.002 << 1.0 << false;
    QTest::newRow("n' just above 0.002") << 0.0021 << 1.0 << true;
    QTest::newRow("n' 5") << 5.0 << 1.0 << false;
    QTest::newRow("n' just below 5") << 4.999 << 1.0 << true;
    QTest::newRow("n' 0") << 0.0 << 1.0 << false;
    QTest::newRow("n' negative") << -0.5 << 1.0 << false;
    QTest::newRow("intercept 32") << 0.5 << 32.0 << false;
    QTest::newRow("intercept just below 32") << 0.5 << 31.999 << true;
    QTest::newRow("negative intercept") << 0.5 << -3.0 << true;
}

void tst_RampAnalysis::acceptanceWindow()
{
    QFETCH(double, slope);
    QFETCH(double, intercept);
    QFETCH(bool, accepted);
    QCOMPARE(acceptFit(slope, intercept), accepted);
}

void tst_RampAnalysis::rejectedFitsFromData_data()
{
    QTest::addColumn<double>("K");
    QTest::addColumn<double>("n");
    QTest::newRow("n' 5 exactly") << 1.0 << 5.0;
    QTest::newRow("n' above 5") << 1.0 << 6.0;
    QTest::newRow("n' below 0.002") << 50.0 << 0.001;
    QTest::newRow("n' negative") << 50.0 << -0.3;
    // K = 1e33 pushes the intercept past 32 while n' = 0.5 stays inside the window.
    QTest::newRow("intercept above 32") << 1e33 << 0.5;
}

void tst_RampAnalysis::rejectedFitsFromData()
{
    QFETCH(double, K);
    QFETCH(double, n);
    std::vector<TestResultRow> samples;
    addPowerLawRamp(samples, 1, K, n, {1, 10, 100});
    const RampEvaluation ev = EvaluateRamps(bob(1.7245), samples);
    QCOMPARE(ev.results.size(), 1);
    const RampResult &r = ev.results.first();
    QVERIFY(!r.accepted);
    // A rejected ramp still reports its fitted n'.
    QVERIFY(qAbs(r.nPrime - n) < 1e-9);
    // Nothing derived is computed for a rejected ramp.
    QCOMPARE(r.kPrime, 0.0);
    QCOMPARE(r.kv, 0.0);
    QCOMPARE(r.kSlot, 0.0);
    QCOMPARE(r.visc100, 0.0);
}

void tst_RampAnalysis::degenerateFitNeverBorrowsAnotherRamp_data()
{
    QTest::addColumn<QList<double>>("rates");
    QTest::addColumn<QList<double>>("stresses");
    QTest::addColumn<bool>("afterGoodRamp");
    // Each case makes the regression degenerate or its slope zero. The ramp must still get its own
    // rejected row with n', R² and K' all zero, and an accepted ramp before it must stay
    // untouched.
    const QList<double> sameRates{100, 100, 100};
    const QList<double> logSumZero{0.1, 1, 10};
    const QList<double> flat{20, 20, 20};
    QTest::newRow("all rates equal, first ramp") << sameRates << QList<double>{5, 7, 9} << false;
    QTest::newRow("all rates equal, after a good ramp") << sameRates << QList<double>{5, 7, 9} << true;
    QTest::newRow("log stresses sum to zero") << QList<double>{10, 100, 1000} << logSumZero << true;
    QTest::newRow("all stresses equal") << QList<double>{10, 100, 1000} << flat << true;
}

void tst_RampAnalysis::degenerateFitNeverBorrowsAnotherRamp()
{
    QFETCH(QList<double>, rates);
    QFETCH(QList<double>, stresses);
    QFETCH(bool, afterGoodRamp);
    std::vector<TestResultRow> samples;
    int ramp = 1;
    if (afterGoodRamp)
        addPowerLawRamp(samples, ramp++, 10, 0.5, kRates);
    for (int i = 0; i < rates.size(); ++i)
        samples.push_back(sample(ramp, 1000.0 + i, rates[i], stresses[i]));
    const RampEvaluation ev = EvaluateRamps(bob(1.7245), samples);
    // One row per ramp: the good ramp, if any, plus the degenerate one.
    QCOMPARE(ev.results.size(), ramp);
    if (afterGoodRamp)
        QVERIFY(ev.results.first().accepted);
    const RampResult &r = ev.results.last();
    QCOMPARE(r.rampNo, ramp);
    QVERIFY(!r.accepted);
    QCOMPARE(r.nPrime, 0.0);
    QCOMPARE(r.rSquared, 0.0);
    QCOMPARE(r.kPrime, 0.0);
}

void tst_RampAnalysis::rampCollectionAndClosingSample()
{
    // Ramp 1 evaluable, ramp 2 two points short, ramp 3 evaluable and last.
    std::vector<TestResultRow> s;
    // An ordinary sample, far off the curve, that must be left out of ramp 1's fit.
    s.push_back(sample(1, 10, 300, 999, 0, 100, 6.0)); // ordinary sample of step 1
    s.push_back(sample(1, 20, 10, 10 * std::sqrt(10.0), 1));
    s.push_back(sample(1, 30, 40, 10 * std::sqrt(40.0), 1));
    s.push_back(sample(1, 40, 160, 10 * std::sqrt(160.0), 1));
    s.push_back(sample(1, 45, 500, 1, 0));            // ordinary, off the line
    // The first sample of step 2 closes ramp 1, so its time, temperature and pH (60, 180, 6.5)
    // become ramp 1's closing values.
    s.push_back(sample(2, 60, 170, 50, 0, 180, 6.5)); // closes ramp 1
    s.push_back(sample(2, 70, 10, 20, 1));
    s.push_back(sample(2, 80, 40, 30, 1));
    // Ramp 2 has only two points, so it produces no row and the results hold two entries.
    s.push_back(sample(3, 90, 170, 50, 0, 190, 6.8)); // closes ramp 2 (no row)
    s.push_back(sample(3, 100, 10, 5, 1));
    s.push_back(sample(3, 110, 40, 10, 1));
    // With no later step, the last sample closes ramp 3 and supplies its closing values.
    s.push_back(sample(3, 120, 160, 20, 1, 212, 7.25)); // last sample closes ramp 3

    const RampEvaluation ev = EvaluateRamps(bob(1.7245), s);
    QCOMPARE(ev.lastRamp, 3);
    QCOMPARE(ev.results.size(), 2);

    const RampResult &r1 = ev.results[0];
    QCOMPARE(r1.rampNo, 1);
    QCOMPARE(r1.closingTime, 60.0);
    QCOMPARE(r1.temperature, 180.0);
    QCOMPARE(r1.pH, 6.5);
    QVERIFY(r1.accepted);
    // Points at rates 10, 40 and 160 lie on 10·√rate, so n' is 0.5 only if the ordinary samples
    // were excluded.
    QVERIFY(qAbs(r1.nPrime - 0.5) < 1e-12); // ordinary samples stayed out
    QVERIFY(qAbs(r1.rSquared - 1) < 1e-12);

    const RampResult &r3 = ev.results[1];
    QCOMPARE(r3.rampNo, 3);
    QCOMPARE(r3.closingTime, 120.0);
    QCOMPARE(r3.temperature, 212.0);
    QCOMPARE(r3.pH, 7.25);
    QVERIFY(qAbs(r3.nPrime - 0.5) < 1e-12);
}

void tst_RampAnalysis::lastSampleDecidesLastRamp()
{
    // Unread samples with a lower RAMP_NO go to the ramp being collected; the
    // last sample's RAMP_NO bounds the ramps evaluated.
    std::vector<TestResultRow> s;
    addPowerLawRamp(s, 1, 10, 0.5, {10, 20, 40});
    addPowerLawRamp(s, 3, 10, 0.5, {10, 20});
    addPowerLawRamp(s, 2, 10, 0.5, {40}); // late RAMP_NO 2, taken by ramp 3
    RampEvaluation ev = EvaluateRamps(bob(1.7245), s);
    // The late sample's RAMP_NO 2 becomes the last ramp, so ramp 3, although collected with three
    // points, is not evaluated.
    QCOMPARE(ev.lastRamp, 2);
    QCOMPARE(ev.results.size(), 1); // ramp 3 lies beyond the last ramp
    QCOMPARE(ev.results[0].rampNo, 1);
    // s[3] is the first sample of ramp 3, which closes ramp 1.
    QCOMPARE(ev.results[0].closingTime, s[3].resultTime);

    // An ordinary sample under RAMP_NO 3 raises the last ramp to 3 and, as the final sample,
    // closes ramp 3 at time 1000.
    s.push_back(sample(3, 1000, 300, 10, 0));
    ev = EvaluateRamps(bob(1.7245), s);
    QCOMPARE(ev.lastRamp, 3);
    QCOMPARE(ev.results.size(), 2);
    QCOMPARE(ev.results[1].rampNo, 3);
    QVERIFY(qAbs(ev.results[1].nPrime - 0.5) < 1e-12);
    QCOMPARE(ev.results[1].closingTime, 1000.0);
}

void tst_RampAnalysis::geometryOfB1()
{
    const Geometry g = RampGeometry(1.7245);
    // Values are compared as four-decimal strings, which tolerates small floating-point
    // differences.
    QCOMPARE(QString::number(g.shearRatePerRpm, 'f', 4), QStringLiteral("1.7023"));
    QCOMPARE(QString::number(g.B, 'f', 4), QStringLiteral("1.0678"));
    QCOMPARE(QString::number(RampGeometry(0.8622).B, 'f', 4), QStringLiteral("2.1358"));
}

void tst_RampAnalysis::handCheckedAcceptedRamp()
{
    // K' = 10, n' = 0.5 on the B1 bob (B = 1.06785, B^4 = 1.30029):
    // ratio = 0.14030·1.30029 / (1.14030·0.5·0.30029) = 1.06555,
    // Kv = 10 / √1.06555 = 9.6875, K'slot = Kv·√(2/1.5) = 11.1862,
    // viscosity = 100·K'slot/√γ: 176.87, 111.86, 85.79 cP.
    std::vector<TestResultRow> s;
    addPowerLawRamp(s, 1, 10, 0.5, kRates);
    // value(0) returns a default RampResult when there are no results, so a missing row fails the
    // checks below instead of indexing out of range.
    const RampResult r = EvaluateRamps(bob(1.7245), s).results.value(0);
    QVERIFY(r.accepted);
    QVERIFY(qAbs(r.kPrime - 10) < 1e-9);
    QVERIFY(qAbs(r.kv - 9.68753) < 1e-4);
    QVERIFY(qAbs(r.kSlot - 11.18620) < 1e-4);
    QVERIFY(qAbs(r.visc40 - 176.869) < 1e-3);
    QVERIFY(qAbs(r.visc100 - 111.862) < 1e-3);
    QVERIFY(qAbs(r.visc170 - 85.794) < 1e-3);
}

void tst_RampAnalysis::noSamples()
{
    // No samples give last ramp 0 and no rows.
    const RampEvaluation ev = EvaluateRamps(bob(1.7245), {});
    QCOMPARE(ev.lastRamp, 0);
    QVERIFY(ev.results.isEmpty());
}

void tst_RampAnalysis::damagedRampNumbers()
{
    // A RAMP_NO far out of range or unreadable must neither hang the
    // evaluation nor lose the ramps before it.
    std::vector<TestResultRow> s;
    addPowerLawRamp(s, 1, 10, 0.5, kRates);
    // An ordinary sample with a huge RAMP_NO closes ramp 1 at time 5000; only a lower bound is
    // checked for the resulting last ramp.
    s.push_back(sample(1e15, 5000, 100, 40, 0));
    RampEvaluation ev = EvaluateRamps(bob(1.7245), s);
    QCOMPARE(ev.results.size(), 1);
    QCOMPARE(ev.results[0].closingTime, 5000.0);
    QVERIFY(ev.lastRamp >= 1000000);

    // A NaN RAMP_NO as the final sample leaves last ramp 0, and with that no ramp results at all.
    s.push_back(sample(std::numeric_limits<double>::quiet_NaN(), 5010, 100, 40, 1));
    ev = EvaluateRamps(bob(1.7245), s);
    QCOMPARE(ev.lastRamp, 0);
    QVERIFY(ev.results.isEmpty());

    // The live evaluator, fed the same rows one at a time, must reach the identical outcome.
    LiveRampEvaluator live(bob(1.7245));
    for (const TestResultRow &row : s)
        live.append(row);
    QVERIFY(live.evaluation() == ev);
}

void tst_RampAnalysis::fractionalRampNumberJoinsTheNextRamp()
{
    // RAMP_NO 1.4 counts as ramp 2 (rounded up, not to the nearest): ramp 1
    // keeps only its own points on stress = 10·rate^0.5, and ramp 2 gets three
    // points on stress = 2·rate, so n' is 0.5 and 1 exactly. Were 1.4 taken
    // as ramp 1, ramp 1 would mix both lines and ramp 2 have one point.
    std::vector<TestResultRow> s;
    s.push_back(sample(1, 10, 10, 10 * std::sqrt(10.0)));
    s.push_back(sample(1, 20, 40, 10 * std::sqrt(40.0)));
    s.push_back(sample(1, 30, 160, 10 * std::sqrt(160.0)));
    // Rounded up to 2, these samples start ramp 2, and the first of them, at time 40, closes ramp
    // 1.
    s.push_back(sample(1.4, 40, 10, 20));
    s.push_back(sample(1.4, 50, 40, 80));
    s.push_back(sample(2, 60, 160, 320));
    const RampEvaluation ev = EvaluateRamps(bob(1.7245), s);
    QCOMPARE(ev.lastRamp, 2);
    QCOMPARE(ev.results.size(), 2);
    QCOMPARE(ev.results[0].rampNo, 1);
    QVERIFY(qAbs(ev.results[0].nPrime - 0.5) < 1e-12);
    QCOMPARE(ev.results[0].closingTime, 40.0); // ramp 2's first sample closes ramp 1
    QCOMPARE(ev.results[1].rampNo, 2);
    // Ramp 2's three points (10,20), (40,80) and (160,320) lie on 2·rate, giving n' = 1.
    QVERIFY(qAbs(ev.results[1].nPrime - 1.0) < 1e-12);
    QVERIFY(qAbs(ev.results[1].rSquared - 1.0) < 1e-12);

    // Incremental appends must round the fractional RAMP_NO the same way as the batch evaluation.
    LiveRampEvaluator live(bob(1.7245));
    for (const TestResultRow &row : s)
        live.append(row);
    QVERIFY(live.evaluation() == ev);
}

QTEST_APPLESS_MAIN(tst_RampAnalysis)
#include "tst_rampanalysis.moc"
