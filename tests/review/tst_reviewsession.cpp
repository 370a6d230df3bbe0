/*
 * Tests the review session against a temporary database. init stores four tests: "Gel 30" with the
 * default run and two additives, "Gel 30 hot" with a longer run, and "Gel 40" and "Gel 50" with
 * default runs. It also sets CGS units. Each test slot builds a ReviewSession on that connection,
 * opens tests by name and checks the opened record, the 2D and 3D charts, the results model,
 * emitted signals and the error outcomes. These are checked as the chart type, mode, data filter,
 * overlays, unit system and recorded run gaps change. cleanup drops the database after every slot,
 * so each one starts from the same stored tests.
 */
#include "review/reviewfixture.h"
#include "review/chartseries.h"
#include "review/reviewsession.h"
#include "rheology/rampanalysis.h"
#include "sequences/unitsystem.h"
#include "support/rampfixture.h"
#include "support/testdatabase.h"
#include "store/runrecords.h"
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

using namespace sequences;
using namespace store;

using namespace review;
using namespace reviewfixture;

namespace {

// Flattens every cell of ramp rows 1 through rampRowCount into one list, row by row. Two snapshots
// are then equal only if every cell text matches, which is how the tests prove an action left the
// results table unchanged.
QStringList resultTexts(rheology::ResultsTableModel *m)
{
    QStringList out;
    for (int r = 1; r <= m->rampRowCount(); ++r)
        for (int c = 0; c < rheology::ResultsTableModel::ColumnCount; ++c)
            out << m->cellText(r, c);
    return out;
}

// Returns -1 when findTest finds no test of that name, so a misspelt name hands -1 on to recordGap
// instead of failing here.
qint64 testIdOf(DatabaseConnection *connection, const QString &name)
{
    TestInfoRow info;
    return findTest(connection, name, info) ? info.testId : -1;
}

// True only when the query runs, returns a row and counts exactly one table named RUN_RECORD. A
// query that fails to execute counts as no table.
bool hasRunRecordTable(DatabaseConnection *connection)
{
    QSqlQuery q(connection->database());
    return q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'RUN_RECORD'")) && q.next()
        && q.value(0).toInt() == 1;
}

// Five steps of nine ordinary samples at base stress 80. The test checks that this makes "Gel 30
// hot" longer than m_run, which the overlay tests need in order to compare a longer and a shorter
// test.
RunShape longerShape()
{
    RunShape s;
    s.steps = 5;
    s.ordinaryPerStep = 9;
    s.baseStress = 80;
    return s;
}

} // namespace

class tst_ReviewSession : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void opensTestWithEverything();
    void unknownNameLeavesOpenTestAlone_data();
    void unknownNameLeavesOpenTestAlone();
    void wholeNameMustMatch();
    void testWithoutSamples();
    void filterLeavesResultsAlone();
    void rampOnlyTestUnderNoRamp();
    void chartTypesWithoutTestSnapBack();
    void chartTypesAndModes();
    void overlayRefusals();
    void longerOverlayKeepsAllPoints();
    void threeOverlaysFourSubsets();
    void flowCurveOverlayComparesTests();
    void unitSystemRedraws();
    void databaseFailureIsReported();
    void closeTestGoesBackToEmptyCharts();
    void interruptedTestsBreakTheirLines();
    void gapsWithoutRunRecords_data();
    void gapsWithoutRunRecords();
    void unreadableRunRecordsAreAnError();

private:
    // Recreated by init and reset by cleanup, so no stored test or RUN_RECORD table leaks from one
    // slot into the next.
    std::unique_ptr<TestDatabase> m_db;
    // The exact run stored as "Gel 30", kept so tests can compare sample counts and recompute
    // expected curves with curve2D.
    std::vector<TestResultRow> m_run;
};

void tst_ReviewSession::init()
{
    m_db = std::make_unique<TestDatabase>();
    // A database that cannot be created stops the slot here, with the fixture's own reason as the
    // message.
    QVERIFY2(m_db->isValid(), qPrintable(m_db->skipReason()));
    m_run = makeRun();
    storeTest(m_db->connection(), "Gel 30", m_run,
              {additive("Guar", 40, "lb/Mgal", "L-17"), additive("Borate", 1.5, "gal/Mgal", "B-2")});
    storeTest(m_db->connection(), "Gel 30 hot", makeRun(longerShape()));
    storeTest(m_db->connection(), "Gel 40", makeRun());
    storeTest(m_db->connection(), "Gel 50", makeRun());
    // The unit system is set globally rather than per session. Resetting it to CGS keeps the
    // expected numbers valid even after unitSystemRedraws switched to EI and SI.
    UnitSystem::set(UnitSystem::CGS);
}

void tst_ReviewSession::cleanup()
{
    m_db.reset();
}

void tst_ReviewSession::opensTestWithEverything()
{
    ReviewSession s(m_db->connection());
    // The spy is attached before the open, so the count of 1 below means a single successful open
    // emits exactly one testChanged.
    QSignalSpy changed(&s, &ReviewSession::testChanged);
    QVERIFY(s.openTest("Gel 30").ok());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(s.openedName(), QStringLiteral("Gel 30"));
    const OpenedTest &t = s.openedTest();
    QCOMPARE(t.info.fluidId, QStringLiteral("Fluid of Gel 30"));
    QCOMPARE(t.additives.size(), 2);
    QCOMPARE(t.additives[0].additiveName, QStringLiteral("Guar"));
    QCOMPARE(t.additives[1].lotNo, QStringLiteral("B-2"));
    QCOMPARE(t.samples.size(), m_run.size());

    // The charts of the first type of each mode, subtitled with the name.
    QCOMPARE(s.chartType(), 0);
    QCOMPARE(s.chart2D().subtitle, QStringLiteral("Gel 30"));
    QCOMPARE(s.chart2D().subsets.size(), 3);
    QCOMPARE(s.chart2D().pointCount(), qsizetype(m_run.size()));
    QCOMPARE(s.chart3D().title, QStringLiteral("Viscosity vs. Shear Rate & Time"));
    QCOMPARE(s.chart3D().points.size(), qsizetype(m_run.size()));
    QVERIFY(!s.overlapEnabled());

    // Results worked out by hand, one row per ramp. Each ramp is 6 points
    // exactly on stress = 4.788 · rate^0.6 with bob B1 (1.7245 cm), so every
    // ramp has n' = 0.6, K' = 4.788, R² = 1 and the derived values of
    // rampfixture::kRamp1 (Kv 4.6674884, K'slot 5.2646966, 120.37862,
    // 83.439818 and 67.482907 cP). Samples are 30 s apart, 11 a step (5
    // ordinary, then the ramp): ramps 1 and 2 close on the first sample of the
    // next step (12th and 23rd sample: 360 s at 100 °F and 690 s at 120 °F,
    // pH 7.0); ramp 3 on the last sample (33rd: 990 s, 120 °F, pH 6.5).
    QCOMPARE(t.evaluation.lastRamp, 3);
    QCOMPARE(t.evaluation.results.size(), 3);
    const double closing[3][3] = {{360, 100, 7.0}, {690, 120, 7.0}, {990, 120, 6.5}};
    for (int k = 0; k < 3; ++k) {
        rampfixture::ExpectedRamp expected = rampfixture::kRamp1;
        expected.rampNo = k + 1;
        expected.closingTime = closing[k][0];
        expected.temperature = closing[k][1];
        expected.pH = closing[k][2];
        rampfixture::verifyRamp(t.evaluation.results[k], expected);
        // Stops at the first ramp that fails, so one wrong value is not reported again for each of
        // the three ramps.
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(s.resultsModel()->rampRowCount(), 3);
    // Rows are numbered from 1 as in resultTexts, so row 2 is the second ramp. Its n' of 0.6 is
    // shown to four decimals.
    QCOMPARE(s.resultsModel()->cellText(2, rheology::ResultsTableModel::ColNPrime), QStringLiteral("0.6000"));
}

void tst_ReviewSession::unknownNameLeavesOpenTestAlone_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("not stored") << "Gel 99";
    QTest::newRow("longer than a stored name can be") << QString(60, QLatin1Char('x'));
    QTest::newRow("prefix of a stored name") << "Gel";
}

void tst_ReviewSession::unknownNameLeavesOpenTestAlone()
{
    QFETCH(QString, name);
    ReviewSession s(m_db->connection());
    QVERIFY(s.openTest("Gel 30").ok());
    // The snapshot is taken before the failing open. The two comparisons after it show that a
    // missing name keeps both the open test's name and its results.
    const QStringList before = resultTexts(s.resultsModel());
    const ReviewOutcome o = s.openTest(name);
    QCOMPARE(o.error, ReviewError::NameNotFound);
    QCOMPARE(o.message, QStringLiteral("Your test sequence name is not found.  Please try again."));
    QCOMPARE(s.openedName(), QStringLiteral("Gel 30"));
    QCOMPARE(resultTexts(s.resultsModel()), before);

    // An empty name is a separate case from an unknown one: it is Ignored rather than
    // NameNotFound, and it also keeps the open test.
    QCOMPARE(s.openTest(QString()).error, ReviewError::Ignored);
    QCOMPARE(s.openedName(), QStringLiteral("Gel 30"));
}

void tst_ReviewSession::wholeNameMustMatch()
{
    ReviewSession s(m_db->connection());
    QVERIFY(s.openTest("Gel 30").ok());
    QCOMPARE(s.openedTest().samples.size(), m_run.size());
    // "Gel 30 hot" begins with "Gel 30". Because the longer shape has more samples, the sample
    // count shows which test was actually loaded.
    QVERIFY(s.openTest("Gel 30 hot").ok());
    QCOMPARE(s.openedTest().samples.size(), makeRun(longerShape()).size());
}

void tst_ReviewSession::testWithoutSamples()
{
    // A test with no samples still opens successfully. Its additives load, the charts are empty
    // but subtitled, and there are no ramp rows.
    storeTest(m_db->connection(), "Empty", {}, {additive("Guar", 20, "lb/Mgal", "")});
    ReviewSession s(m_db->connection());
    QVERIFY(s.openTest("Gel 30").ok());
    QVERIFY(s.openTest("Empty").ok());
    QCOMPARE(s.openedTest().additives.size(), 1);
    QVERIFY(s.chart2D().isEmpty());
    QCOMPARE(s.chart2D().subtitle, QStringLiteral("Empty"));
    QVERIFY(s.chart3D().points.isEmpty());
    QCOMPARE(s.resultsModel()->rampRowCount(), 0);
}

void tst_ReviewSession::filterLeavesResultsAlone()
{
    ReviewSession s(m_db->connection());
    QVERIFY(s.openTest("Gel 30").ok());
    const QStringList results = resultTexts(s.resultsModel());
    // Ordinary samples are all samples minus those countRamp counts as ramp samples. These are
    // exactly the points the NoRamp filter should leave on the charts.
    const qsizetype ordinary = qsizetype(m_run.size()) - countRamp(m_run);

    QVERIFY(s.setDataFilter(DataFilter::NoRamp).ok());
    QCOMPARE(s.chart2D().pointCount(), ordinary);
    QCOMPARE(s.chart3D().points.size(), ordinary);
    // The filter applies to charted points only. The results table still holds all three ramps
    // worked out from every sample.
    QCOMPARE(resultTexts(s.resultsModel()), results);

    // Chart types past the first chart every sample whatever the filter.
    QVERIFY(s.selectChartType(StressRate).ok());
    QCOMPARE(s.chart2D().pointCount(), qsizetype(m_run.size()));

    QVERIFY(s.setDataFilter(DataFilter::All).ok());
    // Changing the filter back puts the chart type back at the first type, which is again charted
    // through the filter.
    QCOMPARE(s.chartType(), 0);
    QCOMPARE(s.chart2D().pointCount(), qsizetype(m_run.size()));
    QCOMPARE(resultTexts(s.resultsModel()), results);
}

void tst_ReviewSession::rampOnlyTestUnderNoRamp()
{
    RunShape shape;
    shape.ordinaryPerStep = 0;
    storeTest(m_db->connection(), "Ramps only", makeRun(shape));
    ReviewSession s(m_db->connection());
    // The filter is chosen before any test is open and its outcome is not checked. It still
    // applies when the test opens afterwards.
    s.setDataFilter(DataFilter::NoRamp);
    QVERIFY(s.openTest("Ramps only").ok());
    QVERIFY(s.chart2D().isEmpty());
    QVERIFY(s.chart3D().points.isEmpty());
    // With no ordinary samples, NoRamp leaves both charts empty, yet the results model still
    // evaluates all three ramps.
    QCOMPARE(s.resultsModel()->rampRowCount(), 3);
    QCOMPARE(s.resultsModel()->cellText(3, rheology::ResultsTableModel::ColNPrime), QStringLiteral("0.6000"));
}

void tst_ReviewSession::chartTypesWithoutTestSnapBack()
{
    ReviewSession s(m_db->connection());
    QSignalSpy types(&s, &ReviewSession::chartTypeChanged);
    // With no test open, the type change is refused. chartTypeChanged still fires once with 0 so a
    // view showing the requested type snaps back.
    QCOMPARE(s.selectChartType(3).error, ReviewError::Ignored);
    QCOMPARE(s.chartType(), 0);
    QCOMPARE(types.count(), 1);
    QCOMPARE(types.takeFirst().at(0).toInt(), 0);
    QVERIFY(s.chart2D().isEmpty());
    QVERIFY(!s.overlapEnabled());
}

void tst_ReviewSession::chartTypesAndModes()
{
    ReviewSession s(m_db->connection());
    QSignalSpy overlap(&s, &ReviewSession::overlapEnabledChanged);
    QVERIFY(s.openTest("Gel 30").ok());
    // Types 1 to 5 all allow overlays. The spy counts 1 because overlapEnabledChanged fires only
    // when the value flips, here on the move from type 0 to type 1.
    for (int type = 1; type < 6; ++type) {
        QVERIFY(s.selectChartType(type).ok());
        QCOMPARE(s.chart2D().type, type);
        QVERIFY(s.overlapEnabled());
    }
    QCOMPARE(overlap.count(), 1);

    // 3D always lands on its first type, and nothing can be overlaid there.
    s.setChartMode(ChartMode::ThreeD);
    QCOMPARE(s.chartType(), 0);
    QVERIFY(!s.overlapEnabled());
    QCOMPARE(overlap.count(), 2);
    QCOMPARE(s.chart3D().type, 0);
    QVERIFY(s.selectChartType(2).ok());
    QCOMPARE(s.chart3D().zLabel, QStringLiteral("Time (Min)"));
    QCOMPARE(s.chart3D().points.size(), qsizetype(m_run.size()));
    QVERIFY(!s.overlapEnabled());
    // 3D type 2 is valid, but there is no 3D type 5. The refused request leaves the type at 0, not
    // at the previously chosen 2.
    QCOMPARE(s.selectChartType(5).error, ReviewError::Ignored); // no 3D type 5
    QCOMPARE(s.chartType(), 0);

    s.setChartMode(ChartMode::TwoD);
    QCOMPARE(s.chartType(), 0);
    QCOMPARE(s.chart2D().type, 0);
}

void tst_ReviewSession::overlayRefusals()
{
    ReviewSession s(m_db->connection());
    // Without an open test, overlapRequest refuses with a title and message meant for a dialog,
    // and overlayTest gives the same error code.
    QCOMPARE(s.overlapRequest().error, ReviewError::NoOpenTest);
    QCOMPARE(s.overlapRequest().title, QStringLiteral("Operation Error"));
    QCOMPARE(s.overlapRequest().message, QStringLiteral("No opened test to overlap on.  Please open one test first."));
    QCOMPARE(s.overlayTest("Gel 40").error, ReviewError::NoOpenTest);

    QVERIFY(s.openTest("Gel 30").ok());
    QVERIFY(s.overlapRequest().ok());
    // The first chart type takes no overlay.
    ReviewOutcome o = s.overlayTest("Gel 40");
    QCOMPARE(o.error, ReviewError::NotOverlappable);
    QCOMPARE(o.message,
             QStringLiteral("Another test can be overlapped on the 2D charts only, and not on \"Visc, Temp Vs "
                            "Time\". Choose another 2D chart type first."));
    QCOMPARE(s.chart2D().subsets.size(), 3);

    QVERIFY(s.selectChartType(ViscRate).ok());
    const Chart2D before = s.chart2D();
    o = s.overlayTest("Gel 30");
    QCOMPARE(o.error, ReviewError::OverlapItself);
    QCOMPARE(o.message, QStringLiteral("Test can not overlap itself!"));
    QCOMPARE(o.title, QStringLiteral("Selection Error."));
    QCOMPARE(s.overlayTest("Gel 99").error, ReviewError::NameNotFound);
    QCOMPARE(s.overlayTest(QString()).error, ReviewError::Ignored);
    // None of the four refusals above changed the chart or recorded an overlay name.
    QCOMPARE(s.chart2D().subsets.size(), before.subsets.size());
    QCOMPARE(s.chart2D().subsets[0].points, before.subsets[0].points);
    QVERIFY(s.overlayName().isEmpty());

    s.setChartMode(ChartMode::ThreeD);
    QCOMPARE(s.overlayTest("Gel 40").error, ReviewError::NotOverlappable);
}

void tst_ReviewSession::longerOverlayKeepsAllPoints()
{
    ReviewSession s(m_db->connection());
    QVERIFY(s.openTest("Gel 30").ok());
    QVERIFY(s.selectChartType(StressTime).ok());
    const QVector<QPointF> own = s.chart2D().subsets[0].points;
    // The spy starts after the type change, so it sees only the overlay's redraw: exactly one
    // chart2DChanged, with false as its argument.
    QSignalSpy drawn(&s, &ReviewSession::chart2DChanged);
    QVERIFY(s.overlayTest("Gel 30 hot").ok());
    QCOMPARE(drawn.count(), 1);
    QCOMPARE(drawn.first().at(0).toBool(), false);

    const auto longer = makeRun(longerShape());
    QVERIFY(longer.size() > m_run.size());
    const Chart2D &c = s.chart2D();
    QCOMPARE(c.subsets.size(), 2);
    // The point count matches the longer run's sample count, so the overlay is not cut to the open
    // test's length. The open test's own points stay as they were before the overlay.
    QCOMPARE(c.pointCount(), qsizetype(longer.size()));
    QCOMPARE(c.subsets[0].points, own);
    QCOMPARE(c.subsets[1].points, curve2D(StressTime, longer, UnitSystem::CGS));
    QCOMPARE(c.subsets[0].label, QStringLiteral("Gel 30"));
    QCOMPARE(c.subsets[1].label, QStringLiteral("Gel 30 hot"));
    QCOMPARE(s.overlayName(), QStringLiteral("Gel 30 hot"));

    // A shorter test over the longer one: its points only, nothing padded.
    QVERIFY(s.openTest("Gel 30 hot").ok());
    QVERIFY(s.selectChartType(StressTime).ok());
    QVERIFY(s.overlayTest("Gel 30").ok());
    QCOMPARE(s.chart2D().subsets[1].points.size(), qsizetype(m_run.size()));
}

void tst_ReviewSession::threeOverlaysFourSubsets()
{
    ReviewSession s(m_db->connection());
    QVERIFY(s.openTest("Gel 30").ok());
    QVERIFY(s.selectChartType(ViscTime).ok());
    // Overlays stack in the order they are added after the open test, so the last one added is
    // subset 3. They all share the single y label.
    for (const char *name : {"Gel 40", "Gel 50", "Gel 30 hot"})
        QVERIFY(s.overlayTest(name).ok());
    const Chart2D &c = s.chart2D();
    QCOMPARE(c.subsets.size(), 4);
    QCOMPARE(c.subsets[0].label, QStringLiteral("Gel 30"));
    QCOMPARE(c.subsets[3].label, QStringLiteral("Gel 30 hot"));
    QCOMPARE(c.yLabels.size(), 1);
    QVERIFY(s.hasOverlay());

    // A new chart type starts again from the open test alone.
    QVERIFY(s.selectChartType(ViscTemp).ok());
    QCOMPARE(s.chart2D().subsets.size(), 1);
    QVERIFY(!s.hasOverlay());
}

void tst_ReviewSession::flowCurveOverlayComparesTests()
{
    ReviewSession s(m_db->connection());
    QVERIFY(s.openTest("Gel 30").ok());
    QVERIFY(s.selectChartType(StressRate).ok());
    // Alone, the flow curve is drawn by ramp. After an overlay, byRamp is off and each test
    // becomes one subset of markers holding its full curve2D points.
    QVERIFY(s.chart2D().byRamp);
    QVERIFY(s.overlayTest("Gel 40").ok());
    // One subset per test, each as markers (a line joined in rate order
    // would zig-zag between ramps).
    const Chart2D &c = s.chart2D();
    QVERIFY(!c.byRamp);
    QCOMPARE(c.subsets.size(), 2);
    QCOMPARE(c.subsets[0].points, curve2D(StressRate, m_run, UnitSystem::CGS));
    QCOMPARE(c.subsets[0].label, QStringLiteral("Gel 30"));
    QCOMPARE(c.subsets[1].label, QStringLiteral("Gel 40"));
    for (const Subset2D &subset : c.subsets)
        QCOMPARE(subset.style, Subset2D::Style::Markers);
}

void tst_ReviewSession::unitSystemRedraws()
{
    ReviewSession s(m_db->connection());
    QVERIFY(s.openTest("Gel 30").ok());
    QVERIFY(s.selectChartType(StressRate).ok());
    const double cgs = s.chart2D().subsets[0].points.last().y();
    s.setUnitSystem(UnitSystem::EI);
    QCOMPARE(s.chart2D().yLabels, QStringList{"Shear Stress (lb/100ft2)"});
    // Worked conversion: a stress of 478.8 in CGS is shown as 478.8 × 100 / 478.8 = 100 lb/100ft2.
    // The results model follows the same unit system.
    QCOMPARE(s.chart2D().subsets[0].points.last().y(), cgs * 100 / 478.8);
    QCOMPARE(s.resultsModel()->unitSystem(), int(UnitSystem::EI));
    QCOMPARE(s.resultsModel()->rampRowCount(), 3);
    s.setUnitSystem(UnitSystem::SI);
    QVERIFY(s.selectChartType(ViscTemp).ok());
    QCOMPARE(s.chart2D().xLabel, QStringLiteral("Sample Temperature (°C)"));
    // In SI the temperature axis is in °C. The first sample's 80 °F becomes (80 − 32) / 1.8 ≈
    // 26.67, and the results header uses the same unit.
    QCOMPARE(s.chart2D().subsets[0].points.first().x(), (80 - 32) / 1.8);
    QVERIFY(s.resultsModel()->headerText(rheology::ResultsTableModel::ColTemp).contains("(C°)"));
}

void tst_ReviewSession::databaseFailureIsReported()
{
    // A connection that was never opened makes openTest fail with a Database error and a non-empty
    // message, and leaves no test open.
    DatabaseConnection closed(m_db->config()); // never opened
    ReviewSession s(&closed);
    const ReviewOutcome o = s.openTest("Gel 30");
    QCOMPARE(o.error, ReviewError::Database);
    QVERIFY(!o.message.isEmpty());
    QVERIFY(!s.isTestOpen());
}

void tst_ReviewSession::closeTestGoesBackToEmptyCharts()
{
    ReviewSession s(m_db->connection());
    QVERIFY(s.openTest("Gel 30").ok());
    QVERIFY(s.selectChartType(ViscRate).ok());
    QSignalSpy types(&s, &ReviewSession::chartTypeChanged);
    // Closing resets the type to 0 with one chartTypeChanged signal, disables overlap, empties the
    // chart and its subtitle and clears the results. After that, reopen has nothing to reopen and
    // is Ignored.
    s.closeTest();
    QVERIFY(!s.isTestOpen());
    QCOMPARE(types.count(), 1);
    QCOMPARE(s.chartType(), 0);
    QVERIFY(!s.overlapEnabled());
    QVERIFY(s.chart2D().isEmpty());
    QVERIFY(s.chart2D().subtitle.isEmpty());
    QCOMPARE(s.resultsModel()->rampRowCount(), 0);
    QCOMPARE(s.reopen().error, ReviewError::Ignored);
}

// Samples of the fixture are 30 s apart: a gap from 330 to 360 s lies
// between the 11th and the 12th, one from 600 to 630 s between the 20th and
// the 21st. Each test, overlays too, breaks at its own gaps.
void tst_ReviewSession::interruptedTestsBreakTheirLines()
{
    // The break index is the first point after the gap. The 330 to 360 s gap of "Gel 30" falls
    // before the 12th sample, which is index 11. The 600 to 630 s gap of "Gel 40" falls before the
    // 21st sample, which is index 20.
    recordGap(m_db->connection(), testIdOf(m_db->connection(), "Gel 30"), 330, 360);
    recordGap(m_db->connection(), testIdOf(m_db->connection(), "Gel 40"), 600, 630);
    ReviewSession s(m_db->connection());
    QVERIFY(s.openTest("Gel 30").ok());
    QCOMPARE(s.openedTest().gaps.size(), 1);
    QCOMPARE(s.openedTest().gaps.first().from, 330.0);
    QCOMPARE(s.openedTest().gaps.first().to, 360.0);
    QCOMPARE(s.openedTest().gaps.first().fromTime, QDateTime(QDate(2026, 3, 2), QTime(8, 5, 30)));
    for (const Subset2D &subset : s.chart2D().subsets)
        QCOMPARE(subset.breaks, QVector<qsizetype>{11});
    // Under "No Ramp" the ramp samples before the gap are left out.
    QVERIFY(s.setDataFilter(DataFilter::NoRamp).ok());
    // Worked example: the 11 samples before the gap are 5 ordinary samples and 6 ramp samples.
    // NoRamp drops the ramp samples, so the break moves to index 5.
    QCOMPARE(s.chart2D().subsets[0].breaks, QVector<qsizetype>{5});
    QVERIFY(s.setDataFilter(DataFilter::All).ok());

    QVERIFY(s.selectChartType(ViscTime).ok());
    QVERIFY(s.overlayTest("Gel 40").ok());
    QVERIFY(s.overlayTest("Gel 50").ok());
    const Chart2D &c = s.chart2D();
    QCOMPARE(c.subsets.size(), 3);
    QCOMPARE(c.subsets[0].breaks, QVector<qsizetype>{11});
    QCOMPARE(c.subsets[1].breaks, QVector<qsizetype>{20});
    // Each overlay uses its own test's gaps. "Gel 50" has none recorded, so its line is unbroken.
    QVERIFY(c.subsets[2].breaks.isEmpty());
}

// A database that never recorded a run (or a read-only copy of one) has
// no gaps to show, and reading them creates nothing.
void tst_ReviewSession::gapsWithoutRunRecords_data()
{
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("no table") << false << false;
    QTest::newRow("no table, read-only") << false << true;
    QTest::newRow("recorded, read-only") << true << true;
}

void tst_ReviewSession::gapsWithoutRunRecords()
{
    QFETCH(bool, recorded);
    QFETCH(bool, readOnly);
    // Recording a gap creates RUN_RECORD. In the other rows the table is absent, and the last
    // check shows that opening a test, read-only or not, never creates it.
    if (recorded)
        recordGap(m_db->connection(), testIdOf(m_db->connection(), "Gel 30"), 330, 360);
    DatabaseConfig config = m_db->config();
    config.readOnly = readOnly;
    DatabaseConnection connection(config);
    // A second connection opened with the same config, possibly read-only, reads the tests the
    // fixture stored.
    QVERIFY2(connection.open(), qPrintable(connection.lastError()));
    ReviewSession s(&connection);
    const ReviewOutcome o = s.openTest("Gel 30");
    QVERIFY2(o.ok(), qPrintable(o.message));
    QCOMPARE(s.openedTest().gaps.size(), recorded ? 1 : 0);
    QCOMPARE(s.openedTest().samples.size(), m_run.size());
    QCOMPARE(hasRunRecordTable(&connection), recorded);
}

// A RUN_RECORD that cannot be read fails the open: never a chart drawn
// across a gap it did not find.
void tst_ReviewSession::unreadableRunRecordsAreAnError()
{
    QSqlQuery q(m_db->connection()->database());
    // A RUN_RECORD table with only a key column. Opening must fail with a Database error rather
    // than show a chart with no gaps.
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE RUN_RECORD (RUN_ID INTEGER PRIMARY KEY)")));
    ReviewSession s(m_db->connection());
    // The failure repeats on a second open and no test is left open, so nothing is drawn from a
    // half-read test.
    QVERIFY(s.openTest("Gel 40").ok() == false);
    QCOMPARE(s.openTest("Gel 40").error, ReviewError::Database);
    QVERIFY(!s.isTestOpen());
}

QTEST_GUILESS_MAIN(tst_ReviewSession)
#include "tst_reviewsession.moc"
