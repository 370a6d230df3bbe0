// The 3D chart needs a display with OpenGL (ctest runs this under Xvfb).
// With ROVUDAZE_REVIEW_SCREENSHOTS set to a directory, it also writes
// review-2d.png, review-flow.png, review-3d.png (with review-3d-rate-temp.png
// and review-3d-temp-time.png) and review-overlay.png of the panel with a
// test open.
#include "review/axisrange.h"
#include "review/reviewfixture.h"
#include "review/reviewsession.h"
#include "review/scriptedprompter.h"
#include "review/ui/chart2dview.h"
#include "review/ui/chart3dview.h"
#include "review/ui/reviewpanel.h"
#include "sequences/unitsystem.h"
#include "support/testdatabase.h"
#include <Q3DCamera>
#include <Q3DScatter>
#include <Q3DTheme>
#include <QComboBox>
#include <QPrinter>
#include <QRadioButton>
#include <QScatter3DSeries>
#include <QScreen>
#include <QValue3DAxis>
#include <QtTest>

using namespace sequences;
using namespace store;

using namespace review;
using namespace reviewfixture;

namespace {
void clickOption(QWidget *panel, const char *name)
{
    auto *b = panel->findChild<QRadioButton *>(name);
    QVERIFY2(b, name);
    // The click lands 6 px from the left edge, on the indicator, at half height; a failed QVERIFY2
    // above returns from this helper only, so the calling test goes on but is already marked
    // failed.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
}
} // namespace

// Each private slot is one test, run between init and cleanup on a fresh database and panel; the
// data functions feed the rows their same-named tests fetch.
class tst_Review3D : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void graphShowsEveryType_data();
    void graphShowsEveryType();
    void axesFitShortAndLongTests_data();
    void axesFitShortAndLongTests();
    void largeCloudIsThinned();
    void printsThreeD();
    void screenshots();

private:
    // Opens a stored test by name and switches the panel to its 3D view; every later check reads
    // the chart from m_panel->chart3D().
    void openIn3D(const QString &name);

    // One database per test, made in init and dropped in cleanup.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<ReviewPanel> m_panel;
    // The rows stored as "Borate gel 35", kept so tests can compare point counts against the run
    // that was written.
    std::vector<TestResultRow> m_run;
};

// Skips every test at once when the platform is offscreen or the display has no OpenGL, since the
// 3D graph cannot render there.
void tst_Review3D::initTestCase()
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QSKIP("needs an X display (run under xvfb-run)");
    if (!Chart3DView::openGLAvailable())
        QSKIP("this display offers no OpenGL");
}

// Units are set before anything is stored or shown, so the fixture test and the panel agree on
// them.
void tst_Review3D::init()
{
    UnitSystem::set(UnitSystem::CGS);
    m_db = std::make_unique<TestDatabase>();
    QVERIFY2(m_db->isValid(), qPrintable(m_db->skipReason()));
    RunShape shape;
    shape.steps = 6;
    shape.ordinaryPerStep = 40;
    shape.rampPoints = 6; // 300 down to 50 1/s
    m_run = makeRun(shape);
    storeTest(m_db->connection(), "Borate gel 35", m_run,
              {additive("Guar", 35, "lb/Mgal", "G-0412"), additive("Borate XL", 1.2, "gal/Mgal", "X-77"),
               additive("Breaker", 0.5, "lb/Mgal", "B-19")});
    // A RecordingPrompter stands in for dialogs, so no prompt blocks the test; the window must be
    // exposed before the 3D graph can draw.
    m_panel = std::make_unique<ReviewPanel>(m_db->connection(), nullptr, std::make_shared<RecordingPrompter>());
    m_panel->resize(1200, 800);
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
}

// The panel goes first because it was built on the database's connection and must not outlive it.
void tst_Review3D::cleanup()
{
    m_panel.reset();
    m_db.reset();
}

void tst_Review3D::openIn3D(const QString &name)
{
    QVERIFY(m_panel->openTestByName(name).ok());
    clickOption(m_panel.get(), "opt3D");
    QVERIFY(m_panel->chart3D()->isVisible());
}

void tst_Review3D::graphShowsEveryType_data()
{
    // type is the index sent to cmbChartType; x and z are the expected axis titles, while Y is
    // always viscosity.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("z");
    QTest::newRow("rate, time") << 0 << "Time (Min)"
                                << "Shear Rate (1/S)";
    QTest::newRow("rate, temp") << 1 << "Sample Temp (°F)"
                                << "Shear Rate (1/S)";
    QTest::newRow("temp, time") << 2 << "Sample Temp (°F)"
                                << "Time (Min)";
}

void tst_Review3D::graphShowsEveryType()
{
    QFETCH(int, type);
    QFETCH(QString, x);
    QFETCH(QString, z);
    openIn3D("Borate gel 35");
    // Emitting activated, rather than setting the index, drives the panel as a user's choice
    // would.
    emit m_panel->findChild<QComboBox *>("cmbChartType")->activated(type);
    Chart3DView *v = m_panel->chart3D();
    QVERIFY(v->hasGraph());
    Q3DScatter *g = v->graph();
    QCOMPARE(g->axisX()->title(), x);
    QCOMPARE(g->axisY()->title(), QStringLiteral("Viscosity (cP)"));
    QCOMPARE(g->axisZ()->title(), z);
    // The fixture run is small enough that every row is drawn, unthinned, and the series holds the
    // same count.
    QCOMPARE(v->drawnPointCount(), int(m_run.size()));
    QCOMPARE(g->seriesList().first()->dataProxy()->itemCount(), int(m_run.size()));
}

void tst_Review3D::axesFitShortAndLongTests_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("ordinaryPerStep");
    // 10 samples 30 s apart (0.5 to 5 min) and 6 × 176 (to 528 min).
    for (const auto &[name, type] : {std::pair{"rate, time", 0}, {"rate, temp", 1}, {"temp, time", 2}}) {
        // Each chart type is checked on a minutes-long run and on one of about nine hours.
        QTest::addRow("%s, 5 min", name) << type << 1 << 4;
        QTest::addRow("%s, 9 h", name) << type << 6 << 170;
    }
}

// Facts a reader depends on: each axis spans its data and the data fills
// most of it (no thin strip), a handful of distinct round labels, a square
// floor, readable labels and points, and the opening camera.
void tst_Review3D::axesFitShortAndLongTests()
{
    QFETCH(int, type);
    QFETCH(int, steps);
    QFETCH(int, ordinaryPerStep);
    RunShape shape;
    shape.steps = steps;
    shape.ordinaryPerStep = ordinaryPerStep;
    storeTest(m_db->connection(), "Sized", makeRun(shape));
    openIn3D("Sized");
    emit m_panel->findChild<QComboBox *>("cmbChartType")->activated(type);
    Chart3DView *v = m_panel->chart3D();
    QVERIFY(v->hasGraph());
    Q3DScatter *g = v->graph();
    // shownChart keeps the full point list, whatever is drawn, so it must match the run's row
    // count.
    const QVector<Point3D> &points = v->shownChart().points;
    QCOMPARE(points.size(), qsizetype(makeRun(shape).size()));

    const Chart3D &chart = v->shownChart();
    // Axis, coordinate member and minimum span side by side let one loop apply the same checks to
    // X, Y and Z.
    const std::tuple<QValue3DAxis *, double Point3D::*, double> axes[] = {
        {g->axisX(), &Point3D::x, chart.xMinimumSpan},
        {g->axisY(), &Point3D::y, chart.yMinimumSpan},
        {g->axisZ(), &Point3D::z, chart.zMinimumSpan}};
    for (const auto &[axis, coordinate, minimumSpan] : axes) {
        const auto byCoordinate = [&](const Point3D &a, const Point3D &b) { return a.*coordinate < b.*coordinate; };
        // Needs a nonempty point list, which the size check above expects.
        const auto [low, high] = std::minmax_element(points.cbegin(), points.cend(), byCoordinate);
        const double dataLow = (*low).*coordinate;
        const double dataHigh = (*high).*coordinate;
        const QString what = axis->title();
        // The graph keeps its range in float.
        const double slack = 1e-5 * (axis->max() - axis->min());
        QVERIFY2(axis->min() <= dataLow + slack && axis->max() >= dataHigh - slack, qPrintable(what));
        // Data narrower than its quantity's minimum span fills that span.
        QVERIFY2(std::max(dataHigh - dataLow, minimumSpan) / (axis->max() - axis->min()) >= 0.5, qPrintable(what));
        QVERIFY2(axis->segmentCount() >= 3 && axis->segmentCount() <= kMaxAxisSegments, qPrintable(what));
        // Round labels: both ends on whole steps (float, as the graph keeps them).
        const double step = (axis->max() - axis->min()) / axis->segmentCount();
        // Only the minimum is tested, since max = min + segments × step puts the top on a whole
        // step too; e.g. 50 to 300 in 5 segments gives step 50 and 50 / 50 = 1.
        QVERIFY2(std::abs(axis->min() / step - std::round(axis->min() / step)) < 1e-3, qPrintable(what));
        const QStringList labels = axis->labels();
        // One label per segment boundary, and the set comparison fails if formatting ever gives
        // two ticks the same text.
        QCOMPARE(labels.size(), axis->segmentCount() + 1);
        QVERIFY2(QSet<QString>(labels.cbegin(), labels.cend()).size() == labels.size(),
                 qPrintable(what + ": " + labels.join(' ')));
        QVERIFY(axis->isTitleVisible());
        QVERIFY(!axis->title().isEmpty());
    }
    // The floor is square, whatever the ranges of its two axes.
    QCOMPARE(g->horizontalAspectRatio(), 1.0);
    // The preset's angles, aimed at the floor.
    Q3DCamera preset;
    // A throwaway camera supplies the preset's rotations; zoom and target are compared with the
    // view's own constants instead.
    preset.setCameraPreset(Chart3DView::kCameraPreset);
    const Q3DCamera *camera = g->scene()->activeCamera();
    QCOMPARE(camera->xRotation(), preset.xRotation());
    QCOMPARE(camera->yRotation(), preset.yRotation());
    QCOMPARE(camera->zoomLevel(), Chart3DView::kCameraZoom);
    QCOMPARE(camera->target(), Chart3DView::kCameraTarget);
    // Large text and point meshes with a real size keep the chart readable; MeshPoint is excluded
    // because it ignores itemSize.
    QVERIFY(g->activeTheme()->font().pointSize() >= 24);
    QScatter3DSeries *series = g->seriesList().first();
    QVERIFY(series->itemSize() >= 0.02f);
    QVERIFY(series->mesh() != QAbstract3DSeries::MeshPoint);
}

// 8 steps of 10000 ordinary samples each is far over the drawing limit, so the drawn count must
// drop to at most kMaxDrawnPoints yet stay above 100.
void tst_Review3D::largeCloudIsThinned()
{
    RunShape big;
    big.steps = 8;
    big.ordinaryPerStep = 10000;
    const auto rows = makeRun(big);
    storeTest(m_db->connection(), "Long run", rows);
    openIn3D("Long run");
    Chart3DView *v = m_panel->chart3D();
    QVERIFY(v->drawnPointCount() <= Chart3DView::kMaxDrawnPoints);
    QVERIFY(v->drawnPointCount() > 100);
    // Thinned, but every point still has a visible size.
    QVERIFY(v->graph()->seriesList().first()->mesh() != QAbstract3DSeries::MeshPoint);
    QVERIFY(v->graph()->seriesList().first()->itemSize() > 0);
    // Thinning touches only what is drawn; the chart data still holds every row.
    QCOMPARE(v->shownChart().points.size(), qsizetype(rows.size()));
}

void tst_Review3D::printsThreeD()
{
    openIn3D("Borate gel 35");
    // The offscreen render is checked first, apart from the printer path.
    QVERIFY(!m_panel->chart3D()->renderImage(QSize(400, 300)).isNull());
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("chart3d.pdf"));
    QVERIFY(m_panel->printChart(&printer));
    // The size check expects more than an empty document from a page carrying the chart.
    QVERIFY(QFileInfo(dir.filePath("chart3d.pdf")).size() > 2000);
}

void tst_Review3D::screenshots()
{
    // Without the variable the test skips, so ordinary runs write no files.
    const QString out = qEnvironmentVariable("ROVUDAZE_REVIEW_SCREENSHOTS");
    if (out.isEmpty())
        QSKIP("set ROVUDAZE_REVIEW_SCREENSHOTS to a directory to write the pictures");
    // A gel thinning from ramp to ramp (its fitted lines apart on the flow
    // curve) and a five-minute test for the 3D charts: 60 samples 5 s apart.
    RunShape thinning;
    thinning.steps = 6;
    thinning.ordinaryPerStep = 40;
    thinning.rampPoints = 6; // 300 down to 50 1/s
    thinning.rampThinning = 0.12;
    storeTest(m_db->connection(), "Borate gel 35 heated", makeRun(thinning));
    RunShape fiveMinutes;
    fiveMinutes.steps = 2;
    fiveMinutes.ordinaryPerStep = 24;
    fiveMinutes.rampPoints = 6;
    fiveMinutes.timeStep = 5;
    storeTest(m_db->connection(), "Borate gel 35 quick look", makeRun(fiveMinutes));

    // The frame is read once and includes the window decoration, so every picture covers the same
    // screen rectangle.
    QScreen *screen = m_panel->screen();
    const QRect frame = m_panel->frameGeometry();
    auto grabImage = [&] {
        return screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    };
    // Taken once the screen shows something new and stops changing (the
    // 3D graph draws on its own frames, after the widgets).
    QImage previous;
    // Polls for up to 10 s: steady counts consecutive identical grabs, so frames A, A, A, A give
    // 0, 1, 2, 3 and pass on the fourth, provided A differs from the previous saved picture.
    auto grab = [&](const QString &file) {
        QImage last;
        int steady = 0;
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     const QImage now = grabImage();
                                     steady = now == last ? steady + 1 : 0;
                                     last = now;
                                     return steady >= 3 && last != previous;
                                 }()),
                                 10000);
        QVERIFY(last.save(QDir(out).filePath(file)));
        // The saved picture becomes the one the next shot must differ from, so an unchanged screen
        // is never saved twice.
        previous = last;
    };
    auto chooseType = [&](int type) { emit m_panel->findChild<QComboBox *>("cmbChartType")->activated(type); };

    QVERIFY(m_panel->openTestByName("Borate gel 35").ok());
    // The title puts the test name into the captured window frame.
    m_panel->setWindowTitle(QStringLiteral("Borate gel 35"));
    grab(QStringLiteral("review-2d.png"));

    // The flow curve on log-log axes: ramps with their fitted power laws.
    QVERIFY(m_panel->openTestByName("Borate gel 35 heated").ok());
    chooseType(StressRate);
    clickOption(m_panel.get(), "optXlog");
    clickOption(m_panel.get(), "optYLog");
    grab(QStringLiteral("review-flow.png"));
    // Restoring linear axes keeps the later charts from starting in log scale.
    clickOption(m_panel.get(), "optXNormal");
    clickOption(m_panel.get(), "optYNormal");

    // Each 3D chart on the short test.
    QVERIFY(m_panel->openTestByName("Borate gel 35 quick look").ok());
    // The view is switched to 3D once; each loop pass only changes the chart type.
    clickOption(m_panel.get(), "opt3D");
    const std::pair<int, const char *> shots[] = {{ViscRateTime, "review-3d.png"},
                                                  {ViscRateTemp, "review-3d-rate-temp.png"},
                                                  {ViscTempTime3D, "review-3d-temp-time.png"}};
    for (const auto &[type, file] : shots) {
        chooseType(type);
        grab(QString::fromLatin1(file));
    }

    RunShape other;
    other.steps = 6;
    other.ordinaryPerStep = 40;
    other.rampPoints = 6;
    // A different base stress keeps the overlaid curve apart from the first test's.
    other.baseStress = 25;
    storeTest(m_db->connection(), "Borate gel 25", makeRun(other));
    QVERIFY(m_panel->openTestByName("Borate gel 35").ok());
    // The overlay picture is taken on the 2D viscosity-time chart.
    clickOption(m_panel.get(), "opt2D");
    chooseType(ViscTime);
    QVERIFY(m_panel->overlayTestByName("Borate gel 25").ok());
    grab(QStringLiteral("review-overlay.png"));
}

// The generated moc file must be included because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(tst_Review3D)
#include "tst_review3d.moc"
