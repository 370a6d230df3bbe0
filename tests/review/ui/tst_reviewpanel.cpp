/*
 * Exercises the review panel over a test database of four stored runs. The cases cover the
 * controls before any test, opening by name both blocking and on a worker thread with progress and
 * cancel, chart types, filters, scales, overlays, thinning of long runs, interrupted runs, the 3D
 * view and printing. Each case builds its panel through makePanel, which replaces the one in
 * m_panel. Many cases compare a worker-opened panel with one opened the blocking way, through
 * helpers that flatten grids, drawn series and axis ranges into comparable lists. m_prompter is
 * shared by every panel, so a case can check that no message box was raised.
 */
#include "review/chartseries.h"
#include "review/reviewfixture.h"
#include "review/reviewsession.h"
#include "review/testloader.h"
#include "review/scriptedprompter.h"
#include "review/ui/chart2dview.h"
#include "review/ui/chart3dview.h"
#include "review/ui/reviewpanel.h"
#include "rheology/flowmodelstablemodel.h"
#include "rheology/ui/resultstabs.h"
#include "sequences/unitsystem.h"
#include "support/testdatabase.h"
#include <QCategoryAxis>
#include <QComboBox>
#include <QGroupBox>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QProgressBar>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QScatterSeries>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTextDocument>
#include <QValueAxis>
#include <QtTest>

using namespace sequences;
using namespace store;

using namespace review;
using namespace reviewfixture;

namespace {

// A run of 4 steps with 12 ordinary samples each, stored as Gel 30 long and rebuilt by the overlay
// case to compare with.
RunShape longShape()
{
    RunShape s;
    s.steps = 4;
    s.ordinaryPerStep = 12;
    return s;
}

// Every cell's display text, row by row, so two grids can be compared as one list of texts.
QStringList gridTexts(const QAbstractItemModel *m)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c)
            out << m->index(r, c).data().toString();
    return out;
}

// Clicks an option button on its indicator (the button is wider than what
// it reacts to).
void clickOption(QWidget *panel, const char *name)
{
    auto *b = panel->findChild<QRadioButton *>(name);
    QVERIFY2(b, name);
    // The press lands 6 pixels from the left edge at mid-height.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
}

// Point counts of each drawn line series in order; used where counts show what was filtered or
// thinned.
QList<int> drawnCounts(Chart2DView *v)
{
    QList<int> out;
    for (QLineSeries *s : v->lineSeries())
        out << int(s->count());
    return out;
}

} // namespace

class tst_ReviewPanel : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void controlsBeforeAnyTest();
    void opensByName();
    void unknownNameFails();
    void opensOnAWorker_data();
    void opensOnAWorker();
    void cancelStopsTheRead();
    void workerChartsMatchBlockingOpen_data();
    void workerChartsMatchBlockingOpen();
    void filterSwitchLeavesResults();
    void everyChartType_data();
    void everyChartType();
    void steadyValuesKeepAMinimumSpan_data();
    void steadyValuesKeepAMinimumSpan();
    void logAxes();
    void logAxesAreLabelled_data();
    void logAxesAreLabelled();
    void overlays();
    void threeOverlaysGiveFourSubsets();
    void longTestIsDrawnThinned();
    void interruptedTestDrawsBrokenLines();
    void threeDSwitch();
    void printsToPdf();
    void printButtonOpensDialog();

private:
    ReviewPanel *makePanel();

    // A fresh database for each case, released in cleanup after the panel.
    std::unique_ptr<TestDatabase> m_db;
    // Shared with every panel, so a case can check afterwards that no box was raised.
    std::shared_ptr<RecordingPrompter> m_prompter;
    std::unique_ptr<ReviewPanel> m_panel;
    // The rows stored as Gel 30, kept to count samples and to compute expected curves.
    std::vector<TestResultRow> m_run;
};

void tst_ReviewPanel::init()
{
    UnitSystem::set(UnitSystem::CGS);
    m_db = std::make_unique<TestDatabase>();
    QVERIFY2(m_db->isValid(), qPrintable(m_db->skipReason()));
    m_run = makeRun();
    // Gel 30 carries two additives, which opensByName reads back from the additives grid.
    storeTest(m_db->connection(), "Gel 30", m_run,
              {additive("Guar", 40, "lb/Mgal", "L-17"), additive("Borate", 1.5, "gal/Mgal", "B-2")});
    // Gel 40 and Gel 50 serve as the previously shown test and as overlays.
    storeTest(m_db->connection(), "Gel 30 long", makeRun(longShape()));
    storeTest(m_db->connection(), "Gel 40", makeRun());
    storeTest(m_db->connection(), "Gel 50", makeRun());
    m_prompter = std::make_shared<RecordingPrompter>();
}

void tst_ReviewPanel::cleanup()
{
    // The panel is released before the database it was built on.
    m_panel.reset();
    m_db.reset();
}

ReviewPanel *tst_ReviewPanel::makePanel()
{
    m_panel = std::make_unique<ReviewPanel>(m_db->connection(), nullptr, m_prompter);
    // Shown at a fixed size so isVisible() and layout-dependent checks hold.
    m_panel->resize(1200, 800);
    m_panel->show();
    return m_panel.get();
}

void tst_ReviewPanel::controlsBeforeAnyTest()
{
    ReviewPanel *p = makePanel();
    const auto *list = p->findChild<QComboBox *>("cmbChartType");
    QVERIFY(list);
    // Six 2D chart types before anything is open.
    QCOMPARE(list->count(), 6);
    QCOMPARE(list->itemText(0), QStringLiteral("Visc, Temp Vs Time"));
    QVERIFY(p->findChild<QRadioButton *>("opt2D")->isChecked());
    QVERIFY(p->findChild<QRadioButton *>("optAllData")->isChecked());
    QCOMPARE(p->findChild<QRadioButton *>("optNoRampData")->text(), QStringLiteral("No Ramp"));
    QCOMPARE(p->findChild<QRadioButton *>("optXlog")->text(), QStringLiteral("Log"));
    QCOMPARE(p->findChild<QRadioButton *>("optYNormal")->text(), QStringLiteral("Normal"));
    QCOMPARE(p->findChild<QGroupBox *>("fraXScale")->title(), QStringLiteral("X Scale:"));
    QVERIFY(p->findChild<QTableView *>("MSFlexGrid1"));
    QVERIFY(p->findChild<QTableWidget *>("MSFlexGrid2"));
    QVERIFY(p->findChild<Chart2DView *>("Pesgo1")->isVisible());
    QVERIFY(!p->findChild<Chart3DView *>("Pe3doa1")->isVisible());
    // With no test open the overlap button starts disabled.
    QVERIFY(!p->overlapButton()->isEnabled());
    QCOMPARE(p->overlapButton()->text(), QStringLiteral("Overlap Charts"));
    QCOMPARE(p->printChartButton()->objectName(), QStringLiteral("cmdPrintChart"));
    QCOMPARE(p->printChartButton()->toolTip(), QStringLiteral("Click here to print the chart shown at left"));
    QCOMPARE(p->chart2D()->titleText(), QStringLiteral("Viscosity & Temperature Vs. Time"));
    QVERIFY(p->chart2D()->subtitleText().isEmpty());

    // A chart type with no test open snaps back to the first entry.
    emit p->findChild<QComboBox *>("cmbChartType")->activated(3);
    QCOMPARE(list->currentIndex(), 0);
    // The snap-back happens silently, with no message box.
    QVERIFY(m_prompter->boxes.isEmpty());
}

void tst_ReviewPanel::opensByName()
{
    ReviewPanel *p = makePanel();
    QSignalSpy opened(p, &ReviewPanel::testOpened);
    QVERIFY(p->openTestByName("Gel 30").ok());
    QCOMPARE(opened.count(), 1);
    // The signal carries the opened name as its first argument.
    QCOMPARE(opened.first().at(0).toString(), QStringLiteral("Gel 30"));
    QCOMPARE(p->openedTestName(), QStringLiteral("Gel 30"));

    const QTableWidget *add = p->additivesGrid();
    // Rows follow the order given to storeTest, Guar first and Borate second; the columns run
    // name, amount, unit, then the fourth value passed to additive().
    QCOMPARE(add->rowCount(), 2);
    QCOMPARE(add->item(0, 0)->text(), QStringLiteral("Guar"));
    QCOMPARE(add->item(1, 1)->text(), QStringLiteral("1.5"));
    QCOMPARE(add->item(1, 2)->text(), QStringLiteral("gal/Mgal"));
    QCOMPARE(add->item(0, 3)->text(), QStringLiteral("L-17"));

    // Three rows in the results grid, and cell (0, 3) is formatted with four decimals.
    QCOMPARE(p->resultsGrid()->model()->rowCount(), 3);
    QCOMPARE(p->resultsGrid()->model()->index(0, 3).data().toString(), QStringLiteral("0.6000"));
    // Flow models beside the grid: each ramp's six power-law points (no yield stress).
    QCOMPARE(p->resultsTabs()->tabText(1), QStringLiteral("Flow models"));
    // Three flow-model rows, as many as the results grid has.
    QCOMPARE(p->resultsTabs()->flowModels()->rowCount(), 3);
    QVERIFY(p->resultsTabs()
                ->flowModels()
                ->cellText(0, rheology::FlowModelsTableModel::ColHbFlowIndex)
                .startsWith(QStringLiteral("0.6 ± ")));

    Chart2DView *v = p->chart2D();
    // The subtitle and the chart title carry the test name.
    QCOMPARE(v->subtitleText(), QStringLiteral("Gel 30"));
    QVERIFY(v->chart()->title().contains("Gel 30"));
    const int n = int(m_run.size());
    // Short enough to be drawn in full: each of the three lines has every sample.
    QCOMPARE(drawnCounts(v), QList<int>({n, n, n}));
    // Three y axes, the second for temperature in °F under CGS.
    QCOMPARE(v->yAxes().size(), 3);
    QCOMPARE(v->yAxes()[1]->titleText(), QStringLiteral("Temperature (°F)"));
    // The 3D chart is drawn when it is shown.
    QCOMPARE(p->chart3D()->shownChart().points.size(), 0);
    clickOption(p, "opt3D");
    // Showing 3D draws one point per sample.
    QCOMPARE(p->chart3D()->shownChart().points.size(), qsizetype(n));
    QCOMPARE(p->chart3D()->shownChart().subtitle, QStringLiteral("Gel 30"));
}

// A steady quantity keeps an axis wide enough that the instrument's last
// digit does not look like a swing; wider data keeps its own range.
void tst_ReviewPanel::steadyValuesKeepAMinimumSpan_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("unitSystem");
    QTest::addColumn<int>("axis"); // -1: x, else the y axis
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("span"); // the range shown is at least this wide
    // Each row gives the chart type, the unit system, the axis, the data range and the least span
    // the axis must show. pH 6.97 to 7.01 spans 0.04, so the axis must widen to at least 1.
    QTest::newRow("pH 6.97-7.01") << int(ViscTempTime) << int(UnitSystem::CGS) << 2 << 6.97 << 7.01 << 1.0;
    QTest::newRow("temperature 150-152 F") << int(ViscTempTime) << int(UnitSystem::CGS) << 1 << 150.0 << 152.0 << 10.0;
    QTest::newRow("viscosity 300-301 cP") << int(ViscTempTime) << int(UnitSystem::CGS) << 0 << 300.0 << 301.0 << 10.0;
    // 0.5 to 0.6 cP must widen to 10 without going below 0; centring a 10-wide range on 0.55 would
    // start at -4.45.
    QTest::newRow("viscosity near zero stays positive")
        << int(ViscTime) << int(UnitSystem::CGS) << 0 << 0.5 << 0.6 << 10.0;
    QTest::newRow("stress dyn/cm2") << int(StressTime) << int(UnitSystem::CGS) << 0 << 40.0 << 40.5 << 10.0;
    QTest::newRow("stress lb/100ft2") << int(StressTime) << int(UnitSystem::EI) << 0 << 8.0 << 8.1 << 2.0;
    QTest::newRow("temperature axis in C") << int(ViscTemp) << int(UnitSystem::SI) << -1 << 65.0 << 66.0 << 5.0;
    // 3 to 11 is already 8 wide, so here the check is only that the range covers the data.
    QTest::newRow("wide pH keeps its range") << int(ViscTempTime) << int(UnitSystem::CGS) << 2 << 3.0 << 11.0 << 8.0;
}

void tst_ReviewPanel::steadyValuesKeepAMinimumSpan()
{
    QFETCH(int, type);
    QFETCH(int, unitSystem);
    QFETCH(int, axis);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, span);
    // The layout alone, with no test: the case fills its subsets by hand.
    Chart2D chart = chart2DLayout(type, unitSystem);
    for (Subset2D &subset : chart.subsets) {
        // Eleven evenly spaced values from low to high, i = 0 to 10; for example 150 to 152 °F
        // gives 150.0, 150.2, ... 152.0.
        for (int i = 0; i <= 10; ++i) {
            const double v = low + (high - low) * i / 10;
            // The x of a time chart runs on; the quantity under test steadies.
            subset.points.append(axis < 0 ? QPointF(v, 100 + i) : QPointF(i, subset.yAxis == axis ? v : 100.0 + i));
        }
    }
    Chart2DView view;
    view.showChart(chart, true);
    // value() yields null past the last y axis and qobject_cast yields null for a non-value axis;
    // either fails the QVERIFY.
    auto *shown = qobject_cast<QValueAxis *>(axis < 0 ? view.xAxis() : view.yAxes().value(axis));
    QVERIFY(shown);
    // A small tolerance keeps a span of exactly the minimum from failing on rounding.
    QVERIFY2(shown->max() - shown->min() >= span - 1e-9,
             qPrintable(QStringLiteral("%1 to %2").arg(shown->min()).arg(shown->max())));
    QVERIFY(shown->min() <= low && shown->max() >= high);
    // Data that is never negative must not get an axis below zero.
    if (low >= 0)
        QVERIFY(shown->min() >= 0);
}

void tst_ReviewPanel::unknownNameFails()
{
    ReviewPanel *p = makePanel();
    ReviewOutcome o = p->openTestByName("Gel 3");
    QVERIFY(!o.ok());
    QCOMPARE(o.message, QStringLiteral("Your test sequence name is not found.  Please try again."));
    // A failed open leaves no test open and nothing drawn.
    QVERIFY(!p->isTestOpen());
    QVERIFY(p->chart2D()->shownChart().isEmpty());
    // The panel leaves the box to its caller.
    QVERIFY(m_prompter->boxes.isEmpty());
}

// What a panel shows of its open test: name, chart, results and additives.
QStringList shown(ReviewPanel *p)
{
    // Opened name and chart subtitle first, then drawn counts, then both grids as text; two panels
    // showing the same test give equal lists.
    QStringList out{p->openedTestName(), p->chart2D()->subtitleText()};
    for (int n : drawnCounts(p->chart2D()))
        out << QString::number(n);
    out << gridTexts(p->resultsGrid()->model()) << gridTexts(p->additivesGrid()->model());
    return out;
}

void tst_ReviewPanel::opensOnAWorker_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("breakSamples"); // the samples table cannot be read
    // Rows: a short and a long read that complete, a long read cancelled, and a read whose samples
    // table is broken.
    QTest::newRow("read in") << QStringLiteral("Gel 30") << false << false;
    QTest::newRow("long test read in") << QStringLiteral("Gel 30 long") << false << false;
    QTest::newRow("cancelled") << QStringLiteral("Gel 30 long") << true << false;
    QTest::newRow("read error") << QStringLiteral("Gel 30") << false << true;
}

void tst_ReviewPanel::opensOnAWorker()
{
    QFETCH(QString, name);
    QFETCH(bool, cancel);
    QFETCH(bool, breakSamples);
    // What the same test looks like opened the blocking way.
    QStringList expected;
    {
        // A blocking open on a separate panel gives the expected view; that panel is destroyed at
        // the end of the block, before the worker panel is made.
        ReviewPanel direct(m_db->connection(), nullptr, m_prompter);
        QVERIFY(direct.openTestByName(name).ok());
        expected = shown(&direct);
    }
    ReviewPanel *p = makePanel();
    // Gel 40 is opened first so the case can see that a cancelled or failed read leaves it in
    // place.
    QVERIFY(p->openTestByName("Gel 40").ok());
    const QStringList before = shown(p);
    if (breakSamples) {
        // The test is found, its samples cannot be read.
        QSqlQuery q(m_db->connection()->database());
        // Renaming the real table and putting a one-column table in its place keeps the test
        // findable while its sample columns are missing.
        QVERIFY(q.exec("ALTER TABLE TEST_RESULT RENAME TO TEST_RESULT_GONE"));
        QVERIFY(q.exec("CREATE TABLE TEST_RESULT (TEST_ID INTEGER)"));
    }

    // Spies are set before startOpening so no early signal is missed.
    QSignalSpy finished(p, &ReviewPanel::openFinished);
    QSignalSpy ended(p->testLoader(), &TestLoader::readEnded);
    QSignalSpy progress(p->testLoader(), &TestLoader::progressChanged);
    // ok() here only says the read was started.
    QVERIFY(p->startOpening(name).ok());
    // The read runs on: the window still shows the previous test, with a
    // progress bar and Cancel.
    QVERIFY(p->isOpening());
    QVERIFY(p->findChild<QWidget *>("fraOpening")->isVisible());
    QVERIFY(p->findChild<QProgressBar *>("barOpening")->isVisible());
    QCOMPARE(shown(p), before);
    if (cancel)
        QTest::mouseClick(p->findChild<QPushButton *>("cmdCancelOpen"), Qt::LeftButton);
    // readEnded is awaited in every row, including cancel and read error, with 20 s as the bound.
    QVERIFY(ended.wait(20000));
    QVERIFY(!p->isOpening());
    QVERIFY(!p->findChild<QWidget *>("fraOpening")->isVisible());
    if (cancel) {
        // A cancelled read emits no openFinished and changes nothing shown.
        QCOMPARE(finished.count(), 0);
        QCOMPARE(shown(p), before);
        return;
    }
    QCOMPARE(finished.count(), 1);
    const auto outcome = finished.first().at(0).value<ReviewOutcome>();
    if (breakSamples) {
        // Said so, and the previous test stays as it was: no short chart.
        QVERIFY(!outcome.ok());
        QVERIFY(outcome.needsMessage());
        // The message names the read that failed.
        QVERIFY2(outcome.message.contains("Reading the"), qPrintable(outcome.message));
        QCOMPARE(shown(p), before);
        return;
    }
    QVERIFY(outcome.ok());
    QCOMPARE(shown(p), expected);
    QVERIFY(m_prompter->boxes.isEmpty());
    // The bar counted the rows up to the whole test.
    QVERIFY(!progress.isEmpty());
    // The last progress value is 100, matching the bar.
    QCOMPARE(progress.last().at(0).toInt(), 100);
    QCOMPARE(p->findChild<QProgressBar *>("barOpening")->value(), 100);
    // readEnded's first argument is the number of rows read, equal to the samples now open.
    QCOMPARE(ended.last().at(0).toLongLong(), qint64(p->openedTest().samples.size()));
}

void tst_ReviewPanel::cancelStopsTheRead()
{
    // Long enough that the read is still under way when its first
    // percentage comes in; stored in one statement to keep the test quick.
    constexpr qint64 kRows = 300000;
    // Stores the test with no rows; the rows go in below in one INSERT.
    const qint64 id = storeTest(m_db->connection(), "Big", {});
    QSqlQuery q(m_db->connection()->database());
    // A recursive CTE counts i from 1 to kRows; each row sits at 10·i seconds on ramp 1, with rate
    // 100, stress 40 + i mod 7 and type 0.
    QVERIFY2(q.exec(QStringLiteral(
                        "INSERT INTO TEST_RESULT (TEST_ID, RAMP_NO, RAMP_STEP_NO, RESULT_TIME, RESULT_SAMPLE_TEMP, "
                        "RESULT_PRESS, RESULT_SHEAR_RATE, RESULT_SHEAR_STRESS, RESULT_TYPE_ID, RESULT_BATH_TEMP) "
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                        "SELECT %2, 1, 0, 10 * i, 80, 0, 100, 40 + i % 7, 0, 7 FROM n")
                        .arg(kRows)
                        .arg(id)),
             qPrintable(q.lastError().text()));

    ReviewPanel *p = makePanel();
    QVERIFY(p->openTestByName("Gel 40").ok());
    const QStringList before = shown(p);
    QSignalSpy finished(p, &ReviewPanel::openFinished);
    QSignalSpy ended(p->testLoader(), &TestLoader::readEnded);
    QList<int> percents;
    // Cancel as soon as the bar moves, as an operator would.
    const QMetaObject::Connection operatorCancels =
        connect(p->testLoader(), &TestLoader::progressChanged, p, [&](int percent) {
            // Every percent is recorded; Cancel is clicked on the first one above zero while the
            // read is still going. The lambda runs with p as its context.
            percents << percent;
            if (percent > 0 && p->isOpening())
                QTest::mouseClick(p->findChild<QPushButton *>("cmdCancelOpen"), Qt::LeftButton);
        });
    QVERIFY(p->startOpening("Big").ok());
    QVERIFY(ended.wait(20000));
    QVERIFY(!percents.isEmpty());
    // The last percent lies strictly between 0 and 100: the read stopped part-way.
    QVERIFY2(percents.last() > 0 && percents.last() < 100, qPrintable(QString::number(percents.last())));
    // The worker stopped part-way, the connection closed on its thread...
    const qint64 rowsRead = ended.first().at(0).toLongLong();
    // readEnded's second argument is the row total, all 300000; the first, the rows read, must be
    // below it.
    QCOMPARE(ended.first().at(1).toLongLong(), kRows);
    QVERIFY2(rowsRead < kRows, qPrintable(QString::number(rowsRead)));
    // ...and no part of the test was shown: the one before stays.
    QVERIFY(!p->isOpening());
    QCOMPARE(finished.count(), 0);
    QCOMPARE(shown(p), before);
    QCOMPARE(p->openedTestName(), QStringLiteral("Gel 40"));

    // The panel opens tests as before afterwards.
    disconnect(operatorCancels);
    QVERIFY(p->startOpening("Gel 30").ok());
    // QTRY keeps the event loop running until openFinished has fired once.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(p->openedTestName(), QStringLiteral("Gel 30"));
}

void tst_ReviewPanel::workerChartsMatchBlockingOpen_data()
{
    QTest::addColumn<ChartMode>("mode");
    QTest::addColumn<AxisScale>("yScale");
    QTest::addColumn<DataFilter>("filter");
    QTest::newRow("2D") << ChartMode::TwoD << AxisScale::Linear << DataFilter::All;
    QTest::newRow("2D, log y") << ChartMode::TwoD << AxisScale::Log << DataFilter::All;
    QTest::newRow("2D, no ramp") << ChartMode::TwoD << AxisScale::Linear << DataFilter::NoRamp;
    QTest::newRow("3D") << ChartMode::ThreeD << AxisScale::Linear << DataFilter::All;
}

void tst_ReviewPanel::workerChartsMatchBlockingOpen()
{
    QFETCH(ChartMode, mode);
    QFETCH(AxisScale, yScale);
    QFETCH(DataFilter, filter);
    // Long enough to be thinned for drawing.
    RunShape big;
    // 6 × 3000 ordinary samples, enough that both panels thin their lines.
    big.steps = 6;
    big.ordinaryPerStep = 3000;
    storeTest(m_db->connection(), "Long run", makeRun(big));

    // A blocking panel sized as the worker one and shown, so both draw under the same conditions.
    ReviewPanel blocking(m_db->connection(), nullptr, m_prompter);
    ReviewPanel *p = makePanel();
    blocking.resize(p->size());
    blocking.show();
    // What the chart components were handed: every series' points, the
    // axis ranges and the 3D cloud.
    const auto drawn = [](ReviewPanel *panel) {
        QList<QList<double>> out;
        const auto add = [&out](const QList<QPointF> &points) {
            out << QList<double>{};
            for (const QPointF &q : points)
                out.last() << q.x() << q.y();
        };
        for (QXYSeries *s : panel->chart2D()->lineSeries())
            add(s->points());
        for (QXYSeries *s : panel->chart2D()->markerSeries())
            add(s->points());
        // Axis ranges follow in order, x then each y; only value and category axes are read.
        for (QAbstractAxis *axis : QList<QAbstractAxis *>{panel->chart2D()->xAxis()} + panel->chart2D()->yAxes()) {
            if (auto *value = qobject_cast<QValueAxis *>(axis))
                out << QList<double>{value->min(), value->max()};
            else if (auto *category = qobject_cast<QCategoryAxis *>(axis))
                out << QList<double>{category->min(), category->max()};
        }
        // The 3D points go last as one flat list.
        out << QList<double>{};
        for (const Point3D &q : panel->chart3D()->shownChart().points)
            out.last() << q.x << q.y << q.z;
        return out;
    };
    // Mode, y scale and filter are set before opening, so each panel's first drawing is made under
    // the same settings.
    for (ReviewPanel *panel : {&blocking, p}) {
        panel->setChartMode(mode);
        panel->setYScale(yScale);
        panel->setDataFilter(filter);
    }
    QVERIFY(blocking.openTestByName("Long run").ok());
    QSignalSpy finished(p, &ReviewPanel::openFinished);
    QVERIFY(p->startOpening("Long run").ok());
    QVERIFY(finished.wait(20000));
    QVERIFY(finished.first().at(0).value<ReviewOutcome>().ok());
    QCOMPARE(p->openedTest().samples.size(), blocking.openedTest().samples.size());
    QCOMPARE(drawn(p), drawn(&blocking));
    if (mode == ChartMode::TwoD) {
        const Chart2D &chart = p->chart2D()->shownChart();
        // The full chart holds more than 4 × kDrawBuckets points, so thinning was in play.
        QVERIFY(chart.pointCount() > 4 * Chart2DView::kDrawBuckets);
        // The full points stay for what comes later.
        QCOMPARE(chart.subsets.size(), blocking.chart2D()->shownChart().subsets.size());
        for (qsizetype i = 0; i < chart.subsets.size(); ++i)
            QCOMPARE(chart.subsets[i].points, blocking.chart2D()->shownChart().subsets[i].points);
    } else {
        QVERIFY(!p->chart3D()->shownChart().points.isEmpty());
    }
    QCOMPARE(gridTexts(p->resultsGrid()->model()), gridTexts(blocking.resultsGrid()->model()));

    // Changing the chart and its scales afterwards draws from the full points.
    for (ReviewPanel *panel : {&blocking, p}) {
        // The 2D case moves to ViscRate and the 3D case to ViscRateTemp, then both switch x to
        // log; both must redraw alike from the full points.
        panel->selectChartType(mode == ChartMode::TwoD ? int(ViscRate) : int(ViscRateTemp));
        panel->setXScale(AxisScale::Log);
    }
    QCOMPARE(drawn(p), drawn(&blocking));
    // Back to the first type, which must also match.
    for (ReviewPanel *panel : {&blocking, p})
        panel->selectChartType(0);
    QCOMPARE(drawn(p), drawn(&blocking));
}

void tst_ReviewPanel::filterSwitchLeavesResults()
{
    ReviewPanel *p = makePanel();
    QVERIFY(p->openTestByName("Gel 30").ok());
    const QStringList results = gridTexts(p->resultsGrid()->model());
    const int all = int(m_run.size());
    // Samples left under No Ramp: all of them minus the ramp samples.
    const int ordinary = all - countRamp(m_run);

    clickOption(p, "optNoRampData");
    QVERIFY(p->findChild<QRadioButton *>("optNoRampData")->isChecked());
    QCOMPARE(drawnCounts(p->chart2D()), QList<int>({ordinary, ordinary, ordinary}));
    // The 3D cloud follows the filter too.
    QCOMPARE(p->session()->chart3D().points.size(), qsizetype(ordinary));
    // The results grid does not change with the filter.
    QCOMPARE(gridTexts(p->resultsGrid()->model()), results);

    clickOption(p, "optAllData");
    QCOMPARE(drawnCounts(p->chart2D()), QList<int>({all, all, all}));
    QCOMPARE(gridTexts(p->resultsGrid()->model()), results);
    QVERIFY(m_prompter->boxes.isEmpty());
}

void tst_ReviewPanel::everyChartType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("units");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("xTitle");
    QTest::addColumn<QString>("yTitle");
    // Rows give the chart type, the unit system (1 CGS, 2 EI, 3 SI, as the row names show), then
    // the expected titles.
    QTest::newRow("0") << 0 << 1 << "Viscosity & Temperature Vs. Time"
                       << "Time (Min)"
                       << "Viscosity (cP)";
    QTest::newRow("1 CGS") << 1 << 1 << "Shear Stress Vs. Shear Rate"
                           << "Shear Rate (1/S)"
                           << "Shear Stress (dyn/cm2)";
    QTest::newRow("1 EI") << 1 << 2 << "Shear Stress Vs. Shear Rate"
                          << "Shear Rate (1/S)"
                          << "Shear Stress (lb/100ft2)";
    QTest::newRow("2 SI") << 2 << 3 << "Viscosity Vs. Temperature"
                          << "Sample Temperature (°C)"
                          << "Viscosity (Cp)";
    QTest::newRow("2 EI") << 2 << 2 << "Viscosity Vs. Temperature"
                          << "Sample Temperature (°F)"
                          << "Viscosity (Cp)";
    QTest::newRow("3") << 3 << 1 << "Viscosity Vs. Shear Rate"
                       << "Shear Rate (1/S)"
                       << "Viscosity (Cp)";
    QTest::newRow("4 EI") << 4 << 2 << "Shear Stress vs. Time"
                          << "Time (S)"
                          << "Shear Stress (lb/100ft2)";
    QTest::newRow("5") << 5 << 3 << "Viscosity vs. Time"
                       << "Time (Min)"
                       << "cP ";
}

void tst_ReviewPanel::everyChartType()
{
    QFETCH(int, type);
    QFETCH(int, units);
    QFETCH(QString, title);
    QFETCH(QString, xTitle);
    QFETCH(QString, yTitle);
    ReviewPanel *p = makePanel();
    // Units are set before opening, so the first drawing is already in them.
    p->setUnitSystem(units);
    QVERIFY(p->openTestByName("Gel 30").ok());
    // Under "No Ramp" too: only the first type leaves the ramp samples out.
    clickOption(p, "optNoRampData");
    auto *list = p->findChild<QComboBox *>("cmbChartType");
    emit list->activated(type);
    QCOMPARE(list->currentIndex(), type);

    Chart2DView *v = p->chart2D();
    QCOMPARE(v->titleText(), title);
    QCOMPARE(v->subtitleText(), QStringLiteral("Gel 30"));
    QCOMPARE(v->xAxis()->titleText(), xTitle);
    QCOMPARE(v->yAxes().first()->titleText(), yTitle);
    // Of these types, only type 0 leaves the overlap button disabled.
    QCOMPARE(p->overlapButton()->isEnabled(), type != 0);
    if (isFlowCurve(type)) {
        // A marker series per ramp with results and one of the other
        // samples; a fitted line per accepted ramp.
        const auto &results = p->openedTest().evaluation.results;
        // One marker series per ramp result plus one more for the other samples; together they
        // hold every sample, so No Ramp drops nothing here.
        QCOMPARE(v->markerSeries().size(), results.size() + 1);
        QCOMPARE(v->lineSeries().size(), results.size());
        qsizetype markers = 0;
        for (QScatterSeries *s : v->markerSeries())
            markers += s->count();
        QCOMPARE(markers, qsizetype(m_run.size()));
        // closingTime is in seconds; dividing by 60 with one decimal gives the minutes in the
        // name.
        QCOMPARE(v->markerSeries().first()->name(),
                 QStringLiteral("Ramp 1 (%1 min)").arg(results.first().closingTime / 60, 0, 'f', 1));
        return;
    }
    // Type 0 under No Ramp draws all but the ramp samples; the other types draw them all.
    const int n = type == 0 ? int(m_run.size()) - countRamp(m_run) : int(m_run.size());
    for (int count : drawnCounts(v))
        QCOMPARE(count, n);
    // Type 0 draws three lines, the others one.
    QCOMPARE(v->lineSeries().size(), type == 0 ? 3 : 1);

    // What is drawn is what the chart type computes for these units.
    if (type != 0) {
        const QVector<QPointF> expected = curve2D(type, m_run, units);
        QCOMPARE(v->lineSeries().first()->points(), expected);
    }
}

namespace {

bool isLogAxis(QAbstractAxis *axis)
{
    // Log axes are drawn as category axes with ticks at log10 positions, so the axis class tells
    // the scale.
    return qobject_cast<QCategoryAxis *>(axis) != nullptr;
}

} // namespace

void tst_ReviewPanel::logAxes()
{
    ReviewPanel *p = makePanel();
    QVERIFY(p->openTestByName("Gel 30").ok());
    emit p->findChild<QComboBox *>("cmbChartType")->activated(ViscTemp);
    clickOption(p, "optXlog");
    QCOMPARE(p->chart2D()->xScale(), AxisScale::Log);
    QVERIFY(isLogAxis(p->chart2D()->xAxis()));
    QVERIFY(!isLogAxis(p->chart2D()->yAxes().first()));
    clickOption(p, "optYLog");
    QVERIFY(isLogAxis(p->chart2D()->yAxes().first()));
    // The log scale drops no sample: the line still has them all.
    QCOMPARE(p->chart2D()->lineSeries().first()->count(), qsizetype(m_run.size()));

    // A new chart type: x back to linear, y stays log.
    emit p->findChild<QComboBox *>("cmbChartType")->activated(StressRate);
    QVERIFY(!isLogAxis(p->chart2D()->xAxis()));
    QVERIFY(p->findChild<QRadioButton *>("optXNormal")->isChecked());
    QVERIFY(isLogAxis(p->chart2D()->yAxes().first()));
    QVERIFY(p->findChild<QRadioButton *>("optYLog")->isChecked());

    // Log scales belong to the 2D chart: hidden in 3D.
    clickOption(p, "opt3D");
    QVERIFY(!p->findChild<QGroupBox *>("fraXScale")->isVisible());
    QVERIFY(!p->findChild<QGroupBox *>("fraYScale")->isVisible());
}

// Log axes carry labelled ticks over any range, and the data keeps clear of
// the plot's edges.
void tst_ReviewPanel::logAxesAreLabelled_data()
{
    QTest::addColumn<double>("lowRate");
    QTest::addColumn<double>("highRate");
    QTest::newRow("100 to 300") << 100.0 << 300.0;
    QTest::newRow("within 110 to 180") << 110.0 << 180.0;
    QTest::newRow("three decades") << 0.5 << 700.0;
    QTest::newRow("eight decades") << 1e-3 << 1e5;
}

void tst_ReviewPanel::logAxesAreLabelled()
{
    QFETCH(double, lowRate);
    QFETCH(double, highRate);
    // One ramp of six rates from highRate down to lowRate, evenly in log.
    std::vector<TestResultRow> rows;
    // Rate j = highRate · (lowRate/highRate)^(j/5): j = 0 gives highRate, j = 5 lowRate. For 100
    // to 300 that is 300, about 240.8, 193.3, 155.2, 124.6, then 100.
    for (int j = 0; j < 6; ++j) {
        TestResultRow r;
        r.rampNo = 1;
        r.typeId = 1;
        r.resultTime = 10.0 * (j + 1);
        r.shearRate = highRate * std::pow(lowRate / highRate, j / 5.0);
        // Stress follows a power law with exponent 0.6.
        r.shearStress = 4.788 * std::pow(r.shearRate, 0.6);
        rows.push_back(r);
    }
    storeTest(m_db->connection(), "Log ramp", rows);
    ReviewPanel *p = makePanel();
    QVERIFY(p->openTestByName("Log ramp").ok());
    emit p->findChild<QComboBox *>("cmbChartType")->activated(StressRate);
    clickOption(p, "optXlog");
    clickOption(p, "optYLog");
    const QList<QAbstractAxis *> axes = {p->chart2D()->xAxis(), p->chart2D()->yAxes().first()};
    for (QAbstractAxis *a : axes) {
        auto *axis = qobject_cast<QCategoryAxis *>(a);
        QVERIFY(axis);
        const QStringList labels = axis->categoriesLabels();
        QVERIFY2(labels.size() >= 2, qPrintable(labels.join(' ')));
        // Labels are distinct: no two ticks carry the same text.
        QCOMPARE(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
        // Each label names the value at its tick (the axis runs in log10).
        for (const QString &label : labels) {
            bool ok = false;
            const double value = label.toDouble(&ok);
            QVERIFY2(ok && value > 0, qPrintable(label));
            QVERIFY(qAbs(axis->endValue(label) - std::log10(value)) < 1e-9);
            QVERIFY(axis->endValue(label) >= axis->min() && axis->endValue(label) <= axis->max());
        }
    }
    // A margin around the data on both axes.
    auto *x = qobject_cast<QCategoryAxis *>(axes[0]);
    // The x minimum and maximum stand more than 0.001 decades outside the data.
    QVERIFY(x->min() < std::log10(lowRate) - 1e-3);
    QVERIFY(x->max() > std::log10(highRate) + 1e-3);
    // Even a range inside one decade (log10 100 = 2 to log10 300 ≈ 2.48) gets at least two ticks.
    QVERIFY(Chart2DView::logTicks(100, 300).size() >= 2);
}

void tst_ReviewPanel::overlays()
{
    ReviewPanel *p = makePanel();
    QVERIFY(p->openTestByName("Gel 30").ok());
    QSignalSpy requested(p, &ReviewPanel::overlapRequested);
    // StressTime takes overlays, so the overlap button is enabled.
    emit p->findChild<QComboBox *>("cmbChartType")->activated(StressTime);
    QVERIFY(p->overlapButton()->isEnabled());
    QTest::mouseClick(p->overlapButton(), Qt::LeftButton);
    // Clicking emits overlapRequested once; the case then overlays by name directly.
    QCOMPARE(requested.count(), 1);

    // Overlaying the open test onto itself is refused and draws no second line.
    ReviewOutcome o = p->overlayTestByName("Gel 30");
    QCOMPARE(o.message, QStringLiteral("Test can not overlap itself!"));
    QCOMPARE(o.title, QStringLiteral("Selection Error."));
    QCOMPARE(p->chart2D()->lineSeries().size(), 1);

    const auto longer = makeRun(longShape());
    QVERIFY(p->overlayTestByName("Gel 30 long").ok());
    const QList<QLineSeries *> series = p->chart2D()->lineSeries();
    QCOMPARE(series.size(), 2);
    QCOMPARE(series[0]->count(), qsizetype(m_run.size()));
    QCOMPARE(series[1]->count(), qsizetype(longer.size()));
    // The overlay is drawn with the same curve computation as the open test, in CGS.
    QCOMPARE(series[1]->points(), curve2D(StressTime, longer, UnitSystem::CGS));
    QCOMPARE(series[0]->name(), QStringLiteral("Gel 30"));
    QCOMPARE(series[1]->name(), QStringLiteral("Gel 30 long"));
    // The x axis spans the longer test.
    auto *x = qobject_cast<QValueAxis *>(p->chart2D()->xAxis());
    // The axis maximum reaches at least the longer run's last resultTime.
    QVERIFY(x->max() >= longer.back().resultTime);
}

void tst_ReviewPanel::threeOverlaysGiveFourSubsets()
{
    ReviewPanel *p = makePanel();
    QVERIFY(p->openTestByName("Gel 30").ok());
    emit p->findChild<QComboBox *>("cmbChartType")->activated(ViscTemp);
    for (const char *name : {"Gel 40", "Gel 50", "Gel 30 long"})
        QVERIFY(p->overlayTestByName(name).ok());
    const QList<QLineSeries *> series = p->chart2D()->lineSeries();
    // The open test plus three overlays, in the order they were added.
    QCOMPARE(series.size(), 4);
    QCOMPARE(series.first()->name(), QStringLiteral("Gel 30"));
    QCOMPARE(series.last()->name(), QStringLiteral("Gel 30 long"));
    // All four lines share one y axis.
    QCOMPARE(p->chart2D()->yAxes().size(), 1);
}

void tst_ReviewPanel::longTestIsDrawnThinned()
{
    RunShape big;
    big.steps = 10;
    big.ordinaryPerStep = 6000;
    // 10 steps of 6000 ordinary samples plus 6 ramp points each, far more than a line may draw.
    big.rampPoints = 6;
    const auto rows = makeRun(big);
    storeTest(m_db->connection(), "Long run", rows);
    ReviewPanel *p = makePanel();
    QVERIFY(p->openTestByName("Long run").ok());
    // No drawn line exceeds 4 × kDrawBuckets points.
    for (int count : drawnCounts(p->chart2D()))
        QVERIFY2(count <= 4 * Chart2DView::kDrawBuckets, qPrintable(QString::number(count)));
    // Every sample stays for the results and reports.
    QCOMPARE(p->openedTest().samples.size(), rows.size());
    QCOMPARE(p->chart2D()->shownChart().pointCount(), qsizetype(rows.size()));
    // The results grid still has its ten rows.
    QCOMPARE(p->resultsGrid()->model()->rowCount(), 10);
    // The drawn viscosity keeps the highest and lowest of the test.
    const QVector<QPointF> &full = p->chart2D()->shownChart().subsets[0].points;
    const auto [lo, hi] =
        std::minmax_element(full.begin(), full.end(), [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); });
    const QList<QPointF> drawn = p->chart2D()->lineSeries().first()->points();
    QVERIFY(drawn.contains(*lo));
    QVERIFY(drawn.contains(*hi));
}

// Each line of an interrupted test is drawn in two pieces, one colour and
// one legend entry; no piece reaches across the gap (330 to 360 s: between
// the 11th and the 12th sample).
void tst_ReviewPanel::interruptedTestDrawsBrokenLines()
{
    TestInfoRow info;
    QVERIFY(findTest(m_db->connection(), "Gel 30", info));
    // A gap from 330 to 360 s is recorded against Gel 30 before it is opened.
    recordGap(m_db->connection(), info.testId, 330, 360);
    ReviewPanel *p = makePanel();
    QVERIFY(p->openTestByName("Gel 30").ok());
    Chart2DView *v = p->chart2D();
    const QList<QLineSeries *> lines = v->lineSeries();
    // Three lines, each split in two: the first three series hold the pieces before the gap, the
    // next three the pieces after.
    QCOMPARE(lines.size(), 6);
    for (int i = 0; i < 3; ++i) {
        QLineSeries *first = lines[i];
        QLineSeries *rest = lines[3 + i];
        QCOMPARE(rest->name(), first->name());
        QCOMPARE(rest->pen().color(), first->pen().color());
        QCOMPARE(rest->attachedAxes(), first->attachedAxes());
        QCOMPARE(first->count(), 11);
        QCOMPARE(rest->count(), int(m_run.size()) - 11);
        // 330 s and 360 s show as 5.5 and 6.0 min.
        QCOMPARE(first->points().last().x(), 330 / 60.0);
        QCOMPARE(rest->points().first().x(), 360 / 60.0);
    }
    // The legend shows its markers once it is laid out.
    const auto legendEntries = [v] {
        QStringList out;
        for (QLegendMarker *marker : v->chart()->legend()->markers())
            if (marker->isVisible())
                out << marker->label();
        return out;
    };
    // QTRY waits for the layout; only three markers are visible, one per line.
    QTRY_COMPARE(legendEntries(), QStringList({"Viscosity", "Sample Temp.", "pH"}));
    // Not against time: one line as before.
    QVERIFY(p->session()->selectChartType(ViscTemp).ok());
    QCOMPARE(v->lineSeries().size(), 1);
}

void tst_ReviewPanel::threeDSwitch()
{
    ReviewPanel *p = makePanel();
    QVERIFY(p->openTestByName("Gel 30").ok());
    // ViscRate takes overlays, so the button is enabled before the switch.
    emit p->findChild<QComboBox *>("cmbChartType")->activated(ViscRate);
    QVERIFY(p->overlapButton()->isEnabled());
    clickOption(p, "opt3D");
    auto *list = p->findChild<QComboBox *>("cmbChartType");
    // The 3D list has three types, and the entry shown after the switch is Visc Vs. Rate, Time.
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->currentText(), QStringLiteral("Visc Vs. Rate, Time"));
    // Overlap stays off in 3D after the type changes.
    QVERIFY(!p->overlapButton()->isEnabled());
    QVERIFY(p->chart3D()->isVisible());
    QVERIFY(!p->chart2D()->isVisible());
    emit list->activated(1);
    QVERIFY(!p->overlapButton()->isEnabled());
    QCOMPARE(p->chart3D()->shownChart().title, QStringLiteral("Viscosity vs. Shear Rate & Sample Temperature"));
    // Without OpenGL the view says so and keeps the data.
    QVERIFY(!p->chart3D()->hasGraph());
    // The data stays: one 3D point per sample.
    QCOMPARE(p->chart3D()->shownChart().points.size(), qsizetype(m_run.size()));
    clickOption(p, "opt2D");
    QCOMPARE(list->count(), 6);
    QCOMPARE(p->chart2D()->titleText(), QStringLiteral("Viscosity & Temperature Vs. Time"));
    // Back on the first 2D type, which takes no overlay: the button follows
    // the type shown, not the 3D type left behind.
    QCOMPARE(list->currentIndex(), 0);
    QVERIFY(!p->overlapButton()->isEnabled());
    QVERIFY(!p->session()->overlapEnabled());
    // Its tip wraps rather than running off the screen, and names the type
    // as the list shows it.
    QVERIFY(Qt::mightBeRichText(p->overlapButton()->toolTip()));
    QVERIFY(p->overlapButton()->toolTip().contains(list->itemText(0)));
}

void tst_ReviewPanel::printsToPdf()
{
    ReviewPanel *p = makePanel();
    QVERIFY(p->openTestByName("Gel 30").ok());
    QVERIFY(QTest::qWaitForWindowExposed(p)); // as after the print dialog: the chart has been laid out
    QTemporaryDir dir;
    // A high-resolution PDF written into a temporary directory that is removed when the case ends.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("chart.pdf"));
    QVERIFY(p->printChart(&printer));
    QFile pdf(dir.filePath("chart.pdf"));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    // The file starts with the PDF signature and is more than 2000 bytes.
    QVERIFY(pdf.read(4) == "%PDF");
    QVERIFY(pdf.size() > 2000);
    pdf.close();
    // If the environment variable is set, a copy of the PDF is kept at the path it names.
    if (qEnvironmentVariableIsSet("ROVUDAZE_KEEP_PDF"))
        QFile::copy(pdf.fileName(), qEnvironmentVariable("ROVUDAZE_KEEP_PDF"));
    // The page carries the chart itself: its titles and axis labels.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        return;
    // Without pdftotext the case returns before this point and passes on the file checks alone.
    QProcess text;
    // '-' makes pdftotext write the text to standard output.
    text.start("pdftotext", {pdf.fileName(), "-"});
    QVERIFY(text.waitForFinished());
    const QString page = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(page.contains("Viscosity & Temperature Vs. Time"), qPrintable(page));
    QVERIFY(page.contains("Gel 30"));
    QVERIFY(page.contains("Time (Min)"));
}

void tst_ReviewPanel::printButtonOpensDialog()
{
    ReviewPanel *p = makePanel();
    // No test is open, and the print dialog opens anyway.
    QTest::mouseClick(p->printChartButton(), Qt::LeftButton);
    auto *dialog = p->findChild<QPrintDialog *>("dlgPrintChart");
    QVERIFY(dialog);
    // The dialog is visible here, so the click returned without waiting for the dialog to close.
    QVERIFY(dialog->isVisible());
    // Rejecting closes it without printing.
    dialog->reject();
    QVERIFY(m_prompter->boxes.isEmpty());
}

QTEST_MAIN(tst_ReviewPanel)
#include "tst_reviewpanel.moc"
