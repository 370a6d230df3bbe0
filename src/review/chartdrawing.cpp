#include "chartdrawing.h"
#include "chartseries.h"
#include "openedtest.h"
#include <algorithm>
#include <cmath>

namespace review {

namespace {

QPointF toAxes(const QPointF &p, AxisScale xScale, AxisScale yScale)
{
    return {xScale == AxisScale::Log ? std::log10(p.x()) : p.x(), yScale == AxisScale::Log ? std::log10(p.y()) : p.y()};
}

} // namespace

int yAxisCount(const Chart2D &chart)
{
    return std::max<int>(1, int(chart.yLabels.size()));
}

DrawnChart2D drawChart2D(const Chart2D &chart, AxisScale xScale, AxisScale yScale, int buckets)
{
    DrawnChart2D drawn;
    drawn.xScale = xScale;
    drawn.yScale = yScale;
    drawn.buckets = std::max(buckets, 1);
    const int axisCount = yAxisCount(chart);
    drawn.yRanges.resize(axisCount);
    drawn.subsets.reserve(chart.subsets.size());
    // Thinned first, so that the axis ranges follow what is drawn.
    for (const Subset2D &subset : chart.subsets) {
        QList<QPointF> points = decimateMinMax(drawablePoints(subset.points, xScale, yScale), drawn.buckets, xScale);
        AxisRange &yRange = drawn.yRanges[std::clamp(subset.yAxis, 0, axisCount - 1)];
        for (QPointF &p : points) {
            p = toAxes(p, xScale, yScale);
            drawn.xRange.add(p.x());
            yRange.add(p.y());
        }
        drawn.subsets.append(std::move(points));
    }
    return drawn;
}

FirstCharts buildFirstCharts(const OpenedTest &test, const ChartRequest &request)
{
    FirstCharts charts;
    charts.request = request;
    if (request.mode == ChartMode::TwoD) {
        charts.chart2D = buildChart2D(ViscTempTime, test.samples, request.unitSystem, request.filter, test.name());
        charts.drawn2D = drawChart2D(charts.chart2D, AxisScale::Linear, request.yScale, request.drawBuckets);
        charts.has2D = true;
    } else {
        charts.chart3D = buildChart3D(ViscRateTime, test.samples, request.filter, test.name());
        charts.has3D = true;
    }
    return charts;
}

} // namespace review
