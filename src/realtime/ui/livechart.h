#pragma once
#include "livechartbuffer.h"
#include "store/runrecords.h"
#include <QChartView>
#include <QColor>
#include <QList>
#include <QStringList>
#include <algorithm>
#include <array>
#include <limits>
#include <deque>
#include <vector>

class QCategoryAxis;
class QLineSeries;
class QValueAxis;

// The live chart of a unit: viscosity, sample temperature, shear rate and pH
// against test time in minutes, each on its own axis, over the last
// LiveChartBuffer::Capacity samples. No line is drawn across an interruption
// of the test: each quantity is drawn as one line per stretch between
// interruptions.
class LiveChart : public QChartView
{
    Q_OBJECT
public:
    enum Series { Viscosity, Temperature, ShearRate, PH, SeriesCount };

    explicit LiveChart(QWidget *parent = nullptr);

    // Forgets the samples and the interruptions (a new test).
    void clearData();
    void addSample(const store::TestResultRow &sample);
    // The interruptions of the running test, in test seconds: the samples
    // added from now on break the line where they lie across one.
    void setGaps(const QList<store::RunGap> &gaps) { m_gaps = gaps; }
    // Shows the latest of a test's stored samples (a resumed test), broken
    // across its interruptions.
    void showSamples(const std::deque<store::TestResultRow> &samples, const QList<store::RunGap> &gaps);

    const LiveChartBuffer &buffer() const { return m_buffer; }
    // The line of the first stretch shown.
    QLineSeries *series(Series s) const { return m_series[s]; }
    // The lines drawn for a quantity, one per stretch, oldest first.
    QList<QLineSeries *> segments(Series s) const;
    QValueAxis *axisX() const;
    QCategoryAxis *timeAxis() const { return m_axisX; }
    QValueAxis *axisY(Series s) const { return m_axisY[s]; }
    static QString seriesName(Series s);
    static QColor seriesColor(Series s);

    // Ticks of the time axis for test minutes low..high: positions that the
    // label format can show (whole minutes, tenths of a minute, or h:mm from
    // an hour on), so no two labels read the same.
    struct TimeTicks
    {
        double low = 0;
        double high = 1;
        QList<double> positions;
        QStringList labels;
    };
    static TimeTicks timeTicks(double low, double high, int maxTicks = 7);

    // The values of one quantity among the points kept (low > high: none).
    struct ValueRange
    {
        double low = std::numeric_limits<double>::max();
        double high = std::numeric_limits<double>::lowest();
        void add(double v)
        {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    };

    // Which value axes the chart's size lets it show whole: none of their
    // tick labels or titles would be cut short. The others are left out
    // (their lines stay) and the window names their latest values instead.
    bool isAxisShown(Series s) const { return m_axisShown[std::size_t(s)]; }
    // The latest value of a quantity with its unit ("172 cP"), empty
    // without samples.
    QString latestValueText(Series s) const;
    // Smallest height at which the time axis keeps its labels whole.
    int leastReadableHeight() const;

signals:
    // The set of value axes shown changed, or a sample came in.
    void legendChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void replot();
    void fitAxes(QSize size);
    void applyTimeTicks(int maxTicks);
    int valueAxisWidth(Series s, bool withTitle) const;
    void append(const store::TestResultRow &sample);
    QLineSeries *newSeries(Series s);

    LiveChartBuffer m_buffer;
    QList<store::RunGap> m_gaps;
    double m_lastSeconds = 0; // test time of the latest point
    std::array<QLineSeries *, SeriesCount> m_series{};
    // Lines of the later stretches, made when first needed.
    std::vector<std::array<QLineSeries *, SeriesCount>> m_moreSeries;
    int m_stretches = 1; // stretches drawn by the last replot
    std::array<QValueAxis *, SeriesCount> m_axisY{};
    QCategoryAxis *m_axisX = nullptr;
    TimeTicks m_timeTicks;
    double m_timeLow = 0, m_timeHigh = 1; // minutes of the points kept
    std::array<ValueRange, SeriesCount> m_ranges{};
    std::array<bool, SeriesCount> m_axisShown{true, true, true, true};
    int m_valueTicks = 5;
    int m_timeTickCount = 7;
};
