/*
 * Fits the Bingham and Herschel-Bulkley models to one ramp's points, weighting each point by 1 /
 * stress², and attaches 95 % confidence half-widths. FitBingham solves the weighted line in closed
 * form. The Herschel-Bulkley fit runs Levenberg-Marquardt twice, once from a log-log power-law
 * start and once from the Bingham result, and keeps the converged run with the lower relative sum
 * of squares. Its intervals come from the diagonal of the inverse normal matrix at that minimum,
 * found through a unit-scaled Cholesky solve. FitFlowModels fits Bingham first because the
 * Herschel-Bulkley fit takes that result as a start.
 */
#include "flowmodels.h"
#include "vectorstate.h"
#include "statistics.h"
#include <algorithm>
#include <cmath>

namespace rheology {

namespace {

// Student's t quantile for a two-sided 95 % interval, with 2.5 % left in each tail.
constexpr double kConfidenceQuantile = 0.975; // two-sided 95 %
// Cap on outer Levenberg-Marquardt steps per run; a run that reaches it without passing a
// convergence test returns not converged.
constexpr int kMaxIterations = 200;

// Counts distinct shear rates by exact equality and stops as soon as enough are seen, so the cost
// is at most points × enough comparisons. For example, rates 100, 100, 200 with enough 3 give 2,
// and the three-parameter fit is refused as singular.
int distinctRates(const std::vector<FlowPoint> &points, int enough)
{
    std::vector<double> seen;
    for (const FlowPoint &p : points) {
        if (std::find(seen.begin(), seen.end(), p.shearRate) == seen.end()) {
            seen.push_back(p.shearRate);
            if (int(seen.size()) >= enough)
                break;
        }
    }
    return int(seen.size());
}

// Unweighted sum of squared deviations of stress from its mean, the denominator of R². Both
// callers have already refused fewer than kMinFlowPoints points, so the division by the count is
// by at least 4.
double totalSumOfSquares(const std::vector<FlowPoint> &points)
{
    double mean = 0;
    for (const FlowPoint &p : points)
        mean += p.shearStress;
    mean /= double(points.size());
    double sst = 0;
    for (const FlowPoint &p : points)
        sst += (p.shearStress - mean) * (p.shearStress - mean);
    return sst;
}

// R² = 1 - SSR/SST; when every stress is equal (SST is 0) it reports 1 instead of dividing by
// zero.
double rSquaredOf(double ssr, double sst)
{
    return sst > 0 ? 1 - ssr / sst : 1.0;
}

// --- Herschel-Bulkley -----------------------------------------------------

struct HbParams
{
    // Yield stress, kept at or above 0 by every fitting step; k is the consistency and n the flow
    // index, whose default of 1 makes the curve a straight line.
    double tau = 0;
    double k = 0;
    double n = 1;
};

// The weighted Gauss-Newton system at one parameter point: solving a · step = g gives the step
// that lowers the relative sum of squares.
struct Normal
{
    double a[3][3] = {}; // J^T J
    double g[3] = {};    // J^T r
};

// Relative residuals: every point weighs 1 / tau².
double sumOfSquares(const std::vector<FlowPoint> &points, const HbParams &p)
{
    double s = 0;
    for (const FlowPoint &pt : points) {
        // The residual is divided by the measured stress: a point at 10 dyn/cm² missed by 1 and a
        // point at 100 missed by 10 each add 0.01.
        const double r = (pt.shearStress - p.tau - p.k * std::pow(pt.shearRate, p.n)) / pt.shearStress;
        s += r * r;
    }
    return s;
}

// The same residuals in plain stress units, unweighted; it is called only after fitting, for R²
// and the residual standard error.
double absoluteSumOfSquares(const std::vector<FlowPoint> &points, const HbParams &p)
{
    double s = 0;
    for (const FlowPoint &pt : points) {
        const double r = pt.shearStress - p.tau - p.k * std::pow(pt.shearRate, p.n);
        s += r * r;
    }
    return s;
}

// Builds JᵀJ and Jᵀr for the weighted residuals at p. Each row of J holds the model's derivatives
// with respect to tau, k and n, divided by the point's stress just like its residual.
Normal normalEquations(const std::vector<FlowPoint> &points, const HbParams &p)
{
    Normal ne;
    for (const FlowPoint &pt : points) {
        const double scale = 1 / pt.shearStress;
        const double xn = std::pow(pt.shearRate, p.n);
        // d/dtau = 1, d/dk = rate^n, d/dn = k·rate^n·ln(rate), each scaled by 1 / stress.
        const double j[3] = {scale, scale * xn, scale * p.k * xn * std::log(pt.shearRate)};
        const double r = scale * (pt.shearStress - p.tau - p.k * xn);
        for (int i = 0; i < 3; ++i) {
            ne.g[i] += j[i] * r;
            for (int c = 0; c < 3; ++c)
                ne.a[i][c] += j[i] * j[c];
        }
    }
    return ne;
}

// Solves m x = b for the symmetric positive definite m of size n (<= 3) by
// Cholesky; false when m is not numerically positive definite.
bool choleskySolve(int n, double m[3][3], const double b[3], double x[3])
{
    // Factors m = L·Lᵀ, reading only the lower triangle of m. The !(s > 0) test stops with false
    // on a zero, negative or NaN pivot.
    double l[3][3] = {};
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j <= i; ++j) {
            double s = m[i][j];
            for (int k = 0; k < j; ++k)
                s -= l[i][k] * l[j][k];
            if (i == j) {
                if (!(s > 0))
                    return false;
                l[i][i] = std::sqrt(s);
            } else {
                l[i][j] = s / l[j][j];
            }
        }
    }
    double y[3];
    // Forward substitution solves L y = b.
    for (int i = 0; i < n; ++i) {
        double s = b[i];
        for (int k = 0; k < i; ++k)
            s -= l[i][k] * y[k];
        y[i] = s / l[i][i];
    }
    // Back substitution solves Lᵀ x = y from the last unknown upward, reading only entries of x
    // already found below i.
    for (int i = n - 1; i >= 0; --i) {
        double s = y[i];
        for (int k = i + 1; k < n; ++k)
            s -= l[k][i] * x[k];
        x[i] = s / l[i][i];
    }
    return true;
}

// Diagonal of the inverse of the 3x3 normal matrix, computed on its
// unit-diagonal scaling so that a near-singular design is seen as such
// whatever the units. False when singular.
bool inverseDiagonal(const double a[3][3], double diag[3])
{
    // d holds the square roots of the diagonal. A zero diagonal means every derivative for that
    // parameter is 0, so the matrix has no inverse.
    double d[3];
    for (int i = 0; i < 3; ++i) {
        if (!(a[i][i] > 0))
            return false;
        d[i] = std::sqrt(a[i][i]);
    }
    // c = D⁻¹ a D⁻¹ has a unit diagonal, so its conditioning no longer depends on the units of
    // tau, k and n.
    double c[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            c[i][j] = a[i][j] / (d[i] * d[j]);
    // Solves c x = e_col for each unit vector; x[col] is then the diagonal entry of c⁻¹, which is
    // at least 1 for a positive definite c with unit diagonal.
    for (int col = 0; col < 3; ++col) {
        double e[3] = {0, 0, 0};
        e[col] = 1;
        double x[3];
        double m[3][3];
        std::copy(&c[0][0], &c[0][0] + 9, &m[0][0]);
        if (!choleskySolve(3, m, e, x))
            return false;
        if (!(x[col] > 0) || x[col] > 1e14) // condition beyond what double can resolve
            return false;
        // Since a⁻¹ = D⁻¹ c⁻¹ D⁻¹, the scaling is undone by dividing by d[col]². For example, a
        // diagonal of 4 with a c⁻¹ entry of 2 gives 2 / 4 = 0.5.
        diag[col] = x[col] / (d[col] * d[col]);
    }
    return true;
}

// Outcome of one LM run: the last accepted parameters and their relative sum of squares, whether a
// convergence test passed, and how many outer steps it took.
struct LmRun
{
    HbParams params;
    double ssr = 0;
    bool converged = false;
    int iterations = 0;
};

// The parameters the model can be evaluated at: all finite, k > 0 and n within (0, 20). A trial
// step outside these bounds is refused and the damping is raised instead.
bool usable(const HbParams &p)
{
    return std::isfinite(p.tau) && std::isfinite(p.k) && std::isfinite(p.n) && p.k > 0 && p.n > 0 && p.n < 20;
}

// Levenberg-Marquardt with Marquardt's diagonal scaling; tauY is held at
// its bound 0 while the gradient pushes it below.
LmRun levenbergMarquardt(const std::vector<FlowPoint> &points, HbParams start, double ssrFloor)
{
    LmRun run;
    run.params = start;
    // Clamps the start onto the tau >= 0 bound. An unusable start returns at once with converged
    // false and zero iterations.
    run.params.tau = std::max(0.0, run.params.tau);
    if (!usable(run.params))
        return run;
    run.ssr = sumOfSquares(points, run.params);
    // Damping factor: small values make the step nearly Gauss-Newton, large ones a short scaled
    // gradient step.
    double lambda = 1e-3;
    // A step or gradient this small relative to its scale is a minimum.
    auto gradientSmall = [](const Normal &ne, double ssr, bool tauFixed, double tolerance) {
        // |g_i| / sqrt(a_ii · ssr) is the cosine between the residual vector and parameter i's
        // column of J, so the tolerance bounds that angle whatever the units. A tau held at 0 is
        // left out of the test.
        for (int i = tauFixed ? 1 : 0; i < 3; ++i)
            if (std::fabs(ne.g[i]) > tolerance * std::sqrt(ne.a[i][i] * ssr))
                return false;
        return true;
    };
    for (run.iterations = 0; run.iterations < kMaxIterations; ++run.iterations) {
        // When the residuals are already at rounding level, the run stops before the normal matrix
        // of a perfect fit is built.
        if (run.ssr <= ssrFloor) {
            run.converged = true;
            return run;
        }
        const Normal ne = normalEquations(points, run.params);
        // tau sits at its bound and the gradient would push it below 0, so tau is dropped from
        // this step's system and stays at 0.
        const bool tauFixed = run.params.tau <= 0 && ne.g[0] <= 0;
        if (gradientSmall(ne, run.ssr, tauFixed, 1e-10)) {
            run.converged = true;
            return run;
        }
        const int first = tauFixed ? 1 : 0;
        const int size = 3 - first;
        bool improved = false;
        while (!improved) {
            double m[3][3] = {};
            double b[3] = {};
            // Copies the free block of the normal matrix and multiplies its diagonal by 1 +
            // lambda. This is Marquardt's scaling, which keeps the damping in proportion to each
            // parameter's own scale.
            for (int i = 0; i < size; ++i) {
                b[i] = ne.g[first + i];
                for (int j = 0; j < size; ++j)
                    m[i][j] = ne.a[first + i][first + j];
                m[i][i] *= 1 + lambda;
            }
            double step[3] = {};
            if (choleskySolve(size, m, b, step)) {
                HbParams trial = run.params;
                double *fields[3] = {&trial.tau, &trial.k, &trial.n};
                for (int i = 0; i < size; ++i)
                    *fields[first + i] += step[i];
                // A step that crosses tau = 0 is cut back onto the bound, not refused.
                trial.tau = std::max(0.0, trial.tau);
                if (usable(trial)) {
                    const double trialSsr = sumOfSquares(points, trial);
                    if (trialSsr < run.ssr) {
                        // When the gain is below 1e-15 of the sum, the run checks for a minimum
                        // with the looser tolerance 1e-6 before spending more iterations.
                        const bool tiny = run.ssr - trialSsr <= 1e-15 * run.ssr;
                        run.params = trial;
                        run.ssr = trialSsr;
                        // On success the damping drops tenfold but never below 1e-12; for example,
                        // the first 1e-3 becomes 1e-4 after one good step.
                        lambda = std::max(lambda / 10, 1e-12);
                        improved = true;
                        if (tiny
                            && gradientSmall(normalEquations(points, run.params), run.ssr, run.params.tau <= 0, 1e-6)) {
                            run.converged = true;
                            return run;
                        }
                        // improved is now true, so this leaves the inner loop and starts the next
                        // outer iteration.
                        continue;
                    }
                }
            }
            // A failed solve, an unusable trial or no decrease makes the damping ten times
            // stronger, and the step is retried from the same point.
            lambda *= 10;
            if (lambda > 1e16) {
                // No step lowers the sum any more: a minimum when the
                // residuals are (nearly) orthogonal to every free direction.
                run.converged = gradientSmall(ne, run.ssr, tauFixed, 1e-6);
                return run;
            }
        }
    }
    // Outer iterations exhausted: converged stays false, and the caller drops this run unless the
    // other start converges.
    return run;
}

// First start: a least-squares line through (ln rate, ln stress) with tau = 0; the slope gives n
// and exp of the intercept gives k. When every rate is equal (den is 0), n falls back to 1.
HbParams powerLawStart(const std::vector<FlowPoint> &points)
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double m = double(points.size());
    for (const FlowPoint &p : points) {
        const double x = std::log(p.shearRate);
        const double y = std::log(p.shearStress);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    HbParams start;
    const double den = sxx - sx * sx / m;
    start.n = den > 0 ? (sxy - sx * sy / m) / den : 1;
    start.k = std::exp((sy - start.n * sx) / m);
    return start;
}

// Second start, with n = 1. It takes the Bingham line when that fitted with a positive plastic
// viscosity, clamping its yield stress to 0. Otherwise it uses a line through the origin with k =
// Σstress / Σrate; rates 100 and 200 with stresses 30 and 50 give k = 80 / 300 ≈ 0.267.
HbParams binghamStart(const std::vector<FlowPoint> &points, const BinghamFit &bingham)
{
    HbParams start;
    start.n = 1;
    if (bingham.fitted() && bingham.plasticViscosity.value > 0) {
        start.tau = std::max(0.0, bingham.yieldStress.value);
        start.k = bingham.plasticViscosity.value;
        return start;
    }
    double sx = 0, sy = 0;
    for (const FlowPoint &p : points) {
        sx += p.shearRate;
        sy += p.shearStress;
    }
    start.k = sy / sx;
    return start;
}

} // namespace

// The return after the switch also covers a value outside the enumerators.
const char *flowFitStatusText(FlowFitStatus status)
{
    switch (status) {
    case FlowFitStatus::TooFewPoints:
        return "fewer than 4 points";
    case FlowFitStatus::Singular:
        return "no unique fit";
    case FlowFitStatus::NotConverged:
        return "did not converge";
    case FlowFitStatus::Fitted:
        return "";
    }
    return "";
}

// Weighted straight-line fit. The point-count and distinct-rate checks come before any division by
// sxx.
BinghamFit FitBingham(const std::vector<FlowPoint> &points)
{
    BinghamFit fit;
    fit.points = int(points.size());
    if (fit.points < kMinFlowPoints) {
        fit.status = FlowFitStatus::TooFewPoints;
        return fit;
    }
    if (distinctRates(points, 2) < 2) {
        fit.status = FlowFitStatus::Singular;
        return fit;
    }
    // Weighted by 1 / tau², as the Herschel-Bulkley fit.
    const double m = fit.points;
    // Weighted means of rate and stress, with weights 1 / stress².
    double sumW = 0, meanX = 0, meanY = 0;
    for (const FlowPoint &p : points) {
        const double w = 1 / (p.shearStress * p.shearStress);
        sumW += w;
        meanX += w * p.shearRate;
        meanY += w * p.shearStress;
    }
    meanX /= sumW;
    meanY /= sumW;
    double sxx = 0, sxy = 0;
    for (const FlowPoint &p : points) {
        const double w = 1 / (p.shearStress * p.shearStress);
        sxx += w * (p.shearRate - meanX) * (p.shearRate - meanX);
        sxy += w * (p.shearRate - meanX) * (p.shearStress - meanY);
    }
    // Two distinct rates keep sxx above 0, so the slope is defined.
    const double slope = sxy / sxx;
    const double intercept = meanY - slope * meanX;
    // ssr, in plain stress units, feeds R² and the standard error; weightedSsr feeds the
    // intervals, which belong to the weighted fit.
    double weightedSsr = 0, ssr = 0;
    for (const FlowPoint &p : points) {
        const double r = p.shearStress - intercept - slope * p.shearRate;
        ssr += r * r;
        weightedSsr += r * r / (p.shearStress * p.shearStress);
    }
    // Two parameters leave points - 2 degrees of freedom, at least 2 given kMinFlowPoints.
    const double df = m - 2;
    const double s = std::sqrt(weightedSsr / df);
    const double t = studentTQuantile(kConfidenceQuantile, df);
    fit.status = FlowFitStatus::Fitted;
    // Weighted-regression errors: the intercept's variance is s²(1/Σw + x̄²/Sxx) and the slope's
    // is s²/Sxx, each widened by t.
    fit.yieldStress = {intercept, t * s * std::sqrt(1 / sumW + meanX * meanX / sxx)};
    fit.plasticViscosity = {slope, t * s / std::sqrt(sxx)};
    fit.rSquared = rSquaredOf(ssr, totalSumOfSquares(points));
    fit.residualStdError = std::sqrt(ssr / df);
    return fit;
}

namespace {

// Refuses fewer than kMinFlowPoints points and fewer than three distinct rates, the least that can
// determine tau, k and n.
HerschelBulkleyFit fitHerschelBulkley(const std::vector<FlowPoint> &points, const BinghamFit &bingham)
{
    HerschelBulkleyFit fit;
    fit.points = int(points.size());
    if (fit.points < kMinFlowPoints) {
        fit.status = FlowFitStatus::TooFewPoints;
        return fit;
    }
    if (distinctRates(points, 3) < 3) {
        fit.status = FlowFitStatus::Singular;
        return fit;
    }
    // Relative residuals at rounding level: the data lie on the curve.
    const double ssrFloor = fit.points * 1e-28;

    // best starts out unconverged, so the first converged run is always taken; the iterations of
    // both runs are added together.
    LmRun best;
    for (const HbParams &start : {powerLawStart(points), binghamStart(points, bingham)}) {
        const LmRun run = levenbergMarquardt(points, start, ssrFloor);
        fit.iterations += run.iterations;
        if (run.converged && (!best.converged || run.ssr < best.ssr))
            best = run;
    }
    if (!best.converged) {
        fit.status = FlowFitStatus::NotConverged;
        return fit;
    }
    // The normal matrix at the minimum covers all three parameters, even when tau ended on its
    // bound. A singular or ill-conditioned matrix means the data cannot separate the parameters.
    const Normal ne = normalEquations(points, best.params);
    double inverse[3];
    if (!inverseDiagonal(ne.a, inverse)) {
        fit.status = FlowFitStatus::Singular;
        return fit;
    }
    // best.ssr is the relative sum, so this variance is on the same weighted scale as ne.a.
    // Parameter i's variance is variance · (JᵀJ)⁻¹_ii, widened by t with points - 3 degrees of
    // freedom.
    const double df = fit.points - 3;
    const double variance = best.ssr / df;
    const double t = studentTQuantile(kConfidenceQuantile, df);
    fit.status = FlowFitStatus::Fitted;
    fit.yieldStress = {best.params.tau, t * std::sqrt(variance * inverse[0])};
    fit.consistency = {best.params.k, t * std::sqrt(variance * inverse[1])};
    fit.flowIndex = {best.params.n, t * std::sqrt(variance * inverse[2])};
    // R² and the standard error are recomputed from unweighted residuals, in dyn/cm².
    const double ssr = absoluteSumOfSquares(points, best.params);
    fit.rSquared = rSquaredOf(ssr, totalSumOfSquares(points));
    fit.residualStdError = std::sqrt(ssr / df);
    return fit;
}

} // namespace

// The Bingham fit here only seeds the Herschel-Bulkley start and is then discarded.
HerschelBulkleyFit FitHerschelBulkley(const std::vector<FlowPoint> &points)
{
    return fitHerschelBulkley(points, FitBingham(points));
}

FlowModels FitFlowModels(const std::vector<FlowPoint> &points)
{
    clearUpperVectorState();
    FlowModels models;
    models.bingham = FitBingham(points);
    models.herschelBulkley = fitHerschelBulkley(points, models.bingham);
    return models;
}

} // namespace rheology
