/*
 * Thins 2D and 3D series for drawing while keeping their extremes. For 2D, points are first
 * checked against the axis scales, then bucketed along x (log10 x on a log axis), and each run of
 * consecutive points in one bucket is reduced to at most four points. drawnSegments splits a
 * subset at its breaks and thins every piece on one grid spanning the whole subset. decimate3D
 * keeps the lowest and highest y of each cell in an x–z grid.
 */
#include "decimation.h"
#include "rheology/vectorstate.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace review {

namespace {

bool finite(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

bool finite(const Point3D &p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Emits a run's first, lowest, highest and last point in index order.
void emitRun(const QVector<QPointF> &points, qsizetype first, qsizetype last, qsizetype low, qsizetype high,
             QVector<QPointF> &out)
{
    qsizetype keep[4] = {first, low, high, last};
    // Sorting puts the four indices back in stored order and makes equal ones adjacent, so a
    // one-point run (all four equal) is emitted once.
    std::sort(std::begin(keep), std::end(keep));
    qsizetype previous = -1;
    for (qsizetype i : keep) {
        if (i != previous)
            out.append(points.at(i));
        previous = i;
    }
}

} // namespace

QVector<QPointF> drawablePoints(const QVector<QPointF> &points, AxisScale xScale, AxisScale yScale)
{
    const auto drawable = [xScale, yScale](const QPointF &p) {
        // A log axis needs positive values, so a point with x <= 0 is dropped only when x is on a
        // log scale; y is checked the same way.
        return finite(p) && (xScale == AxisScale::Linear || p.x() > 0) && (yScale == AxisScale::Linear || p.y() > 0);
    };
    // Usually every point can be drawn: hand back the same (shared) data.
    if (std::all_of(points.begin(), points.end(), drawable))
        return points;
    QVector<QPointF> out;
    out.reserve(points.size());
    for (const QPointF &p : points)
        if (drawable(p))
            out.append(p);
    return out;
}

namespace {

double positionOf(const QPointF &p, AxisScale xScale)
{
    return xScale == AxisScale::Log ? std::log10(p.x()) : p.x();
}

bool usableOn(const QPointF &p, AxisScale xScale)
{
    return finite(p) && (xScale == AxisScale::Linear || p.x() > 0);
}

// Thins usable points into `buckets` slices of lo..hi (positions on the x
// axis), appending to out.
void thin(const QVector<QPointF> &points, int buckets, AxisScale xScale, double lo, double hi, QVector<QPointF> &out)
{
    const double span = hi - lo;
    // When all usable x are equal the span is zero, and every point falls into bucket 0.
    const double scale = span > 0 ? buckets / span : 0;
    qsizetype first = -1, last = -1, low = -1, high = -1;
    int runBucket = -1;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPointF &p = points.at(i);
        if (!usableOn(p, xScale))
            continue;
        // The point at hi would land in bucket `buckets`, so it is clamped into the last one: with
        // 4 buckets over 0..8, x = 8 maps to 4 and becomes 3, while x = 3 maps to 1.
        const int bucket = std::clamp(int((positionOf(p, xScale) - lo) * scale), 0, buckets - 1);
        // A run ends whenever the bucket changes; x need not ascend, so a bucket visited again
        // later opens a new run.
        if (bucket != runBucket) {
            if (first >= 0)
                emitRun(points, first, last, low, high, out);
            runBucket = bucket;
            first = last = low = high = i;
            continue;
        }
        last = i;
        if (p.y() < points.at(low).y())
            low = i;
        if (p.y() > points.at(high).y())
            high = i;
    }
    // The loop only flushes a run when the next one starts, so the final run is emitted here.
    if (first >= 0)
        emitRun(points, first, last, low, high, out);
}

} // namespace

QVector<QPointF> decimateMinMax(const QVector<QPointF> &points, int buckets, AxisScale xScale)
{
    // At least one bucket, so buckets - 1 in thin is never negative.
    buckets = std::max(buckets, 1);
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    qsizetype usableCount = 0;
    for (const QPointF &p : points) {
        if (!usableOn(p, xScale))
            continue;
        ++usableCount;
        const double t = positionOf(p, xScale);
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    // Small series need no thinning: with 100 buckets, up to 400 usable points are returned as
    // they are, minus the unusable ones.
    if (usableCount <= 4 * qsizetype(buckets)) {
        // Nothing was dropped, so the input itself comes back.
        if (usableCount == points.size())
            return points;
        QVector<QPointF> out;
        out.reserve(usableCount);
        for (const QPointF &p : points)
            if (usableOn(p, xScale))
                out.append(p);
        return out;
    }
    QVector<QPointF> out;
    out.reserve(4 * qsizetype(buckets) + 4);
    thin(points, buckets, xScale, lo, hi, out);
    return out;
}

QVector<QVector<QPointF>> drawnSegments(const Subset2D &subset, int buckets, AxisScale xScale, AxisScale yScale)
{
    if (subset.breaks.isEmpty())
        return {decimateMinMax(drawablePoints(subset.points, xScale, yScale), buckets, xScale)};

    buckets = std::max(buckets, 1);
    QVector<QVector<QPointF>> pieces;
    qsizetype begin = 0;
    for (qsizetype i = 0; i <= subset.breaks.size(); ++i) {
        // Each break is clamped between the previous end and the size: breaks {3, 2} over 10
        // points give pieces 0..3, an empty 3..3, then 3..10.
        const qsizetype end = i < subset.breaks.size() ? std::clamp(subset.breaks.at(i), begin, subset.points.size())
                                                       : subset.points.size();
        pieces.append(drawablePoints(subset.points.mid(begin, end - begin), xScale, yScale));
        begin = end;
    }
    // Empty pieces (from repeated or out-of-order breaks, or pieces with no drawable point) are
    // dropped.
    pieces.removeIf([](const QVector<QPointF> &piece) { return piece.isEmpty(); });

    qsizetype count = 0;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (const QVector<QPointF> &piece : std::as_const(pieces)) {
        count += piece.size();
        for (const QPointF &p : piece) {
            lo = std::min(lo, positionOf(p, xScale));
            hi = std::max(hi, positionOf(p, xScale));
        }
    }
    // The limit counts all pieces together, so a subset that fits is kept whole, with every piece
    // unthinned.
    if (count <= 4 * qsizetype(buckets))
        return pieces;
    // One grid over the whole subset, as if it had no breaks.
    for (QVector<QPointF> &piece : pieces) {
        QVector<QPointF> thinned;
        // Thinning each piece separately starts fresh runs at every break, so no run joins points
        // across an interruption.
        thin(piece, buckets, xScale, lo, hi, thinned);
        piece = std::move(thinned);
    }
    return pieces;
}

QVector<Point3D> decimate3D(const QVector<Point3D> &points, int maxPoints)
{
    rheology::clearUpperVectorState();
    qsizetype finiteCount = 0;
    double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, z0 = x0, z1 = -x0;
    for (const Point3D &p : points) {
        if (!finite(p))
            continue;
        ++finiteCount;
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        z0 = std::min(z0, p.z);
        z1 = std::max(z1, p.z);
    }
    // Small clouds skip the grid and keep just their finite points in stored order.
    if (finiteCount <= maxPoints) {
        QVector<Point3D> out;
        out.reserve(finiteCount);
        for (const Point3D &p : points)
            if (finite(p))
                out.append(p);
        return out;
    }

    // Two points per cell: the lowest and the highest viscosity.
    const int side = std::max(1, int(std::sqrt(std::max(maxPoints, 2) / 2.0)));
    // If all x are equal, sx is zero and every point falls into column 0; z is handled the same
    // way.
    const double sx = x1 > x0 ? side / (x1 - x0) : 0;
    const double sz = z1 > z0 ? side / (z1 - z0) : 0;
    QVector<qsizetype> low(qsizetype(side) * side, -1), high(qsizetype(side) * side, -1);
    for (qsizetype i = 0; i < points.size(); ++i) {
        const Point3D &p = points.at(i);
        if (!finite(p))
            continue;
        // The point at x1 would land in column side, so it is clamped into the last one.
        const int cx = std::min(int((p.x - x0) * sx), side - 1);
        const int cz = std::min(int((p.z - z0) * sz), side - 1);
        const qsizetype cell = qsizetype(cz) * side + cx;
        // -1 marks a cell with no point yet; the first point becomes both its low and its high.
        if (low[cell] < 0 || p.y < points.at(low[cell]).y)
            low[cell] = i;
        if (high[cell] < 0 || p.y > points.at(high[cell]).y)
            high[cell] = i;
    }
    QVector<Point3D> out;
    // Output goes cell by cell, row by row in z, so it does not keep the stored order.
    for (qsizetype cell = 0; cell < low.size(); ++cell) {
        if (low[cell] < 0)
            continue;
        out.append(points.at(low[cell]));
        // A cell holding a single point, or points of equal y, gives one point rather than a
        // duplicate.
        if (high[cell] != low[cell])
            out.append(points.at(high[cell]));
    }
    return out;
}

} // namespace review
