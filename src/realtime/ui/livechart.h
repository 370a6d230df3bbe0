#pragma once
#include "livechartbuffer.h"
#include <QChartView>
#include <QColor>
#include <QList>
#include <QStringList>
#include <array>

class QCategoryAxis;
class QLineSeries;
class QValueAxis;

// The live chart of a unit: viscosity, sample temperature, shear rate and pH
// against test time in minutes, each on its own axis, over the last
// LiveChartBuffer::Capacity samples.
class LiveChart : public QChartView
{
    Q_OBJECT
public:
    enum Series { Viscosity, Temperature, ShearRate, PH, SeriesCount };

    explicit LiveChart(QWidget *parent = nullptr);

    void clearData();
    void addSample(const TestResultRow &sample);

    const LiveChartBuffer &buffer() const { return m_buffer; }
    QLineSeries *series(Series s) const { return m_series[s]; }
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

    LiveChartBuffer m_buffer;
    std::array<QLineSeries *, SeriesCount> m_series{};
    std::array<QValueAxis *, SeriesCount> m_axisY{};
    QCategoryAxis *m_axisX = nullptr;
    TimeTicks m_timeTicks;
};
