/*
 * Checks what the review chart builders make of stored samples: the type lists, labels and unit
 * conversions, point order, where filtering applies, per-ramp flow-curve fits, and line breaks at
 * run interruptions. Small hand-made rows come from sample() and mixed(), and whole stepped runs
 * with power-law ramps come from reviewfixture::makeRun(). Most checks compare exact plotted
 * coordinates, so the expected values repeat the viscosity formula 100 · stress / (offset + rate)
 * and the unit conversions the builders apply.
 */
#include "review/chartseries.h"
#include "review/reviewfixture.h"
#include "sequences/unitsystem.h"
#include <QtTest>

using namespace sequences;
using namespace store;

using namespace review;

namespace {

// A type other than 0 marks a ramp sample, the same way reviewfixture::countRamp counts them.
// Fields left unset keep the TestResultRow defaults.
TestResultRow sample(double time, double temp, double rate, double stress, double pH, int type = 0)
{
    TestResultRow r;
    r.resultTime = time;
    r.sampleTemp = temp;
    r.shearRate = rate;
    r.shearStress = stress;
    r.pH = pH;
    r.typeId = type;
    return r;
}

// Three samples out of x order for every type, one of them a ramp sample.
std::vector<TestResultRow> mixed()
{
    // By time the order is 120, 300, 600 s; by shear rate 50, 100, 300; by temperature 32, 122,
    // 212 °F. The 300 s sample at 50 1/s and 32 °F is lowest in both rate and temperature, and the
    // 120 s ramp sample is lowest in time.
    return {sample(600, 212, 100, 478.8, 7.0), sample(120, 122, 300, 957.6, 6.5, 1), sample(300, 32, 50, 47.88, 8.0)};
}

} // namespace

class tst_ChartSeries : public QObject
{
    Q_OBJECT
private slots:
    void typeLists();
    void chartLabelsAndValues_data();
    void chartLabelsAndValues();
    void curvesRunLeftToRightKeepingTies();
    void filterAppliesToFirstTypesOnly();
    void defaultChartSeries();
    void threeDTypes_data();
    void threeDTypes();
    void zeroShearRateStaysFinite();
    void flowCurveByRamp_data();
    void flowCurveByRamp();
    void chartsBeforeAnyTest();
    void linesBreakAtInterruptions_data();
    void linesBreakAtInterruptions();
};

void tst_ChartSeries::typeLists()
{
    // Two-dimensional types are numbered 0 to 5 and three-dimensional types 0 to 2, in these list
    // orders; those are the type numbers the other tests pass.
    QCOMPARE(chartTypeTexts(ChartMode::TwoD),
             QStringList({"Visc, Temp Vs Time", "Shr. Stress Vs. Shr. Rate", "Visc Vs. Sample Temp",
                          "Viscosity Vs. Shear Rate", "Shr. Stress Vs. Time", "Visc Vs. Time"}));
    QCOMPARE(chartTypeTexts(ChartMode::ThreeD),
             QStringList({"Visc Vs. Rate, Time", "Visc Vs. Rate, Temp", "Visc Vs. Temp, Time"}));
    // Only the first 2D type refuses overlays, and no 3D type accepts one.
    for (int t = 0; t < 6; ++t)
        QCOMPARE(isOverlappable(ChartMode::TwoD, t), t != 0);
    for (int t = 0; t < 3; ++t)
        QVERIFY(!isOverlappable(ChartMode::ThreeD, t));
}

// Labels and plotted values must agree in every unit system: EI stresses
// are lb/100 ft², SI temperatures of the viscosity-temperature chart °C.
void tst_ChartSeries::chartLabelsAndValues_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("units");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("xLabel");
    QTest::addColumn<QString>("yLabel");
    QTest::addColumn<QPointF>("firstPoint"); // point of the lowest x

    // Viscosity is expected as 100 · stress / (1e-7 + rate): 47.88 dyn/cm² at 50 1/s gives about
    // 95.76 cP, and 957.6 at 300 1/s gives about 319.2.
    const double visc50 = 100 * 47.88 / (1e-7 + 50);
    const double visc300 = 100 * 957.6 / (1e-7 + 300);
    QTest::newRow("stress-rate CGS") << 1 << 1 << "Shear Stress Vs. Shear Rate"
                                     << "Shear Rate (1/S)"
                                     << "Shear Stress (dyn/cm2)" << QPointF(50, 47.88);
    // EI stresses are the dyn/cm² value divided by 4.788, so 47.88 shows as 10 lb/100ft².
    QTest::newRow("stress-rate EI") << 1 << 2 << "Shear Stress Vs. Shear Rate"
                                    << "Shear Rate (1/S)"
                                    << "Shear Stress (lb/100ft2)" << QPointF(50, 10);
    QTest::newRow("stress-rate SI") << 1 << 3 << "Shear Stress Vs. Shear Rate"
                                    << "Shear Rate (1/S)"
                                    << "Shear Stress (dyn/cm2)" << QPointF(50, 47.88);
    QTest::newRow("visc-temp CGS") << 2 << 1 << "Viscosity Vs. Temperature"
                                   << "Sample Temperature (°F)"
                                   << "Viscosity (Cp)" << QPointF(32, visc50);
    QTest::newRow("visc-temp EI") << 2 << 2 << "Viscosity Vs. Temperature"
                                  << "Sample Temperature (°F)"
                                  << "Viscosity (Cp)" << QPointF(32, visc50);
    // Only SI converts this chart's temperature, so 32 °F plots as 0 °C; the viscosity stays in cP
    // in all three systems.
    QTest::newRow("visc-temp SI") << 2 << 3 << "Viscosity Vs. Temperature"
                                  << "Sample Temperature (°C)"
                                  << "Viscosity (Cp)" << QPointF(0, visc50);
    QTest::newRow("visc-rate") << 3 << 2 << "Viscosity Vs. Shear Rate"
                               << "Shear Rate (1/S)"
                               << "Viscosity (Cp)" << QPointF(50, visc50);
    // The lowest time, 120 s, is the ramp sample with 957.6 dyn/cm², which EI shows as 200.
    QTest::newRow("stress-time CGS") << 4 << 1 << "Shear Stress vs. Time"
                                     << "Time (S)"
                                     << "Shear Stress (dyn/cm2)" << QPointF(120, 957.6);
    QTest::newRow("stress-time EI") << 4 << 2 << "Shear Stress vs. Time"
                                    << "Time (S)"
                                    << "Shear Stress (lb/100ft2)" << QPointF(120, 200);
    // This chart's time is in minutes, so 120 s plots at 2. Its y label is the bare unit with a
    // trailing space.
    QTest::newRow("visc-time SI") << 5 << 3 << "Viscosity vs. Time"
                                  << "Time (Min)"
                                  << "cP " << QPointF(2, visc300);
}

void tst_ChartSeries::chartLabelsAndValues()
{
    QFETCH(int, type);
    QFETCH(int, units);
    QFETCH(QString, title);
    QFETCH(QString, xLabel);
    QFETCH(QString, yLabel);
    QFETCH(QPointF, firstPoint);

    // Flow curves are drawn ramp by ramp; their values are those of the one
    // curve that overlays compare.
    const Chart2D c = isFlowCurve(type) ? curveChart2D(type, mixed(), units, QStringLiteral("Gel 30"))
                                        : buildChart2D(type, mixed(), units, DataFilter::All, QStringLiteral("Gel 30"));
    QCOMPARE(c.type, type);
    QCOMPARE(c.title, title);
    QCOMPARE(c.subtitle, QStringLiteral("Gel 30"));
    QCOMPARE(c.xLabel, xLabel);
    QCOMPARE(c.yLabels, QStringList{yLabel});
    // The three mixed() samples form one subset, and for flow curves that includes the ramp
    // sample.
    QCOMPARE(c.subsets.size(), 1);
    QCOMPARE(c.subsets[0].label, QStringLiteral("Gel 30"));
    QCOMPARE(c.pointCount(), 3);
    QVERIFY2(qAbs(c.subsets[0].points[0].x() - firstPoint.x()) < 1e-9,
             qPrintable(QString::number(c.subsets[0].points[0].x())));
    // x is compared absolutely, while y is compared relative to its size with a floor of 1, since
    // viscosities reach the hundreds.
    QVERIFY2(qAbs(c.subsets[0].points[0].y() - firstPoint.y()) < 1e-6 * qMax(1.0, qAbs(firstPoint.y())),
             qPrintable(QString::number(c.subsets[0].points[0].y(), 'g', 12)));
}

void tst_ChartSeries::curvesRunLeftToRightKeepingTies()
{
    // Equal shear rates (a ramp run twice) keep their stored order.
    const std::vector<TestResultRow> rows = {sample(1, 70, 200, 30, 7), sample(2, 70, 100, 10, 7),
                                             sample(3, 70, 200, 31, 7), sample(4, 70, 100, 11, 7),
                                             sample(5, 70, 50, 5, 7)};
    // Points are sorted by shear rate with ties kept in stored order, so the two 100 1/s rows stay
    // 10 then 11.
    const QVector<QPointF> c = curve2D(StressRate, rows, UnitSystem::CGS);
    QCOMPARE(c, QVector<QPointF>({{50, 5}, {100, 10}, {100, 11}, {200, 30}, {200, 31}}));
}

void tst_ChartSeries::filterAppliesToFirstTypesOnly()
{
    // The default shape is 3 steps of 5 ordinary and 6 ramp samples: 33 rows, 15 of them ordinary.
    const auto rows = reviewfixture::makeRun();
    const int all = int(rows.size());
    const int ordinary = all - reviewfixture::countRamp(rows);
    QVERIFY(ordinary < all);
    // No Ramp drops ramp samples only from the first 2D type and the first 3D type, and every
    // subset of that 2D chart keeps the 15 ordinary points.
    const Chart2D first = buildChart2D(ViscTempTime, rows, 1, DataFilter::NoRamp, "t");
    for (const Subset2D &s : first.subsets)
        QCOMPARE(s.points.size(), ordinary);
    QCOMPARE(buildChart3D(ViscRateTime, rows, DataFilter::NoRamp, "t").points.size(), ordinary);
    // Types 1 to 5 still show all 33 samples. Fit lines are left out of the count because their
    // points are computed, not stored.
    for (int type = 1; type < 6; ++type) {
        qsizetype samples = 0;
        for (const Subset2D &s : buildChart2D(type, rows, 1, DataFilter::NoRamp, "t").subsets)
            if (s.style != Subset2D::Style::FitLine)
                samples += s.points.size();
        QCOMPARE(samples, all);
    }
    QCOMPARE(buildChart3D(ViscRateTemp, rows, DataFilter::NoRamp, "t").points.size(), all);
    QCOMPARE(buildChart3D(ViscTempTime3D, rows, DataFilter::NoRamp, "t").points.size(), all);

    // A test of ramp samples only charts nothing under "No Ramp".
    reviewfixture::RunShape onlyRamps;
    onlyRamps.ordinaryPerStep = 0;
    // With ordinaryPerStep 0 every row is a ramp sample, so No Ramp leaves nothing to chart.
    QVERIFY(buildChart2D(ViscTempTime, reviewfixture::makeRun(onlyRamps), 1, DataFilter::NoRamp, "t").isEmpty());
}

void tst_ChartSeries::defaultChartSeries()
{
    // Type 0 keeps °F in every unit system and says so.
    const Chart2D c = buildChart2D(ViscTempTime, mixed(), UnitSystem::SI, DataFilter::All, "Gel 30");
    QCOMPARE(c.title, QStringLiteral("Viscosity & Temperature Vs. Time"));
    QCOMPARE(c.xLabel, QStringLiteral("Time (Min)"));
    QCOMPARE(c.yLabels, QStringList({"Viscosity (cP)", "Temperature (°F)", "pH"}));
    QCOMPARE(c.subsets.size(), 3);
    QCOMPARE(c.subsets[0].label, QStringLiteral("Viscosity"));
    QCOMPARE(c.subsets[1].label, QStringLiteral("Sample Temp."));
    QCOMPARE(c.subsets[2].label, QStringLiteral("pH"));
    // Viscosity, temperature and pH each get their own y axis, numbered in subset order.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(c.subsets[i].yAxis, i);
    // Stored order, time in minutes.
    QCOMPARE(c.subsets[1].points, QVector<QPointF>({{10, 212}, {2, 122}, {5, 32}}));
    QCOMPARE(c.subsets[2].points, QVector<QPointF>({{10, 7.0}, {2, 6.5}, {5, 8.0}}));
    // This first chart's viscosity uses a rate offset of 0.0001, not 1e-7: 100 · 478.8 / 100.0001.
    QCOMPARE(c.subsets[0].points[0].y(), 100 * 478.8 / (0.0001 + 100));
}

void tst_ChartSeries::threeDTypes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("xLabel");
    QTest::addColumn<QString>("zLabel");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("z");
    // Point 0 is the first stored sample (600 s, 212 °F, 100 1/s), so its time shows as 10 min.
    // The rate-time type divides by 0.0001 + rate, the other two by 1e-7 + rate.
    QTest::newRow("rate, time") << 0 << "Viscosity vs. Shear Rate & Time"
                                << "Time (Min)"
                                << "Shear Rate (1/S)" << 10.0 << 100 * 478.8 / (0.0001 + 100) << 100.0;
    QTest::newRow("rate, temp") << 1 << "Viscosity vs. Shear Rate & Sample Temperature"
                                << "Sample Temp (°F)"
                                << "Shear Rate (1/S)" << 212.0 << 100 * 478.8 / (1e-7 + 100) << 100.0;
    QTest::newRow("temp, time") << 2 << "Viscosity vs. Time & Sample Temperature"
                                << "Sample Temp (°F)"
                                << "Time (Min)" << 212.0 << 100 * 478.8 / (1e-7 + 100) << 10.0;
}

void tst_ChartSeries::threeDTypes()
{
    QFETCH(int, type);
    QFETCH(QString, title);
    QFETCH(QString, xLabel);
    QFETCH(QString, zLabel);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, z);
    const Chart3D c = buildChart3D(type, mixed(), DataFilter::All, "Gel 30");
    QCOMPARE(c.title, title);
    QCOMPARE(c.subtitle, QStringLiteral("Gel 30"));
    QCOMPARE(c.xLabel, xLabel);
    QCOMPARE(c.yLabel, QStringLiteral("Viscosity (cP)"));
    QCOMPARE(c.zLabel, zLabel);
    QCOMPARE(c.points.size(), 3);
    QCOMPARE(c.points[0], (Point3D{x, y, z}));
}

void tst_ChartSeries::zeroShearRateStaysFinite()
{
    // A shear rate of 0 must still give finite coordinates in every 2D type, so the rate offset
    // keeps viscosity from becoming infinite.
    const std::vector<TestResultRow> rows = {sample(60, 70, 0, 12, 7)};
    for (int type = 0; type < 6; ++type)
        for (const Subset2D &s : buildChart2D(type, rows, 1, DataFilter::All, "t").subsets)
            for (const QPointF &p : s.points)
                QVERIFY(std::isfinite(p.x()) && std::isfinite(p.y()));
}

// A flow curve: a marker subset per ramp with results, its fitted power law
// over the ramp's rates when the fit is accepted, the rest as faint markers.
void tst_ChartSeries::flowCurveByRamp_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("rampPoints");
    QTest::addColumn<int>("ramps"); // ramps with results
    // Default runs have 3 steps, so there are 3 ramps when each ramp is long enough to fit.
    QTest::newRow("stress, three ramps") << int(StressRate) << 1 << 6 << 3;
    QTest::newRow("stress EI") << int(StressRate) << 2 << 6 << 3;
    QTest::newRow("viscosity") << int(ViscRate) << 1 << 4 << 3;
    // Two-point ramps get neither a marker subset nor a fit line, and their samples go into the
    // faint subset with the ordinary ones.
    QTest::newRow("ramps too short to fit") << int(StressRate) << 1 << 2 << 0;
    // With rampPoints 0 only ordinary samples exist, and all of them sit in the single faint
    // subset.
    QTest::newRow("no ramps") << int(ViscRate) << 1 << 0 << 0;
}

void tst_ChartSeries::flowCurveByRamp()
{
    QFETCH(int, type);
    QFETCH(int, units);
    QFETCH(int, rampPoints);
    QFETCH(int, ramps);
    reviewfixture::RunShape shape;
    shape.rampPoints = rampPoints;
    const auto rows = reviewfixture::makeRun(shape);
    const Chart2D c = buildChart2D(type, rows, units, DataFilter::All, "t");
    // byRamp is set for these flow-curve types in every row, even when no ramp qualifies.
    QVERIFY(c.byRamp);

    QList<int> markerRamps;
    qsizetype drawnSamples = 0;
    // The expected layout is, for each ramp k in order, its markers labelled Ramp k ( followed by
    // its fit line, then one faint subset last that holds every other sample.
    for (qsizetype i = 0; i < c.subsets.size(); ++i) {
        const Subset2D &s = c.subsets[i];
        if (s.style == Subset2D::Style::Markers) {
            markerRamps << s.ramp;
            QCOMPARE(s.points.size(), qsizetype(rampPoints));
            QVERIFY2(s.label.startsWith(QStringLiteral("Ramp %1 (").arg(s.ramp)), qPrintable(s.label));
            drawnSamples += s.points.size();
        } else if (s.style == Subset2D::Style::FitLine) {
            // Right after its ramp's markers, over their rate range; the
            // fixture's ramps follow stress = 4.788 · rate^0.6 exactly.
            const Subset2D &markers = c.subsets[i - 1];
            QCOMPARE(markers.ramp, s.ramp);
            double lowRate = 1e300, highRate = 0;
            for (const QPointF &p : markers.points) {
                lowRate = std::min(lowRate, p.x());
                highRate = std::max(highRate, p.x());
            }
            QCOMPARE(s.points.first().x(), lowRate);
            // The first fit point matches the lowest rate exactly; the last may differ from the
            // highest rate by rounding, hence the relative tolerance.
            QVERIFY(qAbs(s.points.last().x() - highRate) < 1e-9 * highRate);
            for (const QPointF &p : s.points) {
                const double stress = displayedStress(4.788 * std::pow(p.x(), 0.6), units);
                // Viscosity fits are expected as 100 · stress / rate with no offset on the rate,
                // where stress is already converted to the chart's unit system.
                const double expected = type == StressRate ? stress : 100 * stress / p.x();
                QVERIFY2(qAbs(p.y() - expected) < 1e-6 * expected, qPrintable(QString::number(p.y())));
            }
        } else {
            QCOMPARE(s.style, Subset2D::Style::FaintMarkers);
            QCOMPARE(i, c.subsets.size() - 1);
            drawnSamples += s.points.size();
        }
    }
    QCOMPARE(markerRamps.size(), ramps);
    for (int k = 0; k < ramps; ++k)
        QCOMPARE(markerRamps[k], k + 1);
    // Each ramp with markers brings one fit line, plus the single faint subset: 3 ramps give 7
    // subsets, none give 1.
    QCOMPARE(c.subsets.size(), 2 * ramps + 1);
    // Every sample drawn once.
    QCOMPARE(drawnSamples, qsizetype(rows.size()));
}

void tst_ChartSeries::chartsBeforeAnyTest()
{
    // Before any test is loaded the chart has the first type's title, no subtitle and three
    // subsets, all empty.
    const Chart2D c = initialChart2D(UnitSystem::CGS);
    QCOMPARE(c.title, QStringLiteral("Viscosity & Temperature Vs. Time"));
    QVERIFY(c.subtitle.isEmpty());
    QCOMPARE(c.subsets.size(), 3);
    QVERIFY(c.isEmpty());
    const Chart3D d = initialChart3D();
    QCOMPARE(d.title, QStringLiteral("Viscosity Vs. Shear Rate & Sample Temp"));
    QVERIFY(d.points.isEmpty());
}

// Samples as (time s, result type); gaps as (from, to) in test seconds, as
// a resumed run records them: from the last sample before to the resume
// point, no sample inside.
void tst_ChartSeries::linesBreakAtInterruptions_data()
{
    QTest::addColumn<QList<QPointF>>("samples");
    QTest::addColumn<QList<QPointF>>("gaps");
    QTest::addColumn<bool>("noRamp");
    QTest::addColumn<QList<int>>("breaks"); // of the lines against time

    // In each pair x is the time in s and y the type id, with 1 for ramp samples.
    const QList<QPointF> oneGap = {{30, 0}, {60, 0}, {90, 0}, {400, 0}, {430, 0}, {460, 0}};
    // Cut off in a shear ramp and resumed in it.
    const QList<QPointF> atRamp = {{30, 0}, {60, 0}, {90, 1}, {400, 1}, {430, 1}, {460, 0}};
    const QList<QPointF> twoGaps = {{30, 0}, {60, 0}, {300, 0}, {330, 0}, {900, 0}, {930, 0}};
    QTest::newRow("no gap") << oneGap << QList<QPointF>{} << false << QList<int>{};
    // breaks lists the index of the first point after each gap; 400 s is point 3.
    QTest::newRow("one gap") << oneGap << QList<QPointF>{{90, 400}} << false << QList<int>{3};
    QTest::newRow("gap at a ramp") << atRamp << QList<QPointF>{{90, 400}} << false << QList<int>{3};
    // With No Ramp the samples at 90, 400 and 430 s drop out, leaving 30, 60 and 460 s, so the
    // break moves to 460 at index 2.
    QTest::newRow("gap at a ramp, no ramp") << atRamp << QList<QPointF>{{90, 400}} << true << QList<int>{2};
    // Of the six points, 300 s is index 2 and 900 s is index 4.
    QTest::newRow("two gaps") << twoGaps << QList<QPointF>{{60, 300}, {330, 900}} << false << QList<int>{2, 4};
    // Killed again before the resumed run stored a sample: both gaps start
    // at the same last sample, and the line breaks once.
    QTest::newRow("two gaps, nothing between") << QList<QPointF>{{30, 0}, {60, 0}, {900, 0}, {930, 0}}
                                               << QList<QPointF>{{60, 300}, {60, 900}} << false << QList<int>{2};
    // A gap before any sample has no earlier line to break.
    QTest::newRow("gap before the first sample")
        << QList<QPointF>{{400, 0}, {430, 0}} << QList<QPointF>{{0, 400}} << false << QList<int>{};
}

void tst_ChartSeries::linesBreakAtInterruptions()
{
    QFETCH(QList<QPointF>, samples);
    QFETCH(QList<QPointF>, gaps);
    QFETCH(bool, noRamp);
    QFETCH(QList<int>, breaks);

    std::vector<TestResultRow> rows;
    for (const QPointF &s : samples)
        rows.push_back(sample(s.x(), 150 + s.x() / 100, 100 + s.x() / 10, 50, 7, int(s.y())));
    QList<RunGap> runGaps;
    // Only the gap's from and to times matter here; the other two fields stay default-constructed.
    for (const QPointF &g : gaps)
        runGaps.append({g.x(), g.y(), {}, {}});
    const QVector<qsizetype> expected(breaks.begin(), breaks.end());
    const DataFilter filter = noRamp ? DataFilter::NoRamp : DataFilter::All;

    // Time charts: every subset breaks between the last point before a gap
    // and the first after it, and keeps every point.
    const Chart2D first = buildChart2D(ViscTempTime, rows, UnitSystem::CGS, filter, "t", runGaps);
    QCOMPARE(first.subsets.size(), 3);
    for (const Subset2D &s : first.subsets)
        QCOMPARE(s.breaks, expected);
    // Stress-time and viscosity-time keep all samples under No Ramp, so the filtered break indices
    // of the No Ramp rows would not fit their points.
    if (!noRamp) {
        for (int type : {StressTime, ViscTime}) {
            const Chart2D c = buildChart2D(type, rows, UnitSystem::CGS, filter, "t", runGaps);
            QCOMPARE(c.subsets.size(), 1);
            QCOMPARE(c.subsets[0].points.size(), qsizetype(rows.size()));
            QCOMPARE(c.subsets[0].breaks, expected);
        }
    }
    // Charts not drawn against time have nothing to break.
    for (int type : {StressRate, ViscTemp, ViscRate})
        for (const Subset2D &s : buildChart2D(type, rows, UnitSystem::CGS, filter, "t", runGaps).subsets)
            QVERIFY(s.breaks.isEmpty());
    // gapBreaks itself returns no breaks for a type not drawn against time, even when given the
    // gaps.
    QVERIFY(gapBreaks(ViscTemp, curve2D(ViscTemp, rows, UnitSystem::CGS), runGaps).isEmpty());
}

QTEST_GUILESS_MAIN(tst_ChartSeries)
#include "tst_chartseries.moc"
