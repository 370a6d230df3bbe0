#pragma once
#include <vector>

// Yield-stress flow models of one shear ramp, fitted in linear stress
// against shear rate (shear rate in 1/s, stresses in dyn/cm²):
//   Bingham plastic    tau = tauY + muP * rate           (linear least squares)
//   Herschel-Bulkley   tau = tauY + K * rate^n, tauY >= 0 (Levenberg-Marquardt)
// Both weigh each point by 1 / tau² (relative errors, as the power law's
// log-log fit does): a rheometer's stress error grows with the stress, and
// unweighted intervals then miss the truth far more or less often than 5 %.
// Every parameter comes with the half-width of its 95 % confidence interval
// from the weighted fit's covariance and Student's t with (points -
// parameters) degrees of freedom. R² and the residual standard error
// describe the fitted curve in plain stress units.
namespace rheology {

struct FlowPoint
{
    double shearRate = 0;   // 1/s
    double shearStress = 0; // dyn/cm²

    friend bool operator==(const FlowPoint &, const FlowPoint &) = default;
};

enum class FlowFitStatus {
    TooFewPoints, // fewer than kMinFlowPoints points
    Singular,     // the points cannot fix every parameter (e.g. one shear rate only)
    NotConverged, // the iteration found no minimum
    Fitted,
};

constexpr int kMinFlowPoints = 4;

struct FlowEstimate
{
    double value = 0;
    double ci95 = 0; // half-width of the 95 % confidence interval

    friend bool operator==(const FlowEstimate &, const FlowEstimate &) = default;
};

struct BinghamFit
{
    FlowFitStatus status = FlowFitStatus::TooFewPoints;
    int points = 0;
    FlowEstimate yieldStress;      // dyn/cm²
    FlowEstimate plasticViscosity; // dyn·s/cm² (poise)
    double rSquared = 0;
    double residualStdError = 0; // dyn/cm²
    bool fitted() const { return status == FlowFitStatus::Fitted; }

    friend bool operator==(const BinghamFit &, const BinghamFit &) = default;
};

struct HerschelBulkleyFit
{
    FlowFitStatus status = FlowFitStatus::TooFewPoints;
    int points = 0;
    FlowEstimate yieldStress; // dyn/cm²
    FlowEstimate consistency; // K, dyn·s^n/cm²
    FlowEstimate flowIndex;   // n
    double rSquared = 0;
    double residualStdError = 0; // dyn/cm²
    int iterations = 0;
    bool fitted() const { return status == FlowFitStatus::Fitted; }

    friend bool operator==(const HerschelBulkleyFit &, const HerschelBulkleyFit &) = default;
};

struct FlowModels
{
    BinghamFit bingham;
    HerschelBulkleyFit herschelBulkley;

    friend bool operator==(const FlowModels &, const FlowModels &) = default;
};

BinghamFit FitBingham(const std::vector<FlowPoint> &points);
// Started from the power law (log-log fit, tauY = 0) and from the Bingham
// fit (n = 1); the better of the converged runs is kept.
HerschelBulkleyFit FitHerschelBulkley(const std::vector<FlowPoint> &points);
FlowModels FitFlowModels(const std::vector<FlowPoint> &points);

// "fewer than 4 points", "no unique fit", "did not converge"; empty when fitted.
const char *flowFitStatusText(FlowFitStatus status);

} // namespace rheology
