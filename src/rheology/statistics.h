#pragma once

// Distribution functions for the confidence intervals of the flow-model fits.
namespace rheology {

// I_x(a, b), the regularized incomplete beta function, for a, b > 0 and
// 0 <= x <= 1. Accurate to about 1e-14 relative.
double regularizedIncompleteBeta(double a, double b, double x);

// P(T <= t) for Student's t with df > 0 degrees of freedom.
double studentTDistribution(double t, double df);

// The p-quantile of Student's t with df > 0 degrees of freedom (0 < p < 1),
// e.g. studentTQuantile(0.975, 3) = 3.18245. NaN outside that domain.
double studentTQuantile(double p, double df);

} // namespace rheology
