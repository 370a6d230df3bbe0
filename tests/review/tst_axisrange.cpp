#include "review/axisrange.h"
#include "review/chartseries.h"
#include "review/reviewfixture.h"
#include <QtTest>
#include <cmath>
#include <limits>

using namespace review;

Q_DECLARE_METATYPE(review::AxisSteps)
Q_DECLARE_METATYPE(review::Point3D)

namespace {

bool onWholeStep(double v, double step)
{
    return std::abs(v / step - std::round(v / step)) < 1e-6;
}

} // namespace

class tst_AxisRange : public QObject
{
    Q_OBJECT
private slots:
    void chosenScale_data();
    void chosenScale();
    void everyRangeReadable_data();
    void everyRangeReadable();
    void threeDAxesFromTheirData();
    void threeDAxesKeepTheirQuantitysSpan_data();
    void threeDAxesKeepTheirQuantitysSpan();
    void pointSizeShrinksAsTheCloudFills();
};

void tst_AxisRange::chosenScale_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<AxisSteps>("steps");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QString>("format");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto minutes = AxisSteps::Minutes;
    const auto decimal = AxisSteps::Decimal;
    // Time in minutes, from seconds to days.
    QTest::newRow("40 s") << 0.05 << 0.7 << minutes << QStringList{"0.0", "0.2", "0.4", "0.6", "0.8"} << "%.1f";
    QTest::newRow("5 min") << 0.5 << 5.0 << minutes << QStringList{"0", "1", "2", "3", "4", "5"} << "%.0f";
    QTest::newRow("2 h") << 0.5 << 144.0 << minutes << QStringList{"0", "30", "60", "90", "120", "150"} << "%.0f";
    QTest::newRow("2 h, decimal") << 0.5 << 144.0 << decimal << QStringList{"0", "25", "50", "75", "100", "125", "150"}
                                  << "%.0f";
    QTest::newRow("9 h") << 1.0 << 540.0 << minutes << QStringList{"0", "120", "240", "360", "480", "600"} << "%.0f";
    QTest::newRow("3 days") << 0.0 << 4320.0 << minutes
                            << QStringList{"0", "720", "1440", "2160", "2880", "3600", "4320"} << "%.0f";
    QTest::newRow("10 days") << 2.0 << 14400.0 << minutes << QStringList{"0", "2880", "5760", "8640", "11520", "14400"}
                             << "%.0f";
    // Other quantities.
    QTest::newRow("shear rates") << 0.0 << 300.0 << decimal << QStringList{"0", "50", "100", "150", "200", "250", "300"}
                                 << "%.0f";
    QTest::newRow("viscosities") << 41.57 << 149.98 << decimal
                                 << QStringList{"40", "60", "80", "100", "120", "140", "160"} << "%.0f";
    QTest::newRow("large viscosities") << 1200.0 << 98000.0 << decimal
                                       << QStringList{"0", "20000", "40000", "60000", "80000", "100000"} << "%.0f";
    QTest::newRow("below zero") << -12.0 << 37.0 << decimal << QStringList{"-20", "-10", "0", "10", "20", "30", "40"}
                                << "%.0f";
    // Ranges of (almost) no width: widened to 1 % of the value.
    QTest::newRow("all equal") << 150.0 << 150.0 << decimal
                               << QStringList{"149.25", "149.50", "149.75", "150.00", "150.25", "150.50", "150.75"}
                               << "%.2f";
    QTest::newRow("tiny range") << 100.0001 << 100.0003 << decimal
                                << QStringList{"99.4", "99.6", "99.8", "100.0", "100.2", "100.4", "100.6"} << "%.1f";
    QTest::newRow("single point in time")
        << 0.5 << 0.5 << minutes << QStringList{"0.497", "0.498", "0.499", "0.500", "0.501", "0.502", "0.503"}
        << "%.3f";
    QTest::newRow("all zero") << 0.0 << 0.0 << decimal << QStringList{"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}
                              << "%.1f";
    QTest::newRow("all equal below zero")
        << -5.0 << -5.0 << decimal << QStringList{"-5.03", "-5.02", "-5.01", "-5.00", "-4.99", "-4.98", "-4.97"}
        << "%.2f";
    // No usable data: the empty axis.
    QTest::newRow("not a number") << nan << 3.0 << decimal << QStringList{"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}
                                  << "%.1f";
    QTest::newRow("infinite") << 0.0 << inf << decimal << QStringList{"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}
                              << "%.1f";
    QTest::newRow("no points") << inf << -inf << decimal << QStringList{"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}
                               << "%.1f";
}

void tst_AxisRange::chosenScale()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(AxisSteps, steps);
    QFETCH(QStringList, labels);
    QFETCH(QString, format);
    const AxisRange s = axisRange(min, max, kMaxAxisSegments, steps);
    QCOMPARE(s.labels(), labels);
    QCOMPARE(s.segments, labels.size() - 1);
    QCOMPARE(s.labelFormat(), format);
    QCOMPARE(QString::number(s.low, 'f', s.decimals), labels.first());
    QCOMPARE(QString::number(s.high, 'f', s.decimals), labels.last());
    QVERIFY(qFuzzyCompare(s.high - s.low, s.step * s.segments));
}

// Every span from a second of time to ten days, at offsets from zero and far
// from it: the axis holds the data, fills the floor (no thin strip), and
// has few, round, distinct labels.
void tst_AxisRange::everyRangeReadable_data()
{
    QTest::addColumn<AxisSteps>("steps");
    QTest::addColumn<double>("offset");
    QTest::newRow("minutes from zero") << AxisSteps::Minutes << 0.0;
    QTest::newRow("minutes from 37 min") << AxisSteps::Minutes << 37.3;
    QTest::newRow("decimal from zero") << AxisSteps::Decimal << 0.0;
    QTest::newRow("decimal around 150") << AxisSteps::Decimal << 149.1;
    QTest::newRow("decimal below zero") << AxisSteps::Decimal << -63.7;
}

void tst_AxisRange::everyRangeReadable()
{
    QFETCH(AxisSteps, steps);
    QFETCH(double, offset);
    for (double span = 1.0 / 60; span < 14400; span *= 1.07) {
        const double min = offset;
        const double max = offset + span;
        const AxisRange s = axisRange(min, max, kMaxAxisSegments, steps);
        const QString at = QStringLiteral("span %1 from %2").arg(span).arg(offset);
        QVERIFY2(s.low <= min + 1e-9 * std::abs(min) && s.high >= max - 1e-9 * std::abs(max), qPrintable(at));
        QVERIFY2(s.segments >= 3 && s.segments <= kMaxAxisSegments, qPrintable(at));
        // The data covers over half the axis, whatever its span (down to the
        // 1 % of its value that a range is widened to).
        const double shown = std::max(span, std::max(std::abs(min), std::abs(max)) / 100);
        QVERIFY2(shown / (s.high - s.low) >= 0.55,
                 qPrintable(at + QStringLiteral(" fills %1").arg(shown / (s.high - s.low))));
        QVERIFY2(onWholeStep(s.low, s.step) && onWholeStep(s.high, s.step), qPrintable(at));
        const QStringList labels = s.labels();
        QCOMPARE(labels.size(), s.segments + 1);
        QCOMPARE(QSet<QString>(labels.cbegin(), labels.cend()).size(), labels.size());
        for (const QString &label : labels)
            QVERIFY2(label.size() <= 8, qPrintable(at + QStringLiteral(": ") + label));
        if (min >= 0)
            QVERIFY2(s.low >= 0, qPrintable(at));
    }
}

// A short test (5 min) against a long one (9 h): each axis is scaled to its
// own quantity, time in clock steps, the others in decimal steps.
void tst_AxisRange::threeDAxesFromTheirData()
{
    reviewfixture::RunShape shortTest;
    shortTest.steps = 1;
    shortTest.ordinaryPerStep = 4;
    shortTest.rampPoints = 6; // 10 samples 30 s apart: 0.5 to 5 min
    reviewfixture::RunShape longTest = shortTest;
    longTest.steps = 6;
    longTest.ordinaryPerStep = 170; // 6 × 176 samples: 0.5 to 528 min

    const Chart3DRanges rateTime =
        chart3DRanges(buildChart3D(ViscRateTime, reviewfixture::makeRun(shortTest), DataFilter::All, "Short"));
    QCOMPARE(rateTime.x.labels(), QStringList({"0", "1", "2", "3", "4", "5"}));            // time (min)
    QCOMPARE(rateTime.z.labels(), QStringList({"50", "100", "150", "200", "250", "300"})); // shear rate
    QVERIFY(rateTime.y.segments >= 3);

    const auto longRun = reviewfixture::makeRun(longTest);
    const Chart3DRanges tempTime = chart3DRanges(buildChart3D(ViscTempTime3D, longRun, DataFilter::All, "Long"));
    QCOMPARE(tempTime.z.step, 120.0); // time in whole hours
    QCOMPARE(tempTime.z.low, 0.0);
    QCOMPARE(tempTime.z.high, 600.0);
    // Sample temperatures 80 to 349 °F.
    QCOMPARE(tempTime.x.labels(), QStringList({"50", "100", "150", "200", "250", "300", "350"}));

    // A stopped rotor's viscosity is not a number to scale by; the other
    // points still are.
    Chart3D withGap = buildChart3D(ViscRateTemp, reviewfixture::makeRun(shortTest), DataFilter::All, "Gap");
    const Chart3DRanges before = chart3DRanges(withGap);
    withGap.points.append({std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 100});
    const Chart3DRanges after = chart3DRanges(withGap);
    QCOMPARE(after.x.labels(), before.x.labels());
    QCOMPARE(after.y.labels(), before.y.labels());

    // No points: the empty axes, not a failure.
    const Chart3DRanges empty = chart3DRanges(chart3DLayout(ViscRateTime));
    QCOMPARE(empty.x.labels(), QStringList({"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}));
}

// A steady reading's last-digit noise must not fill a 3D axis: each axis
// is at least its quantity's span wide, and wider data keeps its own range.
void tst_AxisRange::threeDAxesKeepTheirQuantitysSpan_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVector<Point3D>>("points");
    QTest::addColumn<QChar>("axis");
    QTest::addColumn<double>("span");
    QTest::addColumn<double>("low"); // NaN: not checked

    const double any = std::numeric_limits<double>::quiet_NaN();
    // Temperature on x, viscosity on y, shear rate on z.
    const QVector<Point3D> steady{{150.02, 52.01, 100.0}, {150.05, 52.04, 100.0}, {150.03, 52.02, 100.0}};
    QTest::newRow("temperature 0.03 F") << int(ViscRateTemp) << steady << QChar('x') << 10.0 << any;
    QTest::newRow("viscosity 0.03 cP") << int(ViscRateTemp) << steady << QChar('y') << 10.0 << any;
    QTest::newRow("one shear rate") << int(ViscRateTemp) << steady << QChar('z') << 10.0 << any;
    // Time on x (rate-time) or z (temperature-time), in minutes.
    const QVector<Point3D> secondsApart{{0.5, 40.0, 100.0}, {0.6, 41.0, 170.0}, {0.7, 42.0, 511.0}};
    QTest::newRow("12 s of time, x") << int(ViscRateTime) << secondsApart << QChar('x') << 1.0 << 0.0;
    const QVector<Point3D> tempTime{{150.0, 40.0, 0.5}, {151.0, 41.0, 0.6}, {152.0, 42.0, 0.7}};
    QTest::newRow("12 s of time, z") << int(ViscTempTime3D) << tempTime << QChar('z') << 1.0 << 0.0;
    QTest::newRow("2 F, temperature-time") << int(ViscTempTime3D) << tempTime << QChar('x') << 10.0 << any;
    // A thin fluid near zero: the axis starts at zero, never below it.
    const QVector<Point3D> water{{75.0, 0.9, 100.0}, {75.1, 1.1, 100.0}};
    QTest::newRow("1 cP from zero") << int(ViscRateTemp) << water << QChar('y') << 10.0 << 0.0;
    // Wide data keeps its own range.
    const QVector<Point3D> wide{{80.0, 20.0, 50.0}, {350.0, 900.0, 511.0}};
    QTest::newRow("wide temperatures") << int(ViscRateTemp) << wide << QChar('x') << 270.0 << any;
}

void tst_AxisRange::threeDAxesKeepTheirQuantitysSpan()
{
    QFETCH(int, type);
    QFETCH(QVector<Point3D>, points);
    QFETCH(QChar, axis);
    QFETCH(double, span);
    QFETCH(double, low);
    Chart3D chart = chart3DLayout(type);
    chart.points = points;
    const Chart3DRanges ranges = chart3DRanges(chart);
    const AxisRange &r = axis == 'x' ? ranges.x : axis == 'y' ? ranges.y : ranges.z;
    double dataLow = std::numeric_limits<double>::infinity();
    double dataHigh = -dataLow;
    for (const Point3D &p : points) {
        const double v = axis == 'x' ? p.x : axis == 'y' ? p.y : p.z;
        dataLow = std::min(dataLow, v);
        dataHigh = std::max(dataHigh, v);
    }
    QVERIFY2(r.high - r.low >= span - 1e-9, qPrintable(r.labels().join(' ')));
    QVERIFY(r.low <= dataLow && r.high >= dataHigh);
    QVERIFY(r.segments <= kMaxAxisSegments);
    if (!std::isnan(low))
        QCOMPARE(r.low, low);
    // Not blown up beyond a couple of steps around the span.
    QVERIFY2(r.high - r.low <= std::max(span, dataHigh - dataLow) * 2.5, qPrintable(r.labels().join(' ')));
}

void tst_AxisRange::pointSizeShrinksAsTheCloudFills()
{
    float previous = 1;
    for (qsizetype n : {1, 10, 300, 301, 3000, 3001, 20000}) {
        const float size = chart3DItemSize(n);
        QVERIFY(size <= previous);
        QVERIFY(size >= 0.02f && size <= 0.1f);
        previous = size;
    }
}

QTEST_MAIN(tst_AxisRange)
#include "tst_axisrange.moc"
