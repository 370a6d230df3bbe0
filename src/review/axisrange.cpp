/*
 * Lays out readable value axes. candidateSteps lists round step sizes in ascending order, from a
 * tenth of the finest useful step up to the first step that spans the whole range. axisRange takes
 * the first of them that covers min to max in no more than maxSegments whole steps. chart3DRanges
 * collects each axis's finite extent from the chart's points and widens it to the chart's minimum
 * span. It uses minute steps on the axis that holds time, and decimal steps elsewhere.
 */
#include "axisrange.h"
#include "charttypes.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace review {

namespace {

// Dividing a bound by its step lands a hair off a whole number (0.3 / 0.1);
// that must not cost a whole extra step.
constexpr double kWhole = 1e-9;

// from must be positive for the logarithm. Example: from 0.1217, to 7.3 starts at e = -1 and skips
// 0.1. It pushes 0.2, 0.25, 0.5, 1, 2, 2.5 and 5, then 10, which passes `to`, so the list ends
// there.
void appendDecimalSteps(std::vector<double> &steps, double from, double to, double unit = 1)
{
    static const double mantissas[] = {1, 2, 2.5, 5};
    for (int e = int(std::floor(std::log10(from / unit)));; ++e) {
        for (double m : mantissas) {
            const double step = unit * m * std::pow(10.0, e);
            if (step >= from)
                steps.push_back(step);
            if (step > to)
                return;
        }
    }
}

// Every candidate step from about `from` until one spans `to` alone.
std::vector<double> candidateSteps(double from, double to, AxisSteps kind)
{
    std::vector<double> steps;
    if (kind == AxisSteps::Decimal) {
        appendDecimalSteps(steps, from, to);
        return steps;
    }
    // Minutes: decimal fractions of a minute, then the clock's own steps,
    // then whole days.
    if (from < 1)
        appendDecimalSteps(steps, from, std::min(to, 0.5));
    // Removes any step of a minute or more that the decimal part pushed, since the whole-minute
    // steps come from the clock list below.
    steps.erase(std::remove_if(steps.begin(), steps.end(), [](double s) { return s >= 1; }), steps.end());
    static const double minutes[] = {1, 2, 5, 10, 15, 30, 60, 120, 180, 240, 360, 720, 1440};
    for (double m : minutes) {
        if (m >= from)
            steps.push_back(m);
        // Stops after the first clock step that spans the whole range. The list runs on into days
        // only when even 1440 minutes does not.
        if (m > to)
            return steps;
    }
    // Days in 1, 2, 2.5 and 5 times powers of ten, starting at no less than two days, because one
    // day is already in the clock list.
    appendDecimalSteps(steps, std::max(from, 2 * 1440.0), to, 1440);
    return steps;
}

int decimalsOf(double step)
{
    for (int d = 0; d < 15; ++d) {
        const double scaled = step * std::pow(10.0, d);
        if (std::abs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled))
            return d;
    }
    return 15;
}

// An extent that ignores NaN and infinite values; it is empty (low above high) until a finite
// value arrives.
struct Extent
{
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    void add(double v)
    {
        if (!std::isfinite(v))
            return;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    // At least `span` wide around its middle; data that never goes below
    // zero keeps the axis from zero up. An empty extent stays empty.
    void widenTo(double span)
    {
        // Leaves the extent alone for a zero or NaN span, for an empty extent, or when it is
        // already wide enough.
        if (!(span > 0) || !(low <= high) || high - low >= span)
            return;
        const double mid = (low + high) / 2;
        const bool nonNegative = low >= 0;
        low = mid - span / 2;
        high = mid + span / 2;
        // Example: data 1 to 3 with span 10 first becomes -3 to 7, then 0 to 10, because no value
        // was negative.
        if (nonNegative && low < 0) {
            low = 0;
            high = span;
        }
    }
};

} // namespace

QStringList AxisRange::labels() const
{
    QStringList texts;
    texts.reserve(segments + 1);
    // Each label is low + i·step, giving segments + 1 of them. Printed with the step's decimals,
    // no two read the same.
    for (int i = 0; i <= segments; ++i)
        texts << QString::number(low + i * step, 'f', decimals);
    return texts;
}

QString AxisRange::labelFormat() const
{
    // Example: 2 decimals give "%.2f".
    return QStringLiteral("%.%1f").arg(decimals);
}

AxisRange axisRange(double min, double max, int maxSegments, AxisSteps kind)
{
    // Returns the default of 0 to 1 in 0.2 steps.
    if (!std::isfinite(min) || !std::isfinite(max) || min > max)
        return {};
    // Fewer than two segments are never allowed.
    maxSegments = std::max(maxSegments, 2);
    const double magnitude = std::max(std::abs(min), std::abs(max));
    // Example: min = max = 50 needs a span of 0.5 and becomes 49.75 to 50.25. At zero the span is
    // 1, so -0.5 to 0.5 is shifted up to 0 to 1.
    const double minimumSpan = magnitude > 0 ? magnitude / 100 : 1;
    if (max - min < minimumSpan) {
        const bool nonNegative = min >= 0;
        const double mid = (min + max) / 2;
        min = mid - minimumSpan / 2;
        max = mid + minimumSpan / 2;
        if (nonNegative && min < 0) {
            // Shifts the range up by -min, keeping its width and starting it at zero.
            max -= min;
            min = 0;
        }
    }

    AxisRange range;
    // Example: 0 to 7.3 with 6 segments tries 0.2 (37 segments), 0.25, 0.5 and 1 (8). It settles
    // on 2, giving 0 to 8 in 4 segments with 0 decimals.
    for (double step : candidateSteps((max - min) / maxSegments / 10, max - min, kind)) {
        const double first = std::floor(min / step + kWhole);
        const double last = std::ceil(max / step - kWhole);
        // When both bounds fall on one whole step, this still gives one segment rather than zero.
        const int segments = int(std::max(1.0, last - first));
        if (segments > maxSegments)
            continue;
        range.step = step;
        range.segments = segments;
        range.low = first * step;
        range.high = (first + segments) * step;
        range.decimals = decimalsOf(step);
        return range;
    }
    // Only if no candidate fits does the default 0 to 1 range come back.
    return range;
}

Chart3DRanges chart3DRanges(const Chart3D &chart)
{
    Extent x;
    Extent y;
    Extent z;
    for (const Point3D &p : chart.points) {
        x.add(p.x);
        y.add(p.y);
        z.add(p.z);
    }
    x.widenTo(chart.xMinimumSpan);
    y.widenTo(chart.yMinimumSpan);
    z.widenTo(chart.zMinimumSpan);
    // Time sits on x for ViscRateTime and on z for ViscTempTime3D, so only that axis gets minute
    // steps. Viscosity on y always uses decimal steps and the default segment limit.
    const AxisSteps xSteps = chart.type == ViscRateTime ? AxisSteps::Minutes : AxisSteps::Decimal;
    const AxisSteps zSteps = chart.type == ViscTempTime3D ? AxisSteps::Minutes : AxisSteps::Decimal;
    return {axisRange(x.low, x.high, kMaxAxisSegments, xSteps), axisRange(y.low, y.high),
            axisRange(z.low, z.high, kMaxAxisSegments, zSteps)};
}

// Three fixed sizes, switching at 300 and 3000 drawn points.
float chart3DItemSize(qsizetype drawnPoints)
{
    if (drawnPoints <= 300)
        return 0.08f;
    if (drawnPoints <= 3000)
        return 0.05f;
    return 0.03f;
}

} // namespace review
