/*
 * Fits each ramp's shear stress against shear rate as a straight line in log-log space and derives
 * power-law consistencies and viscosities from its slope and intercept. Samples are assigned to
 * ramps by rampIndexOf, their log points are summed into FitSums by addFitPoint, LinearFit turns
 * the sums into slope and intercept, and EvaluateRamp adds the closing sample's time, temperature
 * and pH and the geometry-dependent values. EvaluateRamps runs this over a whole test in one pass,
 * and the live evaluator calls the same pieces one sample at a time.
 */
#include "rampanalysis.h"
#include "vectorstate.h"
#include <algorithm>
#include <cmath>

using namespace store;

namespace rheology {

namespace {
// kRotorRadius squared (1.8415² = 3.39112225) and 4π times that, the two terms RampGeometry needs.
constexpr double kRotorRadiusSquared = 3.39112225;
constexpr double kFourPiRotorRadiusSquared = 42.61406299750999;
// A RAMP_NO of 1e12 clamps to 1000000000, so converting it to int and adding 1 to it stay in
// range.
constexpr int kRampLimit = 1000000000; // keeps ramp arithmetic clear of int overflow
}

double logBase10(double x)
{
    return std::log(x) / std::log(10.0);
}

void FitSums::add(double x, double y)
{
    ++count;
    sx += x;
    sy += y;
    sxy += x * y;
    sxx += x * x;
    syy += y * y;
}

FitResult LinearFit(const FitSums &s)
{
    FitResult fit;
    // An empty sum returns the default fit: ok false, slope, intercept and r all 0.
    if (s.count <= 0)
        return fit;
    const double n = s.count;
    const double mx = s.sx / n;
    const double my = s.sy / n;
    // Degenerate: no slope can be fitted. The caller treats the ramp as
    // rejected; nothing of an earlier fit is carried over.
    if (std::fabs(s.sy) < 1e-8 || std::fabs(s.sxx - n * mx * mx) < 1e-9)
        return fit;
    const double slope = (s.sxy - n * mx * my) / (s.sxx - n * mx * mx);
    const double intercept = my - mx * slope;
    // The sum of squared deviations of y from its mean; near zero means every stress is equal, and
    // the fit then stays not ok.
    const double yVariance = s.syy - s.sy * s.sy / n;
    if (std::fabs(yVariance) > 1e-10) {
        fit.slope = slope;
        fit.intercept = intercept;
        // Example: points (0,0), (1,1), (2,2) give slope (5 − 3)/(5 − 3) = 1, intercept 0, y
        // variance 2 and r = √(1·2/2) = 1.
        fit.r = std::sqrt(std::fabs(slope * slope * (s.sxx - s.sx * s.sx / n) / yVariance));
        fit.ok = true;
    }
    // All stresses equal: slope, intercept and r stay 0.
    return fit;
}

FitResult LinearFit(int count, const double *x, const double *y)
{
    FitSums sums;
    for (int i = 0; i < count; ++i)
        sums.add(x[i], y[i]);
    return LinearFit(sums);
}

Geometry RampGeometry(double bobRadius)
{
    Geometry g;
    g.B = kRotorRadius / bobRadius;
    // Positive only while the bob radius is below kRotorRadius, since the denominator is the
    // difference of the squared radii.
    g.shearRatePerRpm = kFourPiRotorRadiusSquared / (kRotorRadiusSquared - bobRadius * bobRadius) / 60;
    return g;
}

int rampIndexOf(double rampNo)
{
    if (std::isnan(rampNo))
        return 0;
    // Rounds up, so RAMP_NO 2.3 belongs to ramp 3 and 2.0 to ramp 2.
    return int(std::clamp(std::ceil(rampNo), double(-kRampLimit), double(kRampLimit)));
}

int lastRampOf(double rampNo)
{
    if (std::isnan(rampNo))
        return 0;
    // Rounds down: a final RAMP_NO of 2.3 lets the evaluation reach ramp 2 only.
    return int(std::clamp(std::floor(rampNo), double(-kRampLimit), double(kRampLimit)));
}

bool isFitPoint(const TestResultRow &s)
{
    // Rate and stress must be positive because addFitPoint takes their logarithms.
    return s.typeId == 1 && s.shearRate > 0 && s.shearStress > 0;
}

void addFitPoint(FitSums &sums, const TestResultRow &s)
{
    if (isFitPoint(s))
        sums.add(logBase10(s.shearRate), logBase10(s.shearStress));
}

bool acceptFit(double slope, double intercept)
{
    return slope > 0.002 && slope < 5 && intercept < 32;
}

RampResult EvaluateRamp(int rampNo, const FitSums &sums, const TestResultRow &closing, const Geometry &geometry)
{
    RampResult r;
    r.rampNo = rampNo;
    r.closingTime = closing.resultTime;
    r.temperature = closing.sampleTemp;
    r.pH = closing.pH;

    const FitResult fit = LinearFit(sums);
    r.nPrime = fit.slope;
    r.rSquared = fit.r * fit.r;
    // Time, temperature, pH, n' and R² are filled even for a rejected ramp; the remaining values
    // stay 0.
    r.accepted = fit.ok && acceptFit(fit.slope, fit.intercept);
    if (!r.accepted)
        return r;

    const double n = fit.slope;
    const double B = geometry.B;
    const double b2n = std::pow(B, 2 / n);
    // Power-law over Newtonian shear rate at the bob.
    const double ratio = (B * B - 1) * b2n / (B * B * n * (b2n - 1));
    r.kPrime = std::pow(10.0, fit.intercept);
    r.kv = r.kPrime * std::pow(ratio, -n);
    r.kSlot = r.kv * std::pow((2 * n + 1) / (3 * n), n);
    r.visc40 = 100 * r.kSlot * std::pow(40.0, n - 1);
    r.visc100 = 100 * r.kSlot * std::pow(100.0, n - 1);
    r.visc170 = 100 * r.kSlot * std::pow(170.0, n - 1);
    return r;
}

RampEvaluation EvaluateRamps(const TestInfoRow &info, const std::vector<TestResultRow> &samples)
{
    clearUpperVectorState();
    RampEvaluation evaluation;
    if (samples.empty())
        return evaluation;
    // Ramps above the floor of the last sample's RAMP_NO get no result, even if they have samples.
    evaluation.lastRamp = lastRampOf(samples.back().rampNo);
    const Geometry geometry = RampGeometry(info.bobRadius);

    // One pass: ramp k takes every unread sample whose RAMP_NO is at most k.
    // Ramps that would take nothing are skipped in one jump.
    const size_t count = samples.size();
    size_t i = 0;
    int k = 1;
    std::vector<FlowPoint> points;
    while (i < count) {
        // Jumps over ramps that no sample reaches: RAMP_NO values 1, 1, 3, 3 give ramp 1 and then
        // ramp 3 directly. A RAMP_NO of 0 or below, or NaN, joins ramp 1 because k starts at 1.
        k = std::max(k, rampIndexOf(samples[i].rampNo));
        if (k > evaluation.lastRamp)
            break;
        FitSums sums;
        points.clear();
        // Non-fit samples are consumed too; they only fail to add a point.
        while (i < count && rampIndexOf(samples[i].rampNo) <= k) {
            addFitPoint(sums, samples[i]);
            if (isFitPoint(samples[i]))
                points.push_back(flowPointOf(samples[i]));
            ++i;
        }
        // The ramp is closed by the first sample of the next ramp, or by the test's last sample
        // when none is left.
        const TestResultRow &closing = i < count ? samples[i] : samples.back();
        // A ramp with fewer than 3 fit points yields no result but still consumes its samples.
        if (sums.count >= 3) {
            evaluation.results.append(EvaluateRamp(k, sums, closing, geometry));
            evaluation.results.back().flowModels = FitFlowModels(points);
        }
        ++k;
    }
    return evaluation;
}

} // namespace rheology
