/*
 * Decides whether a stored test may be drawn over the open one and appends its curve as a labelled
 * subset of the open test's 2D chart.
 */
#include "overlay.h"

namespace review {

ReviewOutcome overlayRefusal(const QString &openedName, const QString &overlayName, ChartMode mode, int chartType)
{
    // Checks run in this order: no open test comes first, then an empty or identical overlay name,
    // then the chart type.
    if (openedName.isEmpty())
        return ReviewOutcome::noOpenTest();
    if (overlayName.isEmpty() || overlayName == openedName)
        return ReviewOutcome::overlapItself();
    if (!isOverlappable(mode, chartType))
        return ReviewOutcome::notOverlappable();
    return ReviewOutcome::success();
}

void addOverlaySubset(Chart2D &chart, const QString &openedName, const QString &overlayName, QVector<QPointF> curve,
                      QVector<qsizetype> breaks)
{
    Subset2D subset;
    subset.label = overlayName;
    subset.points = std::move(curve);
    subset.breaks = std::move(breaks);
    subset.yAxis = 0;
    chart.subsets.append(std::move(subset));
    // This assumes the chart already holds the open test's subset at index 0.
    chart.subsets.first().label = openedName;
}

} // namespace review
