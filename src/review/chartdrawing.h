#pragma once
#include "chartdata.h"
#include "charttypes.h"
#include "decimation.h"
#include <QList>
#include <QPointF>
#include <QVector>
#include <limits>

namespace review {

// The lowest and highest value an axis has to show (of what is drawn).
struct DataExtent
{
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    void add(double v)
    {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
};

// A 2D chart's points as the chart component takes them: each subset thinned
// to `buckets` slices of the x axis and put on the axes (log10 of the value on
// a log axis), with the range of the x axis and of each y axis. The full
// points stay in the Chart2D.
struct DrawnChart2D
{
    AxisScale xScale = AxisScale::Linear;
    AxisScale yScale = AxisScale::Linear;
    int buckets = 0; // 0: nothing drawn yet
    // One per subset of the chart: its pieces, several for a line broken
    // at interruptions, otherwise one (empty when nothing is drawable).
    QVector<QVector<QList<QPointF>>> subsets;
    DataExtent xRange;
    QVector<DataExtent> yRanges; // one per y axis

    bool isFor(AxisScale x, AxisScale y, int drawBuckets) const
    {
        return buckets > 0 && buckets == drawBuckets && xScale == x && yScale == y;
    }
};

// The y axes of a chart: one per label, at least one.
int yAxisCount(const Chart2D &chart);
// Lines are thinned as drawnSegments does (decimateMinMax per piece). Markers are not joined, and a
// flow curve's samples jump between rates from one to the next, so a long
// marker subset keeps instead the first point of every cell of a grid
// about a marker wide (buckets / 4 columns, buckets / 6 rows over its own
// range), and its extreme points.
DrawnChart2D drawChart2D(const Chart2D &chart, AxisScale xScale, AxisScale yScale, int buckets);

// What the first charts of a test are built for: the panel's settings when
// its read began.
struct ChartRequest
{
    int unitSystem = 0;
    DataFilter filter = DataFilter::All;
    ChartMode mode = ChartMode::TwoD;
    AxisScale yScale = AxisScale::Linear;
    int drawBuckets = 0;
};

// The first chart type of a freshly read test, built on the thread that read
// it so that the window only hands points over: the 2D chart with its drawn
// points, or the 3D cloud, as the request's mode shows.
struct FirstCharts
{
    ChartRequest request;
    bool has2D = false;
    Chart2D chart2D;
    DrawnChart2D drawn2D; // a new chart starts with a linear x axis
    bool has3D = false;
    Chart3D chart3D;
};

struct OpenedTest;
FirstCharts buildFirstCharts(const OpenedTest &test, const ChartRequest &request);

} // namespace review
