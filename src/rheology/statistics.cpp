#include "statistics.h"
#include <cmath>
#include <limits>

namespace rheology {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Continued fraction of I_x(a, b) (modified Lentz); converges fast for
// x < (a + 1) / (a + b + 2).
double betaContinuedFraction(double a, double b, double x)
{
    constexpr double tiny = 1e-300;
    constexpr double eps = 1e-16;
    double c = 1;
    double d = 1 - (a + b) * x / (a + 1);
    if (std::fabs(d) < tiny)
        d = tiny;
    d = 1 / d;
    double h = d;
    for (int m = 1; m <= 10000; ++m) {
        const double m2 = 2.0 * m;
        double aa = m * (b - m) * x / ((a + m2 - 1) * (a + m2));
        d = 1 + aa * d;
        if (std::fabs(d) < tiny)
            d = tiny;
        c = 1 + aa / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        d = 1 / d;
        h *= d * c;
        aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1));
        d = 1 + aa * d;
        if (std::fabs(d) < tiny)
            d = tiny;
        c = 1 + aa / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        d = 1 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1) < eps)
            break;
    }
    return h;
}

// ln Gamma(a + b) - ln Gamma(a) for the larger a. Subtracting two large
// lgamma values loses their digits (df of 1e9 would be off by 1e-7), so
// large arguments take the difference of Stirling's series term by term.
double logGammaRatio(double a, double b)
{
    if (a < 20)
        return std::lgamma(a + b) - std::lgamma(a);
    const double c = a + b;
    auto series = [](double z) {
        const double z2 = z * z;
        return (1.0 / 12 - (1.0 / 360 - (1.0 / 1260 - 1.0 / (1680 * z2)) / z2) / z2) / z;
    };
    return (a - 0.5) * std::log1p(b / a) + b * std::log(c) - b + series(c) - series(a);
}

// I_x(a, b) with both x and y = 1 - x given, so that x close to 1 keeps its
// digits (the t distribution's tails pass y directly).
double incompleteBeta(double a, double b, double x, double y)
{
    if (x <= 0)
        return 0;
    if (y <= 0)
        return 1;
    // Logs from whichever of x and y keeps its digits.
    const double logX = x > 0.5 ? std::log1p(-y) : std::log(x);
    const double logY = y > 0.5 ? std::log1p(-x) : std::log(y);
    const double logBeta = a > b ? std::lgamma(b) - logGammaRatio(a, b) : std::lgamma(a) - logGammaRatio(b, a);
    const double logFront = a * logX + b * logY - logBeta;
    const double front = std::exp(logFront);
    if (x < (a + 1) / (a + b + 2))
        return front * betaContinuedFraction(a, b, x) / a;
    return 1 - front * betaContinuedFraction(b, a, y) / b;
}

// P(T > t) for t >= 0.
double upperTail(double t, double df)
{
    const double t2 = t * t;
    return 0.5 * incompleteBeta(df / 2, 0.5, df / (df + t2), t2 / (df + t2));
}

double studentTDensity(double t, double df)
{
    const double logNorm = std::lgamma((df + 1) / 2) - std::lgamma(df / 2) - 0.5 * std::log(df * M_PI);
    return std::exp(logNorm - (df + 1) / 2 * std::log1p(t * t / df));
}

} // namespace

double regularizedIncompleteBeta(double a, double b, double x)
{
    if (!(a > 0) || !(b > 0) || !(x >= 0) || !(x <= 1))
        return kNaN;
    return incompleteBeta(a, b, x, 1 - x);
}

double studentTDistribution(double t, double df)
{
    if (!(df > 0) || std::isnan(t))
        return kNaN;
    const double tail = upperTail(std::fabs(t), df);
    return t >= 0 ? 1 - tail : tail;
}

double studentTQuantile(double p, double df)
{
    if (!(p > 0) || !(p < 1) || !(df > 0))
        return kNaN;
    if (p == 0.5)
        return 0;
    // Solve P(T > t) = q for t > 0 on the upper half; symmetry gives the rest.
    const double q = p > 0.5 ? 1 - p : p;
    double lo = 0;
    double hi = 1;
    while (upperTail(hi, df) > q && hi < 1e300)
        hi *= 2;
    // Newton steps on the tail, falling back to bisection whenever a step
    // leaves the bracket.
    double t = (lo + hi) / 2;
    for (int i = 0; i < 400; ++i) {
        const double f = upperTail(t, df) - q; // decreasing in t
        if (f > 0)
            lo = t;
        else
            hi = t;
        const double density = studentTDensity(t, df);
        double next = density > 0 ? t + f / density : (lo + hi) / 2;
        if (!(next > lo && next < hi))
            next = (lo + hi) / 2;
        if (std::fabs(next - t) <= 1e-15 * t || hi - lo <= 1e-15 * hi) {
            t = next;
            break;
        }
        t = next;
    }
    return p > 0.5 ? t : -t;
}

} // namespace rheology
