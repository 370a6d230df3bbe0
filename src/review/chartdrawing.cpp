/*
 * Turns a Chart2D into the points the chart component draws. drawChart2D thins each subset: lines
 * through drawnSegments, markers through drawablePoints and then a grid. It moves every point onto
 * the axes (log10 on a log axis) and gathers the x range and one range per y axis from those
 * points. buildFirstCharts builds, on the reading thread, the first chart the request's mode asks
 * for.
 */
#include "chartdrawing.h"
#include "chartseries.h"
#include "openedtest.h"
#include "rheology/vectorstate.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace review {

namespace {

QPointF toAxes(const QPointF &p, AxisScale xScale, AxisScale yScale)
{
    // On a log axis the coordinate is log10 of the value, so each decade spans one unit.
    return {xScale == AxisScale::Log ? std::log10(p.x()) : p.x(), yScale == AxisScale::Log ? std::log10(p.y()) : p.y()};
}

// One point per occupied grid cell, in the subset's order, and the points
// that hold its extremes (the outermost markers stay where they are).
QList<QPointF> thinMarkers(const QList<QPointF> &points, int columns, int rows)
{
    // An empty list comes back as it is.
    if (points.isEmpty())
        return points;
    DataExtent x, y;
    // Strict comparisons, so each extreme is the first point that reaches it.
    qsizetype extreme[4] = {0, 0, 0, 0}; // lowest x, highest x, lowest y, highest y
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPointF &p = points.at(i);
        if (p.x() < points.at(extreme[0]).x())
            extreme[0] = i;
        if (p.x() > points.at(extreme[1]).x())
            extreme[1] = i;
        if (p.y() < points.at(extreme[2]).y())
            extreme[2] = i;
        if (p.y() > points.at(extreme[3]).y())
            extreme[3] = i;
        x.add(p.x());
        y.add(p.y());
    }
    // Cells per unit of value. When all values are equal the scale is zero and every point falls
    // in cell 0 of that direction.
    const double sx = x.hi > x.lo ? columns / (x.hi - x.lo) : 0;
    const double sy = y.hi > y.lo ? rows / (y.hi - y.lo) : 0;
    std::vector<bool> taken(std::size_t(columns) * std::size_t(rows), false);
    QList<QPointF> out;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPointF &p = points.at(i);
        // The highest value would otherwise land one past the last column; min folds it into the
        // last one.
        const int cx = std::min(int((p.x() - x.lo) * sx), columns - 1);
        const int cy = std::min(int((p.y() - y.lo) * sy), rows - 1);
        const std::size_t cell = std::size_t(cy) * std::size_t(columns) + std::size_t(cx);
        // An extreme point is kept even in a cell that is already taken, which keeps the thinned
        // set's ranges equal to the full set's.
        const bool isExtreme = std::find(std::begin(extreme), std::end(extreme), i) != std::end(extreme);
        if (taken[cell] && !isExtreme)
            continue;
        taken[cell] = true;
        out.append(p);
    }
    return out;
}

bool isMarkers(const Subset2D &subset)
{
    return subset.style == Subset2D::Style::Markers || subset.style == Subset2D::Style::FaintMarkers;
}

} // namespace

int yAxisCount(const Chart2D &chart)
{
    // A chart with no y labels still has one axis, so yRanges and the axis clamp below always have
    // an index 0.
    return std::max<int>(1, int(chart.yLabels.size()));
}

DrawnChart2D drawChart2D(const Chart2D &chart, AxisScale xScale, AxisScale yScale, int buckets)
{
    // Called before any points are built, as the builders in chartseries.cpp do.
    rheology::clearUpperVectorState();
    DrawnChart2D drawn;
    drawn.xScale = xScale;
    drawn.yScale = yScale;
    // At least one bucket, so the column and row counts below are never zero. For example, 400
    // buckets give a grid of 100 by 66 cells.
    drawn.buckets = std::max(buckets, 1);
    const int axisCount = yAxisCount(chart);
    drawn.yRanges.resize(axisCount);
    drawn.subsets.reserve(chart.subsets.size());
    // Thinned first, so that the axis ranges follow what is drawn.
    const int columns = std::max(drawn.buckets / 4, 1);
    const int rows = std::max(drawn.buckets / 6, 1);
    for (const Subset2D &subset : chart.subsets) {
        const bool markers = isMarkers(subset);
        QVector<QList<QPointF>> pieces = markers
            ? QVector<QList<QPointF>>{drawablePoints(subset.points, xScale, yScale)}
            : drawnSegments(subset, drawn.buckets, xScale, yScale);
        // Every subset keeps at least one piece, so drawn.subsets lines up one to one with
        // chart.subsets and first() below is valid.
        if (pieces.isEmpty())
            pieces.append(QList<QPointF>());
        // A y axis index out of range is clamped onto the first or last axis.
        DataExtent &yRange = drawn.yRanges[std::clamp(subset.yAxis, 0, axisCount - 1)];
        for (QList<QPointF> &piece : pieces) {
            for (QPointF &p : piece) {
                p = toAxes(p, xScale, yScale);
                drawn.xRange.add(p.x());
                yRange.add(p.y());
            }
        }
        // Cells on the axes as drawn, so a log axis gets even cells too.
        if (markers && pieces.first().size() > drawn.buckets)
            pieces.first() = thinMarkers(pieces.first(), columns, rows);
        drawn.subsets.append(std::move(pieces));
    }
    return drawn;
}

FirstCharts buildFirstCharts(const OpenedTest &test, const ChartRequest &request)
{
    FirstCharts charts;
    charts.request = request;
    if (request.mode == ChartMode::TwoD) {
        charts.chart2D =
            buildChart2D(ViscTempTime, test.samples, request.unitSystem, request.filter, test.name(), test.gaps);
        // The x axis starts linear; only the y scale and bucket count come from the request.
        charts.drawn2D = drawChart2D(charts.chart2D, AxisScale::Linear, request.yScale, request.drawBuckets);
        charts.has2D = true;
    } else {
        // The 3D chart starts as ViscRateTime. Its points are built here, and its axes come from
        // chart3DRanges.
        charts.chart3D = buildChart3D(ViscRateTime, test.samples, request.filter, test.name());
        charts.has3D = true;
    }
    return charts;
}

} // namespace review
