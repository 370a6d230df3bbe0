#include "review/chartdrawing.h"
#include "review/decimation.h"
#include <QRandomGenerator>
#include <QtTest>
#include <cmath>
#include <limits>

using namespace review;

namespace {

// Lowest and highest y per slice of x, the envelope a chart draws.
struct Envelope
{
    QVector<double> low, high;
};

Envelope envelope(const QVector<QPointF> &points, int buckets, double x0, double x1, bool logX)
{
    Envelope e{QVector<double>(buckets, std::numeric_limits<double>::infinity()),
               QVector<double>(buckets, -std::numeric_limits<double>::infinity())};
    const double a = logX ? std::log10(x0) : x0;
    const double b = logX ? std::log10(x1) : x1;
    for (const QPointF &p : points) {
        const double t = logX ? std::log10(p.x()) : p.x();
        const int k = std::min(int((t - a) * (buckets / (b - a))), buckets - 1);
        e.low[k] = std::min(e.low[k], p.y());
        e.high[k] = std::max(e.high[k], p.y());
    }
    return e;
}

// A noisy time series with narrow spikes up and down at random places.
QVector<QPointF> spikySeries(int n, quint32 seed, QVector<qsizetype> *spikes)
{
    QRandomGenerator rng(seed);
    QVector<QPointF> pts;
    pts.reserve(n);
    double y = 100;
    for (int i = 0; i < n; ++i) {
        y += rng.generateDouble() - 0.5;
        pts.append({i * 0.5, y});
    }
    for (int k = 0; k < 40; ++k) {
        const qsizetype at = rng.bounded(n);
        pts[at].setY(pts[at].y() + (k % 2 ? -1 : 1) * (500 + k));
        spikes->append(at);
    }
    return pts;
}

} // namespace

class tst_Decimation : public QObject
{
    Q_OBJECT
private slots:
    void shortSeriesUnchanged();
    void keepsEnvelopeAndPeaks_data();
    void keepsEnvelopeAndPeaks();
    void logAxisBucketsInLogSpace();
    void undrawablePointsLeftOut();
    void constantX();
    void cloudKeepsExtremes();
    void piecesOfABrokenLine_data();
    void piecesOfABrokenLine();
    void longBrokenLineThinnedOnOneGrid();
    void markersThinnedToCells();
};

void tst_Decimation::shortSeriesUnchanged()
{
    QVector<QPointF> pts;
    for (int i = 0; i < 400; ++i)
        pts.append({double(i), std::sin(i * 0.1)});
    QCOMPARE(decimateMinMax(pts, 100), pts);
    QCOMPARE(decimateMinMax({}, 100), QVector<QPointF>());
}

void tst_Decimation::keepsEnvelopeAndPeaks_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("buckets");
    QTest::addColumn<quint32>("seed");
    QTest::newRow("1e6 into 1600") << 1000000 << 1600 << 7u;
    QTest::newRow("1e5 into 800") << 100000 << 800 << 11u;
    QTest::newRow("just over the limit") << 4001 << 1000 << 3u;
}

void tst_Decimation::keepsEnvelopeAndPeaks()
{
    QFETCH(int, count);
    QFETCH(int, buckets);
    QFETCH(quint32, seed);
    QVector<qsizetype> spikes;
    const QVector<QPointF> pts = spikySeries(count, seed, &spikes);
    const QVector<QPointF> out = decimateMinMax(pts, buckets);

    QVERIFY(out.size() <= 4 * buckets);
    QVERIFY(out.size() >= buckets);
    QCOMPARE(out.first(), pts.first());
    QCOMPARE(out.last(), pts.last());
    // Every kept point is an input point, in input order.
    qsizetype at = 0;
    for (const QPointF &p : out) {
        while (at < pts.size() && pts[at] != p)
            ++at;
        QVERIFY2(at < pts.size(), "point not from the input or out of order");
    }
    // The same envelope, slice by slice, so every spike still shows.
    const Envelope a = envelope(pts, buckets, pts.first().x(), pts.last().x(), false);
    const Envelope b = envelope(out, buckets, pts.first().x(), pts.last().x(), false);
    QCOMPARE(b.low, a.low);
    QCOMPARE(b.high, a.high);
    // Each spike is the extreme of its slice (unless a bigger one shares
    // it) and is kept as a point of its own.
    const double x0 = pts.first().x(), x1 = pts.last().x();
    int kept = 0;
    for (qsizetype s : spikes) {
        const int k = std::min(int((pts[s].x() - x0) * (buckets / (x1 - x0))), buckets - 1);
        if (pts[s].y() == a.high[k] || pts[s].y() == a.low[k]) {
            QVERIFY(out.contains(pts[s]));
            ++kept;
        }
    }
    QVERIFY(kept >= spikes.size() - 4);
}

void tst_Decimation::logAxisBucketsInLogSpace()
{
    // Shear rates from 0.01 to 1000 1/s: on a log axis the low decades get
    // as many slices as the high ones.
    QVector<QPointF> pts;
    const int n = 50000;
    for (int i = 0; i < n; ++i) {
        const double x = std::pow(10.0, -2 + 5.0 * i / (n - 1));
        pts.append({x, std::sin(i * 0.37) * (i % 997 == 0 ? 50 : 1)});
    }
    pts.prepend({0, 1e6}); // cannot be drawn on a log axis
    const QVector<QPointF> out = decimateMinMax(pts, 500, AxisScale::Log);
    QVERIFY(out.size() <= 2000);
    QVERIFY(!out.contains(QPointF(0, 1e6)));
    QVector<QPointF> positive = pts.mid(1);
    const Envelope a = envelope(positive, 500, 0.01, 1000, true);
    const Envelope b = envelope(out, 500, 0.01, 1000, true);
    QCOMPARE(b.low, a.low);
    QCOMPARE(b.high, a.high);
}

void tst_Decimation::undrawablePointsLeftOut()
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QVector<QPointF> pts = {{1, 1}, {2, inf}, {nan, 3}, {-1, 4}, {5, -2}};
    QCOMPARE(decimateMinMax(pts, 100), QVector<QPointF>({{1, 1}, {-1, 4}, {5, -2}}));
    QCOMPARE(drawablePoints(pts, AxisScale::Log, AxisScale::Linear), QVector<QPointF>({{1, 1}, {5, -2}}));
    QCOMPARE(drawablePoints(pts, AxisScale::Linear, AxisScale::Log), QVector<QPointF>({{1, 1}, {-1, 4}}));
}

void tst_Decimation::constantX()
{
    // A whole series at one x (a long hold at one shear rate) is one slice:
    // its first, lowest, highest and last points.
    QVector<QPointF> pts;
    for (int i = 0; i < 10000; ++i)
        pts.append({100, double((i * 7919) % 1000)});
    const QVector<QPointF> out = decimateMinMax(pts, 100);
    QVERIFY(out.size() <= 4);
    QVERIFY(out.contains(QPointF(100, 0)));
    QVERIFY(out.contains(QPointF(100, 999)));
}

void tst_Decimation::cloudKeepsExtremes()
{
    QRandomGenerator rng(5);
    QVector<Point3D> pts;
    for (int i = 0; i < 200000; ++i)
        pts.append({rng.generateDouble() * 100, rng.generateDouble() * 10, rng.generateDouble() * 300});
    pts[1234].y = 5000;
    pts[4321].y = -5000;
    pts.append({std::numeric_limits<double>::quiet_NaN(), 1, 1});
    const QVector<Point3D> out = decimate3D(pts, 20000);
    QVERIFY(out.size() <= 20000);
    QVERIFY(out.contains(pts[1234]));
    QVERIFY(out.contains(pts[4321]));
    QCOMPARE(decimate3D(pts.mid(0, 100), 20000), pts.mid(0, 100));
}

// Short subsets: the pieces are the drawable points between the breaks;
// breaks at the ends, twice, or past the end leave no empty piece.
void tst_Decimation::piecesOfABrokenLine_data()
{
    QTest::addColumn<QList<qsizetype>>("breaks");
    QTest::addColumn<QList<int>>("pieceSizes");
    QTest::addColumn<bool>("logX");

    QTest::newRow("no break") << QList<qsizetype>{} << QList<int>{10} << false;
    QTest::newRow("one break") << QList<qsizetype>{4} << QList<int>{4, 6} << false;
    QTest::newRow("two breaks") << QList<qsizetype>{2, 7} << QList<int>{2, 5, 3} << false;
    QTest::newRow("at both ends, twice, past the end")
        << QList<qsizetype>{0, 4, 4, 10, 12} << QList<int>{4, 6} << false;
    // On a log x axis the first point (x = 0) cannot be drawn.
    QTest::newRow("log x") << QList<qsizetype>{1, 4} << QList<int>{3, 6} << true;
    QTest::newRow("log x, a piece with nothing to draw") << QList<qsizetype>{1} << QList<int>{9} << true;
}

void tst_Decimation::piecesOfABrokenLine()
{
    QFETCH(QList<qsizetype>, breaks);
    QFETCH(QList<int>, pieceSizes);
    QFETCH(bool, logX);
    Subset2D subset;
    for (int i = 0; i < 10; ++i)
        subset.points.append({double(i), 10.0 + i});
    subset.breaks = QVector<qsizetype>(breaks.begin(), breaks.end());
    const AxisScale x = logX ? AxisScale::Log : AxisScale::Linear;

    const QVector<QVector<QPointF>> pieces = drawnSegments(subset, 100, x, AxisScale::Linear);
    QList<int> sizes;
    QVector<QPointF> joined;
    for (const QVector<QPointF> &piece : pieces) {
        sizes << int(piece.size());
        joined += piece;
    }
    QCOMPARE(sizes, pieceSizes);
    QCOMPARE(joined, drawablePoints(subset.points, x, AxisScale::Linear));
}

// A long line broken twice is thinned on the grid of the whole line: each
// piece keeps its own ends and extremes, and together they draw no more than
// the unbroken line (plus the runs the breaks split).
void tst_Decimation::longBrokenLineThinnedOnOneGrid()
{
    QVector<qsizetype> spikes;
    Subset2D subset;
    subset.points = spikySeries(60000, 7, &spikes);
    subset.breaks = {20011, 45007};
    const int buckets = 500;
    const QVector<QVector<QPointF>> pieces = drawnSegments(subset, buckets, AxisScale::Linear, AxisScale::Linear);
    QCOMPARE(pieces.size(), 3);

    Subset2D whole = subset;
    whole.breaks.clear();
    const QVector<QVector<QPointF>> unbroken = drawnSegments(whole, buckets, AxisScale::Linear, AxisScale::Linear);
    QCOMPARE(unbroken.size(), 1);
    QCOMPARE(unbroken.first(), decimateMinMax(subset.points, buckets));

    qsizetype drawn = 0;
    qsizetype begin = 0;
    for (int k = 0; k < 3; ++k) {
        const qsizetype end = k < 2 ? subset.breaks[k] : subset.points.size();
        const QVector<QPointF> part = subset.points.mid(begin, end - begin);
        const QVector<QPointF> &piece = pieces[k];
        QCOMPARE(piece.first(), part.first());
        QCOMPARE(piece.last(), part.last());
        const auto [lo, hi] = std::minmax_element(part.begin(), part.end(),
                                                  [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); });
        QVERIFY(piece.contains(*lo));
        QVERIFY(piece.contains(*hi));
        // In order, and nothing from another piece.
        for (qsizetype i = 1; i < piece.size(); ++i)
            QVERIFY(piece[i].x() > piece[i - 1].x());
        QVERIFY(piece.first().x() >= part.first().x() && piece.last().x() <= part.last().x());
        drawn += piece.size();
        begin = end;
    }
    // Each break splits at most one slice's run into two (four more points).
    QVERIFY2(drawn <= unbroken.first().size() + 2 * 4, qPrintable(QString::number(drawn)));
    // Every peak the unbroken line shows stays.
    for (qsizetype at : spikes) {
        const QPointF p = subset.points[at];
        if (!unbroken.first().contains(p))
            continue;
        bool kept = false;
        for (const QVector<QPointF> &piece : pieces)
            kept = kept || piece.contains(p);
        QVERIFY(kept);
    }
}

QTEST_GUILESS_MAIN(tst_Decimation)
void tst_Decimation::markersThinnedToCells()
{
    // The faint samples of a flow curve: in time order they cycle through a
    // few shear rates, so no run of them stays within one x slice.
    Chart2D chart;
    chart.yLabels = {QStringLiteral("Stress")};
    Subset2D faint;
    faint.style = Subset2D::Style::FaintMarkers;
    QRandomGenerator rng(7);
    for (int i = 0; i < 100000; ++i)
        faint.points.append({100 + 0.1 * (i % 13), 40 + 10 * std::sin(i * 3e-5) + rng.generateDouble()});
    faint.points.append({300, 55}); // alone at the far right
    faint.points.append({101, 80}); // the one high point
    Subset2D ramp;
    ramp.style = Subset2D::Style::Markers;
    for (int j = 0; j < 10; ++j)
        ramp.points.append({300.0 - 25 * j, 4.788 * std::pow(300.0 - 25 * j, 0.55)});
    chart.subsets = {faint, ramp};

    constexpr int kBuckets = 800;
    const DrawnChart2D drawn = drawChart2D(chart, AxisScale::Linear, AxisScale::Linear, kBuckets);
    QCOMPARE(drawn.subsets.size(), 2);
    QCOMPARE(drawn.subsets[0].size(), 1);
    const QList<QPointF> &kept = drawn.subsets[0].first();
    QVERIFY2(kept.size() < 5000, qPrintable(QString::number(kept.size())));
    QVERIFY(kept.contains(QPointF(300, 55)));
    QVERIFY(kept.contains(QPointF(101, 80)));
    // Every sample has a kept marker in its own cell of the grid.
    const double cellWidth = (300 - 100) / (kBuckets / 4.0);
    const double cellHeight = (80 - 30) / (kBuckets / 6.0);
    for (int i = 0; i < faint.points.size(); i += 97) {
        const QPointF &p = faint.points[i];
        const bool covered = std::any_of(kept.begin(), kept.end(), [&](const QPointF &q) {
            return std::abs(q.x() - p.x()) <= cellWidth && std::abs(q.y() - p.y()) <= cellHeight;
        });
        QVERIFY2(covered, qPrintable(QStringLiteral("%1, %2").arg(p.x()).arg(p.y())));
    }
    // A ramp's few markers and the axis ranges are those of every point.
    QCOMPARE(drawn.subsets[1], QVector<QList<QPointF>>{ramp.points});
    QCOMPARE(drawn.xRange.lo, 75.0);
    QCOMPARE(drawn.xRange.hi, 300.0);
    QCOMPARE(drawn.yRanges[0].hi, ramp.points.first().y());
}

#include "tst_decimation.moc"
