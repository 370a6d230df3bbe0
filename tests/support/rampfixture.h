#pragma once
// One small test with three shear ramps, shared by the ramp-evaluation and
// results-table tests, with its results worked out by hand.
#include "rheology/rampanalysis.h"
#include "store/databaseconnection.h"
#include "store/records.h"
#include <QString>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace rampfixture {

inline const QString kTestName = QStringLiteral("RAMP TEST, 2 \"B1\"");
constexpr double kBobRadius = 1.7245; // cm (bob B1)

// Samples 30 s apart, every one at 212 °F and pH 8.04:
//   30 s      ramp 1, ordinary sample (rate 100, stress 30)
//   60-120 s  ramp 1 at 20, 60, 180 1/s, stress = 4.788 · rate^0.6
//   150 s     ramp 2, ordinary sample: closes ramp 1 (2.5 min)
//   180, 210  ramp 2 at 20 and 40 1/s: one point short of a fit
//   240 s     ramp 3, ordinary sample
//   270-330 s ramp 3 at 2, 3, 4 1/s, stress = rate^6: n' = 6, rejected
std::vector<store::TestResultRow> samples();

// Stores the test (bob radius kBobRadius) and its samples; returns its key.
qint64 store(store::DatabaseConnection *connection, const QString &name = kTestName);

// Ramp 1 of samples(), by hand. The points lie exactly on
// stress = 4.788 · rate^0.6, so the log-log least-squares line has slope
// n' = 0.6, intercept log10 4.788 (K' = 4.788 dyn·s^n/cm² = 1 lbf·s^n/100 ft²)
// and R² = 1. With B = 1.8415 / 1.7245 = 1.0678458 (cup over bob radius):
//   Newtonian bob shear rate / ω  = 2B² / (B² − 1)                  = 16.255721
//   power-law bob shear rate / ω  = (2/n) · B^(2/n) / (B^(2/n) − 1)  = 16.961245
//   Kv     = K' · (16.255721 / 16.961245)^0.6 = 4.788 · 0.9748305  = 4.6674884
//   K'slot = Kv · ((2n + 1) / 3n)^n = 4.6674884 · (2.2/1.8)^0.6     = 5.2646966
//   visc at γ = 100 · K'slot · γ^(n − 1): 40 1/s 120.37862 cP,
//   100 1/s 83.439818 cP, 170 1/s 67.482907 cP.
// In lbf·s^n/100 ft² (× 100 / 478.8): K' 1.0000, Kv 0.9748, K'slot 1.0996.
// It closes on the 150 s sample (212 °F, pH 8.04).
struct ExpectedRamp
{
    int rampNo;
    double closingTime, temperature, pH;
    double nPrime, kPrime, rSquared, kv, kSlot, visc40, visc100, visc170;
    bool accepted;
};
constexpr ExpectedRamp kRamp1{1,         150,       212,       8.04,      0.6,       4.788, 1,
                              4.6674884, 5.2646966, 120.37862, 83.439818, 67.482907, true};
// Ramp 3: the points lie on log stress = 6 · log rate, so n' = 6, R² = 1;
// n' ≥ 5 rejects the fit and nothing is derived. It closes on the last
// sample (330 s).
constexpr ExpectedRamp kRamp3{3, 330, 212, 8.04, 6, 0, 1, 0, 0, 0, 0, 0, false};

// Hand-worked values carry 8 significant digits.
inline bool closeTo(double actual, double expected)
{
    return std::abs(actual - expected) <= 1e-7 * std::max(1.0, std::abs(expected));
}

// Checks every field of a result against its hand-worked values; the caller
// looks at QTest::currentTestFailed() afterwards.
inline void verifyRamp(const rheology::RampResult &r, const ExpectedRamp &e)
{
    QCOMPARE(r.rampNo, e.rampNo);
    QCOMPARE(r.accepted, e.accepted);
    QCOMPARE(r.closingTime, e.closingTime);
    QCOMPARE(r.temperature, e.temperature);
    QCOMPARE(r.pH, e.pH);
    const std::pair<const char *, std::pair<double, double>> values[] = {
        {"n'", {r.nPrime, e.nPrime}},         {"K'", {r.kPrime, e.kPrime}},
        {"R²", {r.rSquared, e.rSquared}},     {"Kv", {r.kv, e.kv}},
        {"K'slot", {r.kSlot, e.kSlot}},       {"visc 40", {r.visc40, e.visc40}},
        {"visc 100", {r.visc100, e.visc100}}, {"visc 170", {r.visc170, e.visc170}},
    };
    for (const auto &[name, v] : values)
        QVERIFY2(closeTo(v.first, v.second),
                 qPrintable(QStringLiteral("ramp %1 %2: %3, expected %4")
                                .arg(e.rampNo)
                                .arg(QString::fromUtf8(name))
                                .arg(v.first, 0, 'g', 12)
                                .arg(v.second, 0, 'g', 12)));
}

} // namespace rampfixture
