#include "chart2dview.h"
#include <QCategoryAxis>
#include <QChart>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMap>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

namespace review {

namespace {

// 1, 2 or 5 times a power of ten, at least rough.
double niceStep(double rough)
{
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double f = rough / power;
    return power * (f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10);
}

// Room around the data so that no point sits on the plot's edge.
constexpr double kMarginFraction = 0.05;

QString tickLabel(double v)
{
    return QString::number(v, 'g', 6);
}

// Labels a category axis at the given positions; the first label sits on
// the axis start (its category is a sliver just below it).
void labelAt(QCategoryAxis *axis, double low, double high, const QList<QPair<double, QString>> &ticks)
{
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setStartValue(low - (high - low) * 1e-6);
    QStringList used;
    for (const auto &[position, label] : ticks) {
        if (position < low - 1e-12 || position > high + 1e-12 || used.contains(label))
            continue;
        axis->append(label, position);
        used << label;
    }
    axis->setRange(low, high);
}

} // namespace

QList<double> Chart2DView::logTicks(double low, double high)
{
    QList<double> out;
    if (!(low > 0) || !(high > low))
        return out;
    const double decades = std::log10(high / low);
    const int firstPower = int(std::floor(std::log10(low)));
    const int lastPower = int(std::ceil(std::log10(high)));
    auto within = [&](double v) { return v >= low * (1 - 1e-9) && v <= high * (1 + 1e-9); };
    if (decades > 4) {
        // Many decades: one label every so many powers of ten.
        const int every = int(std::ceil(decades / 6));
        for (int p = firstPower; p <= lastPower; ++p)
            if (p % every == 0 && within(std::pow(10.0, p)))
                out << std::pow(10.0, p);
        if (out.size() >= 2)
            return out;
        out.clear();
    }
    const QList<double> mantissas = decades > 2 ? QList<double>{1} : QList<double>{1, 2, 5};
    for (int p = firstPower; p <= lastPower; ++p)
        for (double m : mantissas) {
            const double v = m * std::pow(10.0, p);
            if (within(v))
                out << v;
        }
    if (out.size() >= 3)
        return out;
    // Less than a decade with too few 1-2-5 ticks in it: even steps.
    out.clear();
    const double step = niceStep((high - low) / 4);
    for (double v = std::ceil(low / step - 1e-9) * step; v <= high * (1 + 1e-9); v += step)
        out << v;
    return out;
}

namespace {

// Widens a linear range to at least `span` around its middle; data that
// never goes below zero keeps the axis from zero up.
DataExtent withMinimumSpan(DataExtent range, double span)
{
    if (!(span > 0) || !(range.lo <= range.hi) || range.hi - range.lo >= span)
        return range;
    const double mid = (range.lo + range.hi) / 2;
    DataExtent wide{mid - span / 2, mid + span / 2};
    if (range.lo >= 0 && wide.lo < 0)
        wide = {0, span};
    return wide;
}

QAbstractAxis *makeAxis(AxisScale scale, const QString &title, DataExtent range, double minimumSpan = 0)
{
    if (scale == AxisScale::Log) {
        // Range and ticks in log10 of the values.
        auto *axis = new QCategoryAxis;
        axis->setTitleText(title);
        if (!(range.lo <= range.hi))
            range = {0, 1};
        if (range.hi - range.lo < 1e-9)
            range = {range.lo - 0.5, range.hi + 0.5};
        const double pad = (range.hi - range.lo) * kMarginFraction;
        const double low = range.lo - pad;
        const double high = range.hi + pad;
        QList<QPair<double, QString>> ticks;
        for (double v : Chart2DView::logTicks(std::pow(10.0, low), std::pow(10.0, high)))
            ticks.append({std::log10(v), tickLabel(v)});
        labelAt(axis, low, high, ticks);
        return axis;
    }
    auto *axis = new QValueAxis;
    axis->setLabelFormat(QStringLiteral("%g"));
    if (!(range.lo <= range.hi))
        range = {0, 1};
    range = withMinimumSpan(range, minimumSpan);
    if (range.lo == range.hi)
        range = {range.lo - 1, range.hi + 1};
    const double pad = (range.hi - range.lo) * kMarginFraction;
    // A quantity that cannot go below zero keeps its axis from zero up.
    const double low = range.lo >= 0 ? std::max(0.0, range.lo - pad) : range.lo - pad;
    axis->setRange(low, range.hi + pad);
    axis->applyNiceNumbers();
    axis->setTitleText(title);
    return axis;
}

// Colours of the ramps, apart from each other and from the faint samples.
QColor rampColor(int index)
{
    static const QColor colors[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
                                    QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                    QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf), QColor(0xbc, 0xbd, 0x22)};
    return colors[index % int(std::size(colors))];
}

QString titleHtml(const Chart2D &chart)
{
    return QStringLiteral("<div align=\"center\"><b>%1</b><br/>%2</div>")
        .arg(chart.title.toHtmlEscaped(), chart.subtitle.toHtmlEscaped());
}

} // namespace

Chart2DView::Chart2DView(QWidget *parent) : QChartView(parent)
{
    setObjectName(QStringLiteral("Pesgo1"));
    setRenderHint(QPainter::Antialiasing);
    chart()->legend()->setAlignment(Qt::AlignBottom);
    chart()->setMargins(QMargins(4, 4, 4, 4));
}

void Chart2DView::showChart(const Chart2D &chart, bool newChartType, DrawnChart2D drawn)
{
    m_chart = chart;
    if (newChartType)
        m_xScale = AxisScale::Linear;
    redraw(std::move(drawn));
}

void Chart2DView::setXScale(AxisScale scale)
{
    if (scale == m_xScale)
        return;
    m_xScale = scale;
    redraw();
}

void Chart2DView::setYScale(AxisScale scale)
{
    if (scale == m_yScale)
        return;
    m_yScale = scale;
    redraw();
}

QList<QLineSeries *> Chart2DView::lineSeries() const
{
    QList<QLineSeries *> out;
    for (QAbstractSeries *s : chart()->series())
        if (auto *line = qobject_cast<QLineSeries *>(s))
            out << line;
    return out;
}

QList<QScatterSeries *> Chart2DView::markerSeries() const
{
    QList<QScatterSeries *> out;
    for (QAbstractSeries *s : chart()->series())
        if (auto *markers = qobject_cast<QScatterSeries *>(s))
            out << markers;
    return out;
}

void Chart2DView::redraw(DrawnChart2D drawn)
{
    QChart *c = chart();
    c->removeAllSeries();
    for (QAbstractAxis *axis : c->axes()) {
        c->removeAxis(axis);
        delete axis;
    }
    m_yAxes.clear();
    c->setTitle(titleHtml(m_chart));

    if (!drawn.isFor(m_xScale, m_yScale, kDrawBuckets) || drawn.subsets.size() != m_chart.subsets.size())
        drawn = drawChart2D(m_chart, m_xScale, m_yScale, kDrawBuckets);
    const int axisCount = yAxisCount(m_chart);
    const DataExtent xRange = drawn.xRange;
    const QVector<DataExtent> &yRanges = drawn.yRanges;

    m_xAxis = makeAxis(m_xScale, m_chart.xLabel, xRange, m_chart.xMinimumSpan);
    c->addAxis(m_xAxis, Qt::AlignBottom);
    for (int i = 0; i < axisCount; ++i) {
        QAbstractAxis *y = makeAxis(m_yScale, m_chart.yLabels.value(i), yRanges[i], m_chart.yMinimumSpans.value(i));
        c->addAxis(y, i == 0 ? Qt::AlignLeft : Qt::AlignRight);
        m_yAxes << y;
    }
    QMap<int, QColor> rampColors;
    int markerCount = 0;
    // Further pieces of a broken line are added after every subset's first
    // one, so that the subsets keep the theme's colours they have unbroken.
    QList<QPair<qsizetype, QXYSeries *>> firstPieces;
    for (qsizetype i = 0; i < m_chart.subsets.size(); ++i) {
        const Subset2D &subset = m_chart.subsets[i];
        QXYSeries *series = nullptr;
        switch (subset.style) {
        case Subset2D::Style::Line:
            series = new QLineSeries;
            break;
        case Subset2D::Style::Markers: {
            auto *markers = new QScatterSeries;
            const QColor color = rampColor(markerCount++);
            rampColors.insert(subset.ramp, color);
            markers->setColor(color);
            markers->setBorderColor(color.darker(130));
            markers->setMarkerSize(8);
            series = markers;
            break;
        }
        case Subset2D::Style::FaintMarkers: {
            auto *markers = new QScatterSeries;
            markers->setColor(QColor(128, 128, 128, 70));
            markers->setBorderColor(Qt::transparent);
            markers->setMarkerSize(5);
            series = markers;
            break;
        }
        case Subset2D::Style::FitLine: {
            auto *line = new QLineSeries;
            QPen pen(rampColors.value(subset.ramp, Qt::black));
            pen.setWidthF(2);
            line->setPen(pen);
            series = line;
            break;
        }
        }
        series->setName(subset.label);
        c->addSeries(series);
        if (drawn.subsets[i].size() > 1)
            firstPieces.append({i, series});
        // A fitted line is read with its ramp's markers: no legend entry.
        if (subset.style == Subset2D::Style::FitLine)
            for (QLegendMarker *marker : c->legend()->markers(series))
                marker->setVisible(false);
        series->attachAxis(m_xAxis);
        QAbstractAxis *y = m_yAxes[std::clamp(subset.yAxis, 0, axisCount - 1)];
        series->attachAxis(y);
        // With one axis per quantity, each axis takes its line's colour.
        if (axisCount > 1) {
            y->setLinePenColor(series->color());
            y->setLabelsColor(series->color());
            y->setTitleBrush(series->color());
        }
        // Points last: the chart lays a series out anew on every axis it
        // is attached to, at a cost that grows with its points.
        series->replace(drawn.subsets[i].first());
    }
    // The rest of each broken line: its colour and axes, one legend entry.
    for (const auto &[i, first] : std::as_const(firstPieces)) {
        const Subset2D &subset = m_chart.subsets[i];
        for (qsizetype k = 1; k < drawn.subsets[i].size(); ++k) {
            auto *piece = new QLineSeries;
            piece->setName(subset.label);
            c->addSeries(piece);
            piece->setPen(first->pen());
            for (QLegendMarker *marker : c->legend()->markers(piece))
                marker->setVisible(false);
            piece->attachAxis(m_xAxis);
            piece->attachAxis(m_yAxes[std::clamp(subset.yAxis, 0, axisCount - 1)]);
            piece->replace(drawn.subsets[i][k]);
        }
    }
}

} // namespace review
