#pragma once
#include "review/chartdata.h"
#include "review/chartdrawing.h"
#include "review/decimation.h"
#include <QChartView>

class QAbstractAxis;
class QLineSeries;
class QScatterSeries;

namespace review {

// The 2D review chart: a line or a marker series per subset (a line broken
// where the test was interrupted takes one series per piece, in one colour
// under one legend entry), a y axis per quantity, linear or log scales. A log axis is drawn as a linear axis over
// log10 of the values, labelled with the values themselves, so that it
// carries labelled ticks over any range. Long subsets are drawn thinned to a
// few points per pixel column (peaks kept); the full points stay in
// shownChart().
class Chart2DView : public QChartView
{
    Q_OBJECT
public:
    // Slices of the x range a long subset is thinned to: about one per two
    // pixel columns of a large screen. Laying out and painting a series
    // costs in proportion to its points.
    static constexpr int kDrawBuckets = 800;

    explicit Chart2DView(QWidget *parent = nullptr);

    // Labelled ticks of a log axis over low..high (both positive): powers of
    // ten over many decades, 1-2-5 within them, even steps when a range of
    // under a decade holds too few of those.
    static QList<double> logTicks(double low, double high);

    // Draws a chart. A new chart type starts with a linear x axis; the y
    // scale stays as the operator set it. `drawn`, when it was made for the
    // scales the chart is shown with and for kDrawBuckets, is handed to the
    // chart component as it is (thinned elsewhere, off the window's thread).
    void showChart(const Chart2D &chart, bool newChartType, DrawnChart2D drawn = {});
    const Chart2D &shownChart() const { return m_chart; }

    AxisScale xScale() const { return m_xScale; }
    AxisScale yScale() const { return m_yScale; }
    void setXScale(AxisScale scale);
    void setYScale(AxisScale scale);

    // What the chart component was handed. Points on a log axis are handed
    // over as log10 of the value.
    QList<QLineSeries *> lineSeries() const;
    QList<QScatterSeries *> markerSeries() const;
    QAbstractAxis *xAxis() const { return m_xAxis; }
    QList<QAbstractAxis *> yAxes() const { return m_yAxes; }
    QString titleText() const { return m_chart.title; }
    QString subtitleText() const { return m_chart.subtitle; }

private:
    void redraw(DrawnChart2D drawn = {});

    Chart2D m_chart;
    AxisScale m_xScale = AxisScale::Linear;
    AxisScale m_yScale = AxisScale::Linear;
    QAbstractAxis *m_xAxis = nullptr;
    QList<QAbstractAxis *> m_yAxes;
};

} // namespace review
