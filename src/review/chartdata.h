#pragma once
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVector>

namespace review {

// One curve of the 2D chart, drawn against the y axis yAxis.
struct Subset2D
{
    // Line: joined points. Markers: points of one shear ramp, in a colour
    // of its own. FaintMarkers: the samples outside the ramps, in the
    // background. FitLine: the fitted curve of the ramp `ramp`, in that
    // ramp's colour.
    enum class Style { Line, Markers, FaintMarkers, FitLine };

    QString label;
    QVector<QPointF> points;
    int yAxis = 0;
    Style style = Style::Line;
    int ramp = 0;
    // Indices of the points that start a new piece of the line: the test
    // was interrupted just before them, so nothing is drawn across.
    QVector<qsizetype> breaks = {};
};

// What the 2D chart shows: titles, axis labels and every point of every
// subset (the view decides how many of them it needs to draw).
struct Chart2D
{
    int type = 0;
    QString title;
    QString subtitle;
    QString xLabel;
    QStringList yLabels; // one per y axis
    // The narrowest range each axis shows (0: as the data needs).
    double xMinimumSpan = 0;
    QVector<double> yMinimumSpans; // one per y axis
    QVector<Subset2D> subsets;
    // A flow curve drawn ramp by ramp (stress or viscosity against rate).
    bool byRamp = false;

    // The chart's point count: wide enough for its longest subset (for a
    // flow curve, every sample it draws).
    qsizetype pointCount() const;
    bool isEmpty() const { return pointCount() == 0; }
};

struct Point3D
{
    double x = 0;
    double y = 0;
    double z = 0;
    friend bool operator==(const Point3D &, const Point3D &) = default;
};

} // namespace review
Q_DECLARE_TYPEINFO(review::Point3D, Q_PRIMITIVE_TYPE);
namespace review {

// What the 3D chart shows: one subset of points, viscosity always on y.
struct Chart3D
{
    int type = 0;
    QString title;
    QString subtitle;
    QString xLabel;
    QString yLabel;
    QString zLabel;
    // The narrowest range each axis shows (0: the data's own).
    double xMinimumSpan = 0;
    double yMinimumSpan = 0;
    double zMinimumSpan = 0;
    QVector<Point3D> points;
};

} // namespace review
