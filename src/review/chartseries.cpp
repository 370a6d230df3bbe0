/*
 * Builds chart content from a test's samples. The layout functions set titles, axis labels,
 * minimum spans and empty subsets for each chart type. buildChart2D picks one of three paths. Flow
 * curves get per-ramp markers and fitted lines, single curves get points sorted by x, and the
 * viscosity, temperature and pH time chart gets three subsets on three y axes. Time charts get
 * line breaks at run gaps, and buildChart3D fills the point cloud for the 3D types.
 */
#include "chartseries.h"
#include "rheology/axisspans.h"
#include "rheology/rampanalysis.h"
#include "rheology/vectorstate.h"
#include "sequences/unitsystem.h"
#include <QMap>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace sequences;
using namespace store;

namespace review {

namespace {

double stressSpan(int unitSystem)
{
    // The EI unit system takes the lb stress span; every other system takes the dyn span.
    return unitSystem == UnitSystem::EI ? axisspan::kShearStressLb : axisspan::kShearStressDyn;
}

double temperatureSpan(int unitSystem)
{
    // Only SI takes the Celsius span; every other system takes the Fahrenheit one.
    return unitSystem == UnitSystem::SI ? axisspan::kTemperatureC : axisspan::kTemperatureF;
}

bool included(const TestResultRow &s, DataFilter filter)
{
    // Any filter other than All drops the samples that isRampSample picks out.
    return filter == DataFilter::All || !isRampSample(s);
}

QPointF pointOf(int type, const TestResultRow &s, int unitSystem)
{
    // StressTime keeps seconds on x, ViscTime converts seconds to minutes, and an unknown type
    // gives the point (0, 0).
    switch (type) {
    case StressRate:
        return {s.shearRate, displayedStress(s.shearStress, unitSystem)};
    case ViscTemp:
        return {displayedTemperature(s.sampleTemp, unitSystem), chartViscosity(s)};
    case ViscRate:
        return {s.shearRate, chartViscosity(s)};
    case StressTime:
        return {s.resultTime, displayedStress(s.shearStress, unitSystem)};
    case ViscTime:
        return {s.resultTime / 60, chartViscosity(s)};
    default:
        return {};
    }
}

} // namespace

// ViscTempTime returns early with its three subsets. Every other known type falls through to a
// single empty subset, and an unknown type takes the ViscTempTime layout, including its type.
Chart2D chart2DLayout(int type, int unitSystem)
{
    Chart2D c;
    c.type = type;
    switch (type) {
    case ViscTempTime:
        c.title = QStringLiteral("Viscosity & Temperature Vs. Time");
        c.xLabel = QStringLiteral("Time (Min)");
        c.yLabels = {QStringLiteral("Viscosity (cP)"), QStringLiteral("Temperature (°F)"), QStringLiteral("pH")};
        c.xMinimumSpan = axisspan::kTimeMinutes;
        c.yMinimumSpans = {axisspan::kViscosityCP, axisspan::kTemperatureF, axisspan::kPH};
        // Each subset is {label, points, y axis}: viscosity on axis 0, temperature on 1 and pH on
        // 2.
        c.subsets = {{QStringLiteral("Viscosity"), {}, 0},
                     {QStringLiteral("Sample Temp."), {}, 1},
                     {QStringLiteral("pH"), {}, 2}};
        return c;
    case StressRate:
        c.title = QStringLiteral("Shear Stress Vs. Shear Rate");
        c.xLabel = QStringLiteral("Shear Rate (1/S)");
        c.yLabels = {stressAxisLabel(unitSystem)};
        c.xMinimumSpan = axisspan::kShearRate;
        c.yMinimumSpans = {stressSpan(unitSystem)};
        break;
    case ViscTemp:
        c.title = QStringLiteral("Viscosity Vs. Temperature");
        c.xLabel = temperatureAxisLabel(unitSystem);
        c.yLabels = {QStringLiteral("Viscosity (Cp)")};
        c.xMinimumSpan = temperatureSpan(unitSystem);
        c.yMinimumSpans = {axisspan::kViscosityCP};
        break;
    case ViscRate:
        c.title = QStringLiteral("Viscosity Vs. Shear Rate");
        c.xLabel = QStringLiteral("Shear Rate (1/S)");
        c.yLabels = {QStringLiteral("Viscosity (Cp)")};
        c.xMinimumSpan = axisspan::kShearRate;
        c.yMinimumSpans = {axisspan::kViscosityCP};
        break;
    case StressTime:
        c.title = QStringLiteral("Shear Stress vs. Time");
        c.xLabel = QStringLiteral("Time (S)");
        c.yLabels = {stressAxisLabel(unitSystem)};
        c.xMinimumSpan = axisspan::kTimeSeconds;
        c.yMinimumSpans = {stressSpan(unitSystem)};
        break;
    case ViscTime:
        c.title = QStringLiteral("Viscosity vs. Time");
        c.xLabel = QStringLiteral("Time (Min)");
        c.yLabels = {QStringLiteral("cP ")};
        c.xMinimumSpan = axisspan::kTimeMinutes;
        c.yMinimumSpans = {axisspan::kViscosityCP};
        break;
    default:
        return chart2DLayout(ViscTempTime, unitSystem);
    }
    // One default subset: a line on the first y axis.
    c.subsets = {Subset2D{}};
    return c;
}

Chart3D chart3DLayout(int type)
{
    Chart3D c;
    c.type = type;
    c.yLabel = QStringLiteral("Viscosity (cP)");
    c.yMinimumSpan = axisspan::kViscosityCP;
    switch (type) {
    case ViscRateTemp:
        c.title = QStringLiteral("Viscosity vs. Shear Rate & Sample Temperature");
        c.xLabel = QStringLiteral("Sample Temp (°F)");
        c.zLabel = QStringLiteral("Shear Rate (1/S)");
        c.xMinimumSpan = axisspan::kTemperatureF;
        c.zMinimumSpan = axisspan::kShearRate;
        break;
    case ViscTempTime3D:
        c.title = QStringLiteral("Viscosity vs. Time & Sample Temperature");
        c.xLabel = QStringLiteral("Sample Temp (°F)");
        c.zLabel = QStringLiteral("Time (Min)");
        c.xMinimumSpan = axisspan::kTemperatureF;
        c.zMinimumSpan = axisspan::kTimeMinutes;
        break;
    default:
        c.type = ViscRateTime;
        c.title = QStringLiteral("Viscosity vs. Shear Rate & Time");
        c.xLabel = QStringLiteral("Time (Min)");
        c.zLabel = QStringLiteral("Shear Rate (1/S)");
        c.xMinimumSpan = axisspan::kTimeMinutes;
        c.zMinimumSpan = axisspan::kShearRate;
        break;
    }
    return c;
}

Chart2D initialChart2D(int unitSystem)
{
    return chart2DLayout(ViscTempTime, unitSystem);
}

Chart3D initialChart3D()
{
    // Titles and labels only, for before any test is read. Type and minimum spans keep their
    // defaults, so the axes follow the data.
    Chart3D c;
    c.title = QStringLiteral("Viscosity Vs. Shear Rate & Sample Temp");
    c.xLabel = QStringLiteral("Time (Min)");
    c.yLabel = QStringLiteral("Shear Rate (1/S)");
    c.zLabel = QStringLiteral("Viscosity (cP)");
    return c;
}

QVector<QPointF> curve2D(int type, const std::vector<TestResultRow> &samples, int unitSystem)
{
    QVector<QPointF> points;
    points.reserve(qsizetype(samples.size()));
    // Takes one point per sample with no filter applied.
    for (const TestResultRow &s : samples)
        points.append(pointOf(type, s, unitSystem));
    // Curves run left to right; equal x keep their stored order.
    std::stable_sort(points.begin(), points.end(), [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
    return points;
}

bool isTimeChart(int type)
{
    return type == ViscTempTime || type == StressTime || type == ViscTime;
}

// Adds no breaks when there are no gaps or the chart's x axis is not time. Example: a gap from 600
// s to 660 s has its middle at 10.5 min. Points at 10 and 11 min count 0 and 1 middles passed, so
// the 11-minute point starts a new piece.
QVector<qsizetype> gapBreaks(int type, const QVector<QPointF> &points, const QList<RunGap> &gaps)
{
    QVector<qsizetype> breaks;
    if (gaps.isEmpty() || !isTimeChart(type))
        return breaks;
    // Gap bounds are in seconds, and StressTime is the only time chart plotted in seconds.
    const double xPerSecond = type == StressTime ? 1.0 : 1.0 / 60;
    // No sample lies inside a gap, so a point is past every gap whose middle
    // it has passed; the middle keeps clear of rounding in minutes.
    std::vector<double> middles;
    for (const RunGap &g : gaps)
        middles.push_back((g.from + g.to) / 2 * xPerSecond);
    std::sort(middles.begin(), middles.end());
    qsizetype passed = 0;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const auto n = std::upper_bound(middles.begin(), middles.end(), points.at(i).x()) - middles.begin();
        // The first point never starts a piece, even when gaps lie before it.
        if (i > 0 && n != passed)
            breaks.append(i);
        passed = n;
    }
    return breaks;
}

bool isFlowCurve(int type)
{
    return type == StressRate || type == ViscRate;
}

// Called only for single-curve types. A ViscTempTime type, including an unknown one mapped to it,
// returns the bare layout without points.
Chart2D curveChart2D(int type, const std::vector<TestResultRow> &samples, int unitSystem, const QString &testName,
                     const QList<RunGap> &gaps)
{
    Chart2D c = chart2DLayout(type, unitSystem);
    c.subtitle = testName;
    if (c.type == ViscTempTime)
        return c;
    c.subsets[0].label = testName;
    c.subsets[0].points = curve2D(c.type, samples, unitSystem);
    // Breaks index the x-sorted points, since they are taken after curve2D sorts.
    c.subsets[0].breaks = gapBreaks(c.type, c.subsets[0].points, gaps);
    return c;
}

// Lays out, in order, the markers of each kept ramp followed by its fit line, and then one faint
// subset holding every other sample.
Chart2D flowCurveChart2D(int type, const std::vector<TestResultRow> &samples, int unitSystem, const QString &testName)
{
    rheology::clearUpperVectorState();
    Chart2D c = chart2DLayout(type, unitSystem);
    c.subtitle = testName;
    c.subsets.clear();
    c.byRamp = true;

    // The samples each ramp is fitted from, grouped as the ramp evaluation
    // groups them: ramp k takes every unread sample whose RAMP_NO is at most k.
    struct Ramp
    {
        QVector<std::size_t> fitPoints;
        rheology::FitSums sums;
        double closingTime = 0;
    };
    QMap<int, Ramp> ramps;
    std::vector<bool> inRamp(samples.size(), false);
    if (!samples.empty()) {
        // Grouping stops at the ramp index that lastRampOf gives for the final sample's RAMP_NO.
        const int lastRamp = rheology::lastRampOf(samples.back().rampNo);
        std::size_t i = 0;
        int k = 1;
        while (i < samples.size()) {
            // k never goes down. Example: ramp indices 1, 1, 3, 3, 2, 4 give ramp 1 the first two
            // samples, ramp 3 the next three (2 is at most 3) and ramp 4 the last.
            k = std::max(k, rheology::rampIndexOf(samples[i].rampNo));
            if (k > lastRamp)
                break;
            Ramp ramp;
            // k is at least the current sample's index, so each pass takes at least one sample and
            // the loop always advances.
            while (i < samples.size() && rheology::rampIndexOf(samples[i].rampNo) <= k) {
                if (rheology::isFitPoint(samples[i])) {
                    ramp.fitPoints.append(i);
                    rheology::addFitPoint(ramp.sums, samples[i]);
                }
                ++i;
            }
            // A ramp closes at the time of the first sample after it, or of the last sample when
            // it runs to the end.
            ramp.closingTime = (i < samples.size() ? samples[i] : samples.back()).resultTime;
            // A ramp with fewer than three fit points is dropped. Its samples are then drawn among
            // the faint others.
            if (ramp.sums.count >= 3) {
                for (std::size_t p : ramp.fitPoints)
                    inRamp[p] = true;
                ramps.insert(k, ramp);
            }
            // The next pass starts at no less than the next ramp index.
            ++k;
        }
    }

    // QMap iterates in ascending ramp number, so the subsets come out in ramp order.
    for (auto it = ramps.cbegin(); it != ramps.cend(); ++it) {
        const Ramp &ramp = it.value();
        Subset2D markers;
        markers.style = Subset2D::Style::Markers;
        markers.ramp = it.key();
        // Example: ramp 2 closing at 630 s is labelled "Ramp 2 (10.5 min)".
        markers.label = QStringLiteral("Ramp %1 (%2 min)").arg(it.key()).arg(ramp.closingTime / 60, 0, 'f', 1);
        // The fit line spans only the shear rates of this ramp's fit points.
        double lowRate = std::numeric_limits<double>::max();
        double highRate = 0;
        for (std::size_t p : ramp.fitPoints) {
            markers.points.append(pointOf(type, samples[p], unitSystem));
            lowRate = std::min(lowRate, samples[p].shearRate);
            highRate = std::max(highRate, samples[p].shearRate);
        }
        c.subsets.append(markers);

        const rheology::FitResult fit = rheology::LinearFit(ramp.sums);
        // A failed or rejected fit keeps the ramp's markers but adds no line.
        if (!fit.ok || !rheology::acceptFit(fit.slope, fit.intercept))
            continue;
        // stress = 10^intercept · rate^n' (dyn/cm²); viscosity = 100 · stress / rate (cP).
        Subset2D line;
        line.style = Subset2D::Style::FitLine;
        line.ramp = it.key();
        line.label = QStringLiteral("Ramp %1 fit, n' %2").arg(it.key()).arg(fit.slope, 0, 'f', 3);
        constexpr int kFitPoints = 24;
        for (int j = 0; j <= kFitPoints; ++j) {
            // Rates are spaced evenly on a log scale, 25 of them. Example: 10 to 1000 puts point
            // 12 at 100.
            const double rate = lowRate * std::pow(highRate / lowRate, double(j) / kFitPoints);
            const double stress = std::pow(10.0, fit.intercept) * std::pow(rate, fit.slope);
            line.points.append({rate, type == StressRate ? displayedStress(stress, unitSystem) : 100 * stress / rate});
        }
        c.subsets.append(line);
    }

    Subset2D others;
    others.style = Subset2D::Style::FaintMarkers;
    others.label = QStringLiteral("Other samples");
    others.points.reserve(qsizetype(samples.size()));
    // Every sample that is not a fit point of a kept ramp, including those past the last ramp
    // grouped above.
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (!inRamp[i])
            others.points.append(pointOf(type, samples[i], unitSystem));
    // Appended even when empty, so a flow curve always ends with this subset.
    c.subsets.append(others);
    return c;
}

Chart2D buildChart2D(int type, const std::vector<TestResultRow> &samples, int unitSystem, DataFilter filter,
                     const QString &testName, const QList<RunGap> &gaps)
{
    rheology::clearUpperVectorState();
    // The data filter applies only to the three-quantity time chart below; single curves and flow
    // curves use every sample.
    if (isFlowCurve(type))
        return flowCurveChart2D(type, samples, unitSystem, testName);
    Chart2D c = chart2DLayout(type, unitSystem);
    c.subtitle = testName;
    if (c.type != ViscTempTime)
        return curveChart2D(c.type, samples, unitSystem, testName, gaps);
    for (Subset2D &s : c.subsets)
        s.points.reserve(qsizetype(samples.size()));
    for (const TestResultRow &s : samples) {
        if (!included(s, filter))
            continue;
        // All three subsets share this x in minutes. Viscosity here comes from openingViscosity,
        // while the other 2D charts plot chartViscosity.
        const double minutes = s.resultTime / 60;
        c.subsets[0].points.append({minutes, openingViscosity(s)});
        c.subsets[1].points.append({minutes, s.sampleTemp});
        c.subsets[2].points.append({minutes, s.pH});
    }
    // The three quantities share their times, so their breaks.
    const QVector<qsizetype> breaks = gapBreaks(c.type, c.subsets[0].points, gaps);
    for (Subset2D &s : c.subsets)
        s.breaks = breaks;
    return c;
}

Chart3D buildChart3D(int type, const std::vector<TestResultRow> &samples, DataFilter filter, const QString &testName)
{
    rheology::clearUpperVectorState();
    Chart3D c = chart3DLayout(type);
    c.subtitle = testName;
    c.points.reserve(qsizetype(samples.size()));
    for (const TestResultRow &s : samples) {
        // The filter applies only under the default branch, which is ViscRateTime (the layout maps
        // unknown types to it). The other two 3D types keep every sample.
        switch (c.type) {
        case ViscRateTemp:
            c.points.append({s.sampleTemp, chartViscosity(s), s.shearRate});
            break;
        case ViscTempTime3D:
            c.points.append({s.sampleTemp, chartViscosity(s), s.resultTime / 60});
            break;
        default:
            if (included(s, filter))
                c.points.append({s.resultTime / 60, openingViscosity(s), s.shearRate});
            break;
        }
    }
    return c;
}

qsizetype Chart2D::pointCount() const
{
    qsizetype n = 0;
    // A flow curve splits one test's samples over its subsets.
    if (byRamp) {
        for (const Subset2D &s : subsets)
            if (s.style != Subset2D::Style::FitLine)
                n += s.points.size();
        return n;
    }
    // For any other chart the subsets share their samples, so the longest one gives the count.
    for (const Subset2D &s : subsets)
        n = std::max(n, s.points.size());
    return n;
}

} // namespace review
