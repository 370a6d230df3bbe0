#pragma once
#include "chartdata.h"
#include <QString>
#include <QStringList>

namespace review {

// A value axis laid out to be read: the range runs from one whole step to
// another around the data, so every label is a round number and no two
// labels read the same.
struct AxisRange
{
    double low = 0;
    double high = 1;
    double step = 0.2;
    int segments = 5; // (high - low) / step
    int decimals = 1; // what the step needs, no more

    // The labels at low, low + step, ... high.
    QStringList labels() const;
    // The same as a printf format, for an axis that formats its own labels.
    QString labelFormat() const;
};

// Decimal: steps of 1, 2, 2.5 or 5 times a power of ten. Minutes: the same
// below a minute, then 1, 2, 5, 10, 15, 30 min, whole hours and whole days.
enum class AxisSteps { Decimal, Minutes };

// More steps than this crowd the labels on the floor of a 3D chart.
constexpr int kMaxAxisSegments = 6;

// The axis for data from `min` to `max`: the smallest range on whole steps
// that holds it with at most `maxSegments` steps. A range narrower than 1 %
// of its value (one point, all values equal) is widened to that (0 to 1 at
// zero); data that never goes below zero gets no negative labels.
// Non-finite or reversed input gives the axis of 0 to 1.
AxisRange axisRange(double min, double max, int maxSegments = kMaxAxisSegments, AxisSteps steps = AxisSteps::Decimal);

// The three axes of a 3D chart from its points (x, viscosity on y, z), each
// at least as wide as the chart's minimum span for its quantity.
struct Chart3DRanges
{
    AxisRange x;
    AxisRange y;
    AxisRange z;
};
Chart3DRanges chart3DRanges(const Chart3D &chart);

// Size of a drawn point as a fraction of the graph: large enough to see
// for a few points, smaller as the cloud fills up.
float chart3DItemSize(qsizetype drawnPoints);

} // namespace review
