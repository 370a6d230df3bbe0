#include "livechart.h"
#include <QCategoryAxis>
#include <QChart>
#include <QLineSeries>
#include <QList>
#include <QPointF>
#include <QResizeEvent>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

struct Range
{
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    void add(double v)
    {
        low = std::min(low, v);
        high = std::max(high, v);
    }
};

// 1, 2 or 5 times a power of ten, at least rough.
double niceStep(double rough)
{
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double f = rough / power;
    return power * (f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10);
}

// Range on whole steps around the values, about `ticks` ticks.
void applyRange(QValueAxis *axis, Range r, double minimumSpan, int ticks = 5)
{
    if (r.low > r.high)
        r = {0, minimumSpan};
    if (r.high - r.low < minimumSpan) {
        const double mid = (r.high + r.low) / 2;
        r.low = mid - minimumSpan / 2;
        r.high = mid + minimumSpan / 2;
    }
    const double step = niceStep((r.high - r.low) / (ticks - 1));
    const double low = std::floor(r.low / step) * step;
    const double high = std::ceil(r.high / step) * step;
    axis->setRange(low, high);
    axis->setTickCount(int(std::lround((high - low) / step)) + 1);
}

QString minutesLabel(double minutes, bool tenths, bool hours)
{
    if (hours) {
        const qint64 whole = qRound64(minutes);
        return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
    }
    if (tenths)
        return QString::number(minutes, 'f', 1);
    return QString::number(qRound64(minutes));
}

} // namespace

LiveChart::TimeTicks LiveChart::timeTicks(double low, double high, int maxTicks)
{
    if (!(low <= high)) {
        low = 0;
        high = 1;
    }
    // From an hour on the labels read h:mm, which cannot show a fraction of
    // a minute: the steps start at whole minutes there.
    const bool hours = high >= 60;
    static const double steps[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 20, 30, 60, 120, 180, 240, 360, 720, 1440};
    const double span = std::max(high - low, 1e-9);
    double step = 0;
    for (double candidate : steps) {
        if (hours && candidate < 1)
            continue;
        if (span / candidate <= maxTicks - 1) {
            step = candidate;
            break;
        }
    }
    if (step == 0)
        step = 1440 * std::ceil(span / 1440 / (maxTicks - 1));
    const bool tenths = step < 1;
    TimeTicks t;
    // Positions are counted in whole steps so that rounding never puts two
    // ticks on one label.
    const qint64 first = qint64(std::floor(low / step + 1e-9));
    const qint64 last = qint64(std::ceil(high / step - 1e-9));
    t.low = first * step;
    t.high = std::max(last, first + 1) * step;
    for (qint64 i = first; i * step <= t.high + step / 2; ++i) {
        t.positions << i * step;
        t.labels << minutesLabel(i * step, tenths, hours);
    }
    return t;
}

QString LiveChart::seriesName(Series s)
{
    switch (s) {
    case Viscosity: return QStringLiteral("Visc.");
    case Temperature: return QStringLiteral("Sample Temp");
    case ShearRate: return QStringLiteral("Shear Rate");
    case PH: return QStringLiteral("pH");
    default: return {};
    }
}

QColor LiveChart::seriesColor(Series s)
{
    switch (s) {
    case Viscosity: return QColor(0x1f, 0x5f, 0xbf);
    case Temperature: return QColor(0xd0, 0x30, 0x20);
    case ShearRate: return QColor(0x20, 0x90, 0x30);
    case PH: return QColor(0x90, 0x40, 0xb0);
    default: return Qt::black;
    }
}

LiveChart::LiveChart(QWidget *parent) : QChartView(parent)
{
    setObjectName(QStringLiteral("CWGraph1"));
    setRenderHint(QPainter::Antialiasing);
    auto *chart = new QChart;
    chart->legend()->hide();   // the window shows its own legend beside the chart
    chart->setMargins(QMargins(4, 4, 4, 4));

    m_axisX = new QCategoryAxis;
    m_axisX->setTitleText(QStringLiteral("Time (Min)"));
    m_axisX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    chart->addAxis(m_axisX, Qt::AlignBottom);

    const char *titles[SeriesCount] = {"Viscosity (Cp)", "Temperature (F)", "Shear Rate (1/S)", "pH"};
    const char *formats[SeriesCount] = {"%.0f", "%.0f", "%.0f", "%.1f"};
    QFont titleFont = m_axisX->titleFont();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 0.85);
    const Qt::Alignment sides[SeriesCount] = {Qt::AlignLeft, Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight};
    setChart(chart);
    for (int i = 0; i < SeriesCount; ++i) {
        const auto s = Series(i);
        auto *axis = new QValueAxis;
        axis->setTitleText(QLatin1String(titles[i]));
        axis->setTitleFont(titleFont);
        axis->setLabelFormat(QLatin1String(formats[i]));
        axis->setLinePenColor(seriesColor(s));
        axis->setLabelsColor(seriesColor(s));
        axis->setTitleBrush(seriesColor(s));
        axis->setGridLineVisible(i == Viscosity);
        chart->addAxis(axis, sides[i]);
        m_axisY[i] = axis;
        m_series[i] = newSeries(s);
    }
    replot();
}

QLineSeries *LiveChart::newSeries(Series s)
{
    auto *series = new QLineSeries;
    series->setName(seriesName(s));
    series->setColor(seriesColor(s));
    chart()->addSeries(series);
    series->attachAxis(m_axisX);
    series->attachAxis(m_axisY[s]);
    return series;
}

QList<QLineSeries *> LiveChart::segments(Series s) const
{
    QList<QLineSeries *> out;
    for (int k = 0; k < m_stretches; ++k) {
        QLineSeries *line = k == 0 ? m_series[s] : m_moreSeries[std::size_t(k - 1)][s];
        if (line->count() > 0)
            out << line;
    }
    return out;
}

void LiveChart::resizeEvent(QResizeEvent *event)
{
    // A short chart has no room for the upright axis titles (they would
    // shrink to an ellipsis); the coloured labels and the legend still say
    // which axis is which.
    const bool room = event->size().height() >= 220;
    for (QValueAxis *axis : m_axisY)
        axis->setTitleVisible(room);
    m_axisX->setTitleVisible(event->size().height() >= 140);
    QChartView::resizeEvent(event);
}

QValueAxis *LiveChart::axisX() const
{
    return m_axisX;
}

void LiveChart::clearData()
{
    m_buffer.clear();
    m_gaps.clear();
    replot();
}

void LiveChart::addSample(const TestResultRow &sample)
{
    append(sample);
    replot();
}

void LiveChart::showSamples(const std::deque<TestResultRow> &samples, const QList<RunGap> &gaps)
{
    m_buffer.clear();
    m_gaps = gaps;
    // Only the latest Capacity samples stay: the rest would be pushed out.
    const std::size_t skip = samples.size() > LiveChartBuffer::Capacity ? samples.size() - LiveChartBuffer::Capacity : 0;
    for (auto it = samples.begin() + std::ptrdiff_t(skip); it != samples.end(); ++it)
        append(*it);
    replot();
}

void LiveChart::append(const TestResultRow &sample)
{
    LiveChartPoint point = LiveChartPoint::fromSample(sample);
    // No sample lies inside an interruption: the first one after it starts
    // a new line.
    if (!m_buffer.isEmpty()) {
        for (const RunGap &gap : m_gaps) {
            if (m_lastSeconds <= gap.from && sample.resultTime > gap.from && sample.resultTime >= gap.to) {
                point.breakBefore = true;
                break;
            }
        }
    }
    m_lastSeconds = sample.resultTime;
    m_buffer.append(point);
}

void LiveChart::replot()
{
    // At most Capacity points in all: the cost of a refresh is bounded
    // however long the test runs.
    std::vector<std::array<QList<QPointF>, SeriesCount>> stretches(1);
    std::array<Range, SeriesCount> ranges;
    Range time;
    for (std::size_t i = 0; i < m_buffer.size(); ++i) {
        const LiveChartPoint &p = m_buffer.at(i);
        if (p.breakBefore && i > 0)
            stretches.emplace_back();
        const double values[SeriesCount] = {p.viscosity, p.temperature, p.shearRate, p.pH};
        time.add(p.minutes);
        for (int s = 0; s < SeriesCount; ++s) {
            stretches.back()[s].append(QPointF(p.minutes, values[s]));
            ranges[s].add(values[s]);
        }
    }
    const int used = int(stretches.size());
    while (int(m_moreSeries.size()) < used - 1) {
        std::array<QLineSeries *, SeriesCount> more{};
        for (int s = 0; s < SeriesCount; ++s)
            more[s] = newSeries(Series(s));
        m_moreSeries.push_back(more);
    }
    // Lines of stretches that scrolled out are emptied, not removed: the
    // next interruption uses them again.
    for (int k = 0; k < std::max(used, m_stretches); ++k) {
        for (int s = 0; s < SeriesCount; ++s) {
            QLineSeries *line = k == 0 ? m_series[s] : m_moreSeries[std::size_t(k - 1)][s];
            if (k < used)
                line->replace(stretches[std::size_t(k)][s]);
            else
                line->clear();
        }
    }
    m_stretches = used;
    for (int s = 0; s < SeriesCount; ++s)
        applyRange(m_axisY[s], ranges[s], s == PH ? 1.0 : 10.0);
    // Time runs from the oldest point kept, at least one minute wide.
    if (time.low > time.high)
        time = {0, 1};
    time.high = std::max(time.high, time.low + 1);
    const TimeTicks ticks = timeTicks(time.low, time.high);
    if (ticks.positions == m_timeTicks.positions)
        return;
    m_timeTicks = ticks;
    for (const QString &label : m_axisX->categoriesLabels())
        m_axisX->remove(label);
    // The first label sits on the axis start: its category is a sliver
    // just below it.
    m_axisX->setStartValue(ticks.low - (ticks.high - ticks.low) * 1e-6);
    for (qsizetype i = 0; i < ticks.positions.size(); ++i)
        m_axisX->append(ticks.labels[i], ticks.positions[i]);
    m_axisX->setRange(ticks.low, ticks.high);
}
