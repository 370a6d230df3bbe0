#pragma once
#include "qualify/qualification.h"
#include "qualify/requirement.h"
#include <QList>
#include <QPointF>
#include <QString>
#include <QVector>
#include <optional>

class QChart;

namespace qualify {

// Builds the chart of viscosity at a rate against time: one line per test,
// and for a judged test the minimum as a level and the reached, held-until
// and break times as upright lines, each named with its value in the legend.
class ViscosityChart
{
public:
    // Drawn thinned to a few points per pixel column; peaks and troughs stay.
    static constexpr int kDrawBuckets = 800;

    void setTitle(const QString &title) { m_title = title; }
    void addCurve(const QString &name, const QVector<QPointF> &points);
    void markRequirement(const Requirement &requirement, const Qualification &qualification);
    // The minimum (and break level) as lines, without one test's times.
    void showLevels(const Requirement &requirement);
    // The chart, owned by the caller.
    QChart *take() const;

private:
    struct Mark
    {
        QString name;
        double minutes;
        Qt::PenStyle style;
    };
    QString m_title;
    QList<QPair<QString, QVector<QPointF>>> m_curves;
    std::optional<double> m_minimum;
    std::optional<double> m_breakLevel;
    QList<Mark> m_marks;
};

} // namespace qualify
