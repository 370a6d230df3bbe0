#include "livechart.h"
#include "rheology/axisspans.h"
#include <QCategoryAxis>
#include <QFontMetrics>
#include <QChart>
#include <QLineSeries>
#include <QList>
#include <QPointF>
#include <QResizeEvent>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace store;

namespace {

using Range = LiveChart::ValueRange;

// Room the chart component gives an axis around its labels and title, and
// the share of the chart's width or height it lets all axes of a side take
// before it squeezes them (and cuts their labels short).
constexpr int kLabelPadding = 8;
constexpr int kTitlePadding = 6;
constexpr double kAxesShare = 0.4;
constexpr int kChartMargins = 2 * 4 + 4; // the chart's margins and frame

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

constexpr double kMinimumSpans[LiveChart::SeriesCount] = {axisspan::kViscosityCP, axisspan::kTemperatureF,
                                                          axisspan::kShearRate, axisspan::kPH};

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
    case Viscosity:
        return QStringLiteral("Visc.");
    case Temperature:
        return QStringLiteral("Sample Temp");
    case ShearRate:
        return QStringLiteral("Shear Rate");
    case PH:
        return QStringLiteral("pH");
    default:
        return {};
    }
}

QColor LiveChart::seriesColor(Series s)
{
    switch (s) {
    case Viscosity:
        return QColor(0x1f, 0x5f, 0xbf);
    case Temperature:
        return QColor(0xd0, 0x30, 0x20);
    case ShearRate:
        return QColor(0x20, 0x90, 0x30);
    case PH:
        return QColor(0x90, 0x40, 0xb0);
    default:
        return Qt::black;
    }
}

LiveChart::LiveChart(QWidget *parent) : QChartView(parent)
{
    setObjectName(QStringLiteral("CWGraph1"));
    setRenderHint(QPainter::Antialiasing);
    auto *chart = new QChart;
    chart->legend()->hide(); // the window shows its own legend beside the chart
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
    fitAxes(event->size());
    QChartView::resizeEvent(event);
}

int LiveChart::leastReadableHeight() const
{
    // The time axis' labels within the share of the height axes may take.
    const QFontMetrics labels(m_axisX->labelsFont());
    return int(std::ceil((labels.height() + kLabelPadding) / kAxesShare)) + kChartMargins;
}

int LiveChart::valueAxisWidth(Series s, bool withTitle) const
{
    const QValueAxis *axis = m_axisY[s];
    const QFontMetrics labels(axis->labelsFont());
    const QByteArray format = axis->labelFormat().toLatin1();
    int widest = 0;
    for (double v : {axis->min(), axis->max()})
        widest = std::max(widest, labels.horizontalAdvance(QString::asprintf(format.constData(), v)));
    const int title = withTitle ? QFontMetrics(axis->titleFont()).height() + 2 * kTitlePadding : 0;
    return widest + 2 * kLabelPadding + title;
}

void LiveChart::fitAxes(QSize size)
{
    // Everything a small tile cannot show whole is left out instead of being
    // cut to an ellipsis: first the titles, then the value axes (least
    // important last in the list first), then ticks.
    const QFontMetrics labels(m_axisX->labelsFont());
    const QFontMetrics xTitle(m_axisX->titleFont());
    const int height = size.height() - kChartMargins;
    const int width = size.width() - kChartMargins;
    int timeAxis = labels.height() + kLabelPadding;
    const bool timeTitle = timeAxis + xTitle.height() + kTitlePadding <= kAxesShare * height;
    if (timeTitle)
        timeAxis += xTitle.height() + kTitlePadding;
    m_axisX->setTitleVisible(timeTitle);
    const int plotHeight = height - timeAxis;

    // Value ticks at least 1.6 label heights apart (the rounding to whole
    // steps may add one); an axis needs its two ends labelled at least.
    m_valueTicks = std::clamp(int(plotHeight / (1.6 * labels.height())), 2, 5);
    const bool valueAxes = plotHeight >= 3 * labels.height();
    for (int i = 0; i < SeriesCount; ++i)
        applyRange(m_axisY[i], m_ranges[i], kMinimumSpans[i], m_valueTicks);

    int longestTitle = 0;
    for (QValueAxis *axis : m_axisY)
        longestTitle = std::max(longestTitle, QFontMetrics(axis->titleFont()).horizontalAdvance(axis->titleText()));
    // The chart component keeps some of the plot's height for itself
    // around an upright title: a generous margin.
    const bool valueTitles = plotHeight >= longestTitle * 1.15 + 4 * kTitlePadding + 2 * labels.height();

    std::array<bool, SeriesCount> shown{};
    int used = 0;
    for (int i = 0; i < SeriesCount; ++i) {
        const int needed = valueAxisWidth(Series(i), valueTitles);
        if (valueAxes && used + needed <= kAxesShare * width) {
            shown[std::size_t(i)] = true;
            used += needed;
        }
    }
    for (int i = 0; i < SeriesCount; ++i) {
        m_axisY[i]->setTitleVisible(valueTitles);
        m_axisY[i]->setVisible(shown[std::size_t(i)]);
    }

    // Time labels no wider than their share of the plot's width.
    const int timeLabel = labels.horizontalAdvance(QStringLiteral("000:00")) + 2 * kLabelPadding;
    applyTimeTicks(std::clamp((width - used) / timeLabel - 1, 2, 7));

    if (shown != m_axisShown) {
        m_axisShown = shown;
        emit legendChanged();
    }
}

void LiveChart::applyTimeTicks(int maxTicks)
{
    const TimeTicks ticks = timeTicks(m_timeLow, m_timeHigh, maxTicks);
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
    // A little room at both ends: the oldest and the newest point are not
    // cut in half by the plot's edge.
    const double room = (ticks.high - ticks.low) * 0.01;
    m_axisX->setRange(ticks.low - room, ticks.high + room);
}

QString LiveChart::latestValueText(Series s) const
{
    if (m_buffer.isEmpty())
        return {};
    const LiveChartPoint &p = m_buffer.at(m_buffer.size() - 1);
    switch (s) {
    case Viscosity:
        return QStringLiteral("%1 cP").arg(p.viscosity, 0, 'f', 0);
    case Temperature:
        return QStringLiteral("%1 F").arg(p.temperature, 0, 'f', 0);
    case ShearRate:
        return QStringLiteral("%1 1/S").arg(p.shearRate, 0, 'f', 0);
    case PH:
        return QString::number(p.pH, 'f', 1);
    default:
        return {};
    }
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
    const std::size_t skip =
        samples.size() > LiveChartBuffer::Capacity ? samples.size() - LiveChartBuffer::Capacity : 0;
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
            // A line of one point draws nothing: it is marked instead, so
            // the chart shows a test from its first sample.
            line->setPointsVisible(line->count() == 1);
            line->setMarkerSize(8);
        }
    }
    m_stretches = used;
    m_ranges = ranges;
    // Time runs from the oldest point kept, at least one minute wide.
    if (time.low > time.high)
        time = {0, 1};
    m_timeLow = time.low;
    m_timeHigh = std::max(time.high, time.low + axisspan::kTimeMinutes);
    fitAxes(size());
    emit legendChanged();
}
