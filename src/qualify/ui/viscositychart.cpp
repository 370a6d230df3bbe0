/*
 * Collects curves, requirement levels and time marks, then builds a Qt Charts QChart from them in
 * take(). addCurve() thins each curve at once with min/max decimation into kDrawBuckets buckets;
 * showLevels() and markRequirement() only record values. take() derives both axis ranges from
 * everything recorded, then adds one series per curve, level and mark. It leaves the recorded
 * state as it is, so each call builds a new chart from the same data.
 */
#include "viscositychart.h"
#include "qualify/qualificationtable.h"
#include "review/decimation.h"
#include <QChart>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace qualify {

void ViscosityChart::addCurve(const QString &name, const QVector<QPointF> &points)
{
    // Only the thinned points are kept, so take() never handles the full sample count.
    m_curves.append({name, review::decimateMinMax(points, kDrawBuckets)});
}

void ViscosityChart::showLevels(const Requirement &requirement)
{
    m_minimum = requirement.minViscosity;
    m_breakLevel = requirement.breakViscosity;
}

void ViscosityChart::markRequirement(const Requirement &requirement, const Qualification &q)
{
    showLevels(requirement);
    // Both time marks need a reached time; held-until is reached plus held minutes, e.g. reached
    // at 12 and held 30 puts a mark at 42 min.
    if (q.reachedMinutes) {
        m_marks.append(
            {QObject::tr("Reached %1 min").arg(minutesText(*q.reachedMinutes)), *q.reachedMinutes, Qt::DashLine});
        const double heldUntil = *q.reachedMinutes + q.heldMinutes;
        m_marks.append({QObject::tr("Held until %1 min").arg(minutesText(heldUntil)), heldUntil, Qt::DashDotLine});
    }
    if (q.breakMinutes)
        m_marks.append({QObject::tr("Break %1 min").arg(minutesText(*q.breakMinutes)), *q.breakMinutes, Qt::DotLine});
}

QChart *ViscosityChart::take() const
{
    auto *chart = new QChart;
    chart->setTitle(m_title);
    chart->legend()->setAlignment(Qt::AlignBottom);
    auto *x = new QValueAxis;
    x->setTitleText(QObject::tr("Time (min)"));
    x->setLabelFormat(QStringLiteral("%.0f"));
    auto *y = new QValueAxis;
    y->setTitleText(QObject::tr("Viscosity (cP)"));
    y->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);

    // Both ranges start at 1, so a chart with nothing in it still has a span; levels can widen
    // only y, marks only x.
    double xMax = 1, yMax = 1;
    for (const auto &curve : m_curves)
        for (const QPointF &p : curve.second) {
            xMax = std::max(xMax, p.x());
            yMax = std::max(yMax, p.y());
        }
    for (double level : {m_minimum.value_or(0), m_breakLevel.value_or(0)})
        yMax = std::max(yMax, level);
    for (const Mark &m : m_marks)
        xMax = std::max(xMax, m.minutes);
    // Ten percent headroom, e.g. a top of 500 cP gives 550, keeps the highest curve or level below
    // the frame.
    yMax *= 1.1;

    auto attach = [&](QLineSeries *series) {
        chart->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(y);
    };
    for (const auto &curve : m_curves) {
        auto *series = new QLineSeries;
        series->setName(curve.first);
        series->replace(curve.second);
        attach(series);
    }
    auto level = [&](const QString &name, double value, Qt::PenStyle style, const QColor &colour) {
        auto *series = new QLineSeries;
        series->setName(name);
        // A level spans 0 to xMax, the full time range just computed, so it crosses every curve.
        series->append(0, value);
        series->append(xMax, value);
        series->setPen(QPen(colour, 2, style));
        attach(series);
    };
    if (m_minimum)
        level(QObject::tr("Minimum %1 cP").arg(viscosityText(*m_minimum)), *m_minimum, Qt::SolidLine,
              QColor(0xb0, 0x00, 0x20));
    if (m_breakLevel)
        level(QObject::tr("Break level %1 cP").arg(viscosityText(*m_breakLevel)), *m_breakLevel, Qt::DotLine,
              QColor(0x80, 0x80, 0x80));
    for (const Mark &m : m_marks) {
        auto *series = new QLineSeries;
        series->setName(m.name);
        // A mark is a vertical line from 0 to the padded yMax.
        series->append(m.minutes, 0);
        series->append(m.minutes, yMax);
        series->setPen(QPen(QColor(0x30, 0x30, 0x30), 1.5, m.style));
        attach(series);
    }
    x->setRange(0, xMax);
    y->setRange(0, yMax);
    // applyNiceNumbers() may widen the ranges set just above so that ticks fall on round values.
    x->applyNiceNumbers();
    y->applyNiceNumbers();
    return chart;
}

} // namespace qualify
