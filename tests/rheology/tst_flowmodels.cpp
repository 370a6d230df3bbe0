/*
 * Tests the flow-model fits and the Student t and incomplete beta functions that their 95 %
 * intervals rest on. Synthetic Herschel-Bulkley points on a fixed set of ramp rates feed
 * FitHerschelBulkley, FitBingham and FitFlowModels. Noise-free data must give back the parameters,
 * and seeded Gaussian noise checks interval coverage and the residual standard error divisor.
 * Noise comes from std::mt19937_64, whose output sequence the C++ standard fixes, so each seed
 * gives the same trials everywhere. Degenerate point sets check the failure statuses, and a final
 * test checks that EvaluateRamps attaches the fits of each ramp's own sample points.
 */
#include "rheology/flowmodels.h"
#include "rheology/rampanalysis.h"
#include "rheology/statistics.h"
#include <QtTest>
#include <cmath>
#include <random>

using namespace store;

using namespace rheology;

namespace {

// Shear rates of a usual ramp (1/s).
const std::vector<double> kRampRates = {5.11, 10.22, 51.1, 102.2, 170.3, 340.6, 511.0, 1021.8};

// Exact stresses tauY + k·rate^n at each rate, in the order given; tauY 10, k 2, n 0.5 at rate 100
// gives 10 + 2·10 = 30.
std::vector<FlowPoint> herschelBulkleyPoints(double tauY, double k, double n,
                                             const std::vector<double> &rates = kRampRates)
{
    std::vector<FlowPoint> points;
    for (double rate : rates)
        points.push_back({rate, tauY + k * std::pow(rate, n)});
    return points;
}

// Standard normal deviates from a standardized engine (Box-Muller), so the
// trials are the same with every standard library.
class Gaussian
{
public:
    explicit Gaussian(quint64 seed) : m_engine(seed) {}
    // Box-Muller turns each pair of uniforms into two independent deviates. The sine one is kept
    // as m_spare and returned by the next call, so calls alternate between drawing two engine
    // words and handing out the spare.
    double next()
    {
        if (m_hasSpare) {
            m_hasSpare = false;
            return m_spare;
        }
        // The engine's top 53 bits are scaled by 2^-53, and the added 1 keeps u1 above 0 so
        // log(u1) stays finite. For example, all-zero bits give u1 = 2^-53, and r is then about
        // 8.6.
        const double u1 = (double(m_engine() >> 11) + 1) * 0x1.0p-53; // (0, 1]
        // u2 may be exactly 0; it only sets the angle, and any value in [0, 1) is allowed.
        const double u2 = double(m_engine() >> 11) * 0x1.0p-53;
        const double r = std::sqrt(-2 * std::log(u1));
        m_spare = r * std::sin(2 * M_PI * u2);
        m_hasSpare = true;
        return r * std::cos(2 * M_PI * u2);
    }

private:
    std::mt19937_64 m_engine;
    double m_spare = 0;
    bool m_hasSpare = false;
};

// True when the truth lies within value ± ci95, both ends included.
bool covers(const FlowEstimate &e, double truth)
{
    return std::fabs(e.value - truth) <= e.ci95;
}

} // namespace

class tst_FlowModels : public QObject
{
    Q_OBJECT
private slots:
    void tQuantileMatchesReferenceValues_data();
    void tQuantileMatchesReferenceValues();
    void tQuantileInvertsTheDistribution();
    void incompleteBetaKnownValues();

    void noiseFreeHerschelBulkleyIsRecovered_data();
    void noiseFreeHerschelBulkleyIsRecovered();
    void binghamOnNewtonianFluid_data();
    void binghamOnNewtonianFluid();
    void intervalsCoverTheTruth_data();
    void intervalsCoverTheTruth();
    void residualStdErrorOfANoisyFit_data();
    void residualStdErrorOfANoisyFit();
    void fitsThatCannotBeMade_data();
    void fitsThatCannotBeMade();

    void rampEvaluationCarriesFlowModels();
};

void tst_FlowModels::tQuantileMatchesReferenceValues_data()
{
    QTest::addColumn<double>("p");
    QTest::addColumn<double>("df");
    QTest::addColumn<double>("expected");
    // Closed forms: df 1 is tan(pi (p - 1/2)), df 2 is (2p - 1) / sqrt(2 p (1 - p)).
    for (double p : {0.6, 0.9, 0.975, 0.995, 0.9995, 0.01}) {
        // p = 0.01 makes both closed forms negative, so the lower tail is covered too; p = 0.6
        // tests a value close to the median.
        QTest::addRow("df 1, p %g", p) << p << 1.0 << std::tan(M_PI * (p - 0.5));
        QTest::addRow("df 2, p %g", p) << p << 2.0 << (2 * p - 1) / std::sqrt(2 * p * (1 - p));
    }
    // Printed tables (and an independent quadrature of the density).
    QTest::newRow("0.975, 3") << 0.975 << 3.0 << 3.182446305284;
    QTest::newRow("0.975, 4") << 0.975 << 4.0 << 2.776445105198;
    QTest::newRow("0.975, 5") << 0.975 << 5.0 << 2.570581835636;
    QTest::newRow("0.975, 10") << 0.975 << 10.0 << 2.228138851986;
    QTest::newRow("0.975, 30") << 0.975 << 30.0 << 2.042272456301;
    QTest::newRow("0.975, 100") << 0.975 << 100.0 << 1.983971518524;
    QTest::newRow("0.995, 5") << 0.995 << 5.0 << 4.032142983557;
    QTest::newRow("0.95, 7") << 0.95 << 7.0 << 1.894578605090;
    QTest::newRow("0.025, 4 (lower tail)") << 0.025 << 4.0 << -2.776445105198;
    // A non-integer df checks that the quantile is not limited to whole degrees of freedom.
    QTest::newRow("0.975, 2.5 (fractional df)") << 0.975 << 2.5 << 3.574654842004;
    // Normal limit: z + (z^3 + z) / (4 df), the next term below 1e-17.
    QTest::newRow("0.975, 1e9 (normal limit)") << 0.975 << 1e9 << 1.959963984540 + 9.489085 / 4e9;
    QTest::newRow("median") << 0.5 << 3.0 << 0.0;
}

void tst_FlowModels::tQuantileMatchesReferenceValues()
{
    QFETCH(double, p);
    QFETCH(double, df);
    QFETCH(double, expected);
    const double t = studentTQuantile(p, df);
    // The bound is absolute 1e-8 while |expected| is below 1 and relative beyond that, which lets
    // the median row expect exactly 0.
    QVERIFY2(std::fabs(t - expected) <= 1e-8 * std::max(1.0, std::fabs(expected)),
             qPrintable(QStringLiteral("t = %1, expected %2").arg(t, 0, 'g', 15).arg(expected, 0, 'g', 15)));
}

void tst_FlowModels::tQuantileInvertsTheDistribution()
{
    // Round trips through studentTDistribution with tails from 1e-6 to 1 − 1e-6 and df from 1 up
    // to 1e5, fractional df included.
    for (double df : {1.0, 1.5, 2.0, 3.0, 7.0, 29.0, 250.0, 1e5}) {
        for (double p : {1e-6, 0.001, 0.05, 0.3, 0.5, 0.7, 0.95, 0.975, 0.999, 1 - 1e-6}) {
            const double t = studentTQuantile(p, df);
            // min(p, 1 − p) is at most 0.5, so the max() picks its reciprocal and the product is
            // 1. The bound is therefore 1e-12 + 1e-15 for every p; at p = 1e-6 that is about 1e-6
            // of the tail.
            QVERIFY2(std::fabs(studentTDistribution(t, df) - p)
                         <= 1e-12 * std::max(1.0, 1 / std::min(p, 1 - p)) * std::min(p, 1 - p) + 1e-15,
                     qPrintable(QStringLiteral("df %1 p %2 t %3").arg(df).arg(p).arg(t)));
        }
    }
    // A probability of exactly 0 or 1, or df 0, gives NaN.
    QVERIFY(std::isnan(studentTQuantile(0, 3)));
    QVERIFY(std::isnan(studentTQuantile(1, 3)));
    QVERIFY(std::isnan(studentTQuantile(0.975, 0)));
}

void tst_FlowModels::incompleteBetaKnownValues()
{
    // I_x(1, 1) = x, I_x(a, 1) = x^a, I_x(1, b) = 1 - (1 - x)^b, I_x(a, b) = 1 - I_(1-x)(b, a).
    for (double x : {0.0, 0.1, 0.5, 0.93, 1.0}) {
        QVERIFY(std::fabs(regularizedIncompleteBeta(1, 1, x) - x) < 1e-14);
        QVERIFY(std::fabs(regularizedIncompleteBeta(2.5, 1, x) - std::pow(x, 2.5)) < 1e-14);
        QVERIFY(std::fabs(regularizedIncompleteBeta(1, 3.5, x) - (1 - std::pow(1 - x, 3.5))) < 1e-14);
        // The reflection identity is checked with strongly lopsided parameters, 40 against 0.5, at
        // both ends x = 0 and x = 1 as well.
        QVERIFY(std::fabs(regularizedIncompleteBeta(40, 0.5, x) + regularizedIncompleteBeta(0.5, 40, 1 - x) - 1)
                < 1e-13);
    }
    // x outside [0, 1] gives NaN.
    QVERIFY(std::isnan(regularizedIncompleteBeta(1, 1, 1.5)));
}

void tst_FlowModels::noiseFreeHerschelBulkleyIsRecovered_data()
{
    QTest::addColumn<double>("tauY");
    QTest::addColumn<double>("k");
    QTest::addColumn<double>("n");
    QTest::newRow("power law (no yield)") << 0.0 << 5.0 << 0.6;
    QTest::newRow("thin power law") << 0.0 << 0.02 << 1.3;
    QTest::newRow("crosslinked gel") << 10.0 << 2.0 << 0.5;
    QTest::newRow("foam") << 50.0 << 0.3 << 0.8;
    QTest::newRow("shear thickening") << 3.0 << 0.05 << 1.2;
    QTest::newRow("strong gel") << 120.0 << 8.0 << 0.35;
    QTest::newRow("Bingham") << 25.0 << 0.4 << 1.0;
}

void tst_FlowModels::noiseFreeHerschelBulkleyIsRecovered()
{
    QFETCH(double, tauY);
    QFETCH(double, k);
    QFETCH(double, n);
    const std::vector<FlowPoint> points = herschelBulkleyPoints(tauY, k, n);
    const HerschelBulkleyFit fit = FitHerschelBulkley(points);
    QCOMPARE(fit.status, FlowFitStatus::Fitted);
    QCOMPARE(fit.points, int(points.size()));
    // A zero yield stress is judged against the smallest stress.
    const double tauScale = tauY > 0 ? tauY : points.front().shearStress;
    QVERIFY2(std::fabs(fit.yieldStress.value - tauY) <= 1e-6 * tauScale,
             qPrintable(QString::number(fit.yieldStress.value, 'g', 12)));
    QVERIFY2(std::fabs(fit.consistency.value - k) <= 1e-6 * k,
             qPrintable(QString::number(fit.consistency.value, 'g', 12)));
    QVERIFY2(std::fabs(fit.flowIndex.value - n) <= 1e-6 * n, qPrintable(QString::number(fit.flowIndex.value, 'g', 12)));
    // Exact data leave residuals at rounding level, so R² sits within 1e-12 of 1 and the error
    // figures near 0.
    QVERIFY(fit.rSquared > 1 - 1e-12);
    QVERIFY(fit.residualStdError <= 1e-6 * tauScale);
    // Even the yield-stress interval collapses to rounding level when the residuals vanish.
    QVERIFY(fit.yieldStress.ci95 <= 1e-6 * tauScale);
}

void tst_FlowModels::binghamOnNewtonianFluid_data()
{
    QTest::addColumn<double>("viscosity"); // poise
    QTest::addColumn<bool>("noisy");
    QTest::newRow("water-like, exact") << 0.01 << false;
    QTest::newRow("50 cP, exact") << 0.5 << false;
    QTest::newRow("standard oil 1000 cP, exact") << 10.0 << false;
    QTest::newRow("50 cP, 1 % noise") << 0.5 << true;
}

void tst_FlowModels::binghamOnNewtonianFluid()
{
    QFETCH(double, viscosity);
    QFETCH(bool, noisy);
    // Newtonian points: no yield stress, and stress = viscosity × rate.
    std::vector<FlowPoint> points = herschelBulkleyPoints(0, viscosity, 1);
    // The seed is fixed, so the noisy row always sees the same perturbation; the exact rows never
    // draw from it.
    Gaussian noise(7);
    if (noisy)
        for (FlowPoint &p : points)
            p.shearStress *= 1 + 0.01 * noise.next();
    const BinghamFit fit = FitBingham(points);
    QCOMPARE(fit.status, FlowFitStatus::Fitted);
    // One noisy draw can only be asked to fall inside its intervals and within 2 % of the true
    // viscosity.
    if (noisy) {
        QVERIFY(covers(fit.yieldStress, 0));
        QVERIFY(covers(fit.plasticViscosity, viscosity));
        QVERIFY(std::fabs(fit.plasticViscosity.value - viscosity) < 0.02 * viscosity);
    } else {
        // Yield tolerance is scaled by the largest stress, points.back() at rate 1021.8.
        QVERIFY(std::fabs(fit.yieldStress.value) <= 1e-9 * points.back().shearStress);
        QVERIFY(std::fabs(fit.plasticViscosity.value - viscosity) <= 1e-12 * viscosity);
        QVERIFY(fit.rSquared > 1 - 1e-12);
    }
    // Herschel-Bulkley agrees: no yield stress, n = 1, K the viscosity.
    const HerschelBulkleyFit hb = FitHerschelBulkley(points);
    QCOMPARE(hb.status, FlowFitStatus::Fitted);
    if (!noisy) {
        // Yield tolerance for the three-parameter fit is scaled by the smallest stress, at rate
        // 5.11.
        QVERIFY(std::fabs(hb.yieldStress.value) <= 1e-6 * points.front().shearStress);
        QVERIFY(std::fabs(hb.flowIndex.value - 1) <= 1e-6);
        QVERIFY(std::fabs(hb.consistency.value - viscosity) <= 1e-6 * viscosity);
    }
}

void tst_FlowModels::intervalsCoverTheTruth_data()
{
    QTest::addColumn<double>("tauY");
    QTest::addColumn<double>("k");
    QTest::addColumn<double>("n");
    QTest::addColumn<quint64>("seed");
    QTest::newRow("crosslinked gel") << 10.0 << 2.0 << 0.5 << quint64(20240517);
    QTest::newRow("foam") << 50.0 << 0.3 << 0.8 << quint64(99);
}

// 2 000 seeded trials with Gaussian noise of 1 % of each stress: every
// parameter's 95 % interval must hold the true value in 93 to 97 % of them.
void tst_FlowModels::intervalsCoverTheTruth()
{
    QFETCH(double, tauY);
    QFETCH(double, k);
    QFETCH(double, n);
    QFETCH(quint64, seed);
    constexpr int kTrials = 2000;
    const std::vector<FlowPoint> exact = herschelBulkleyPoints(tauY, k, n);
    // The Bingham line through the same rates, for its own coverage.
    const double plastic = k * n * std::pow(170.3, n - 1);
    const double binghamYield = tauY + k * std::pow(170.3, n) - plastic * 170.3;
    Gaussian noise(seed);
    int hbCovered[3] = {0, 0, 0};
    int binghamCovered[2] = {0, 0};
    int failed = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        // A fresh copy each trial, so noise from earlier trials does not accumulate.
        std::vector<FlowPoint> points = exact;
        for (FlowPoint &p : points)
            p.shearStress *= 1 + 0.01 * noise.next();
        const HerschelBulkleyFit hb = FitHerschelBulkley(points);
        // Any failed fit fails the test, since failed must end at 0; skipping the trial keeps the
        // coverage counts to fitted trials.
        if (!hb.fitted()) {
            ++failed;
            continue;
        }
        hbCovered[0] += covers(hb.yieldStress, tauY);
        hbCovered[1] += covers(hb.consistency, k);
        hbCovered[2] += covers(hb.flowIndex, n);

        // The Bingham points lie exactly on its own line, so its intervals are judged on data the
        // model describes. Their noise comes from the same stream, after the Herschel-Bulkley
        // draws.
        std::vector<FlowPoint> line;
        for (const FlowPoint &p : exact)
            line.push_back({p.shearRate, binghamYield + plastic * p.shearRate});
        for (FlowPoint &p : line)
            p.shearStress *= 1 + 0.01 * noise.next();
        const BinghamFit bingham = FitBingham(line);
        binghamCovered[0] += covers(bingham.yieldStress, binghamYield);
        binghamCovered[1] += covers(bingham.plasticViscosity, plastic);
    }
    QCOMPARE(failed, 0);
    const char *names[] = {"HB yield stress", "HB K", "HB n", "Bingham yield stress", "Bingham plastic viscosity"};
    const int counts[] = {hbCovered[0], hbCovered[1], hbCovered[2], binghamCovered[0], binghamCovered[1]};
    for (int i = 0; i < 5; ++i) {
        // The band 0.93–0.97 is around the nominal 0.95. With 2000 trials the binomial standard
        // deviation is about 0.0049, so the band is roughly ±4 of those.
        const double share = double(counts[i]) / kTrials;
        QVERIFY2(share >= 0.93 && share <= 0.97, qPrintable(QStringLiteral("%1: %2").arg(names[i]).arg(share)));
    }
}

void tst_FlowModels::residualStdErrorOfANoisyFit_data()
{
    QTest::addColumn<double>("tauY");
    QTest::addColumn<double>("k");
    QTest::addColumn<double>("n");
    QTest::addColumn<quint64>("seed");
    QTest::newRow("crosslinked gel") << 10.0 << 2.0 << 0.5 << quint64(11);
    QTest::newRow("foam") << 50.0 << 0.3 << 0.8 << quint64(12);
}

// In plain stress units, about the fitted curve, with one degree of freedom
// per fitted parameter taken off: sqrt(SSR / (points - 3)) for
// Herschel-Bulkley, sqrt(SSR / (points - 2)) for Bingham. With 2 % noise the
// figures are far from 0, so a wrong divisor or a weighted sum shows.
void tst_FlowModels::residualStdErrorOfANoisyFit()
{
    QFETCH(double, tauY);
    QFETCH(double, k);
    QFETCH(double, n);
    QFETCH(quint64, seed);
    std::vector<FlowPoint> points = herschelBulkleyPoints(tauY, k, n);
    Gaussian noise(seed);
    for (FlowPoint &p : points)
        p.shearStress *= 1 + 0.02 * noise.next();
    // With the eight default rates, m is 8.
    const double m = double(points.size());

    const HerschelBulkleyFit hb = FitHerschelBulkley(points);
    QCOMPARE(hb.status, FlowFitStatus::Fitted);
    double hbSsr = 0;
    for (const FlowPoint &p : points) {
        const double r =
            p.shearStress - (hb.yieldStress.value + hb.consistency.value * std::pow(p.shearRate, hb.flowIndex.value));
        hbSsr += r * r;
    }
    // The noise must have moved the points enough that the divisor is tested on a sum well above
    // rounding.
    QVERIFY(hbSsr > 1e-3);
    // Unweighted sum of squared residuals in stress units, divided by m − 3 = 5 for the eight
    // rates.
    QVERIFY2(std::fabs(hb.residualStdError - std::sqrt(hbSsr / (m - 3))) <= 1e-9 * hb.residualStdError,
             qPrintable(QStringLiteral("%1 against %2")
                            .arg(hb.residualStdError, 0, 'g', 12)
                            .arg(std::sqrt(hbSsr / (m - 3)), 0, 'g', 12)));

    const BinghamFit bingham = FitBingham(points);
    QCOMPARE(bingham.status, FlowFitStatus::Fitted);
    double binghamSsr = 0;
    for (const FlowPoint &p : points) {
        const double r = p.shearStress - (bingham.yieldStress.value + bingham.plasticViscosity.value * p.shearRate);
        binghamSsr += r * r;
    }
    // Bingham takes off two degrees of freedom, so the divisor is 6 for the same eight points.
    QVERIFY2(std::fabs(bingham.residualStdError - std::sqrt(binghamSsr / (m - 2))) <= 1e-9 * bingham.residualStdError,
             qPrintable(QStringLiteral("%1 against %2")
                            .arg(bingham.residualStdError, 0, 'g', 12)
                            .arg(std::sqrt(binghamSsr / (m - 2)), 0, 'g', 12)));
}

void tst_FlowModels::fitsThatCannotBeMade_data()
{
    QTest::addColumn<QVector<double>>("rates");
    QTest::addColumn<int>("bingham");
    QTest::addColumn<int>("herschelBulkley");
    using S = FlowFitStatus;
    QTest::newRow("no points") << QVector<double>{} << int(S::TooFewPoints) << int(S::TooFewPoints);
    QTest::newRow("3 points") << QVector<double>{10, 100, 500} << int(S::TooFewPoints) << int(S::TooFewPoints);
    QTest::newRow("4 points") << QVector<double>{10, 50, 100, 500} << int(S::Fitted) << int(S::Fitted);
    // All four points share one rate, so neither model can separate its parameters.
    QTest::newRow("one rate") << QVector<double>{170, 170, 170, 170} << int(S::Singular) << int(S::Singular);
    // Two distinct rates fix a straight line but not Herschel-Bulkley's three parameters, so only
    // that fit is Singular.
    QTest::newRow("two rates") << QVector<double>{100, 100, 300, 300} << int(S::Fitted) << int(S::Singular);
}

void tst_FlowModels::fitsThatCannotBeMade()
{
    QFETCH(QVector<double>, rates);
    QFETCH(int, bingham);
    QFETCH(int, herschelBulkley);
    // Stresses from tauY 10, k 2 and n 0.5 at the row's rates, with the std::vector built from the
    // QVector's range.
    const std::vector<FlowPoint> points = herschelBulkleyPoints(10, 2, 0.5, {rates.begin(), rates.end()});
    const FlowModels models = FitFlowModels(points);
    QCOMPARE(int(models.bingham.status), bingham);
    QCOMPARE(int(models.herschelBulkley.status), herschelBulkley);
    // points counts every point handed in, including for fits that fail or are refused.
    QCOMPARE(models.bingham.points, int(rates.size()));
    QCOMPARE(models.herschelBulkley.points, int(rates.size()));
    // Below four points the status text is the one the CLI table prints for a short ramp.
    if (rates.size() < 4)
        QCOMPARE(QString::fromLatin1(flowFitStatusText(models.herschelBulkley.status)),
                 QStringLiteral("fewer than 4 points"));
}

// The ramp's own fit points (positive rate and stress, ramp samples only)
// reach the flow models; a 3-point ramp has a power law but too few points.
void tst_FlowModels::rampEvaluationCarriesFlowModels()
{
    std::vector<TestResultRow> samples;
    double t = 0;
    auto add = [&](double ramp, double rate, double stress, double type) {
        TestResultRow s;
        s.rampNo = ramp;
        s.resultTime = t += 30;
        s.shearRate = rate;
        s.shearStress = stress;
        s.typeId = type;
        samples.push_back(s);
    };
    add(1, 100, 999, 0); // not a ramp sample
    std::vector<FlowPoint> expected;
    for (double rate : kRampRates) {
        expected.push_back({rate, 10 + 2 * std::pow(rate, 0.5)});
        add(1, rate, expected.back().shearStress, 1);
    }
    add(1, 0, 5, 1); // zero rate: not fitted
    add(2, 100, 999, 0);
    for (double rate : {20.0, 60.0, 180.0})
        add(2, rate, 3 * rate, 1);
    // This row closes ramp 2, so exactly two results come back, one for each of ramps 1 and 2.
    add(3, 100, 999, 0);
    TestInfoRow info;
    info.bobRadius = 1.7245;
    const RampEvaluation evaluation = EvaluateRamps(info, samples);
    QCOMPARE(evaluation.results.size(), 2);
    // expected holds only the positive type-1 points of ramp 1, in order, so equality shows the
    // type-0 row and the zero-rate sample were left out.
    QVERIFY(evaluation.results[0].flowModels == FitFlowModels(expected));
    QVERIFY(evaluation.results[0].flowModels.herschelBulkley.fitted());
    // The fit on ramp 1's own points recovers the yield stress of 10 used to build them.
    QVERIFY(std::fabs(evaluation.results[0].flowModels.herschelBulkley.yieldStress.value - 10) < 1e-6);
    QCOMPARE(evaluation.results[1].flowModels.bingham.status, FlowFitStatus::TooFewPoints);
    QCOMPARE(evaluation.results[1].flowModels.herschelBulkley.status, FlowFitStatus::TooFewPoints);
    // Ramp 2's three points still reach the models, which refuse them as too few.
    QCOMPARE(evaluation.results[1].flowModels.herschelBulkley.points, 3);
}

QTEST_APPLESS_MAIN(tst_FlowModels)
#include "tst_flowmodels.moc"
