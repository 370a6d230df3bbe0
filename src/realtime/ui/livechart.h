#pragma once
#include "livechartbuffer.h"
#include "store/runrecords.h"
#include <QChartView>
#include <QColor>
#include <QList>
#include <QStringList>
#include <array>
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
    void addSample(const TestResultRow &sample);
    // The interruptions of the running test, in test seconds: the samples
    // added from now on break the line where they lie across one.
    void setGaps(const QList<RunGap> &gaps) { m_gaps = gaps; }
    // Shows the latest of a test's stored samples (a resumed test), broken
    // across its interruptions.
    void showSamples(const std::deque<TestResultRow> &samples, const QList<RunGap> &gaps);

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

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void replot();
    void append(const TestResultRow &sample);
    QLineSeries *newSeries(Series s);

    LiveChartBuffer m_buffer;
    QList<RunGap> m_gaps;
    double m_lastSeconds = 0;          // test time of the latest point
    std::array<QLineSeries *, SeriesCount> m_series{};
    // Lines of the later stretches, made when first needed.
    std::vector<std::array<QLineSeries *, SeriesCount>> m_moreSeries;
    int m_stretches = 1;               // stretches drawn by the last replot
    std::array<QValueAxis *, SeriesCount> m_axisY{};
    QCategoryAxis *m_axisX = nullptr;
    TimeTicks m_timeTicks;
};
