// The console as an operator sees it: two units tiled, both running a test
// on simulated instruments, charts and ramp results filling; then three and
// eight units tiled on a 1920x1080 console. Offscreen under ctest; run it
// under Xvfb with ROVUDAZE_CONSOLE_SCREENSHOT naming a .png to take the
// pictures of the README (the tiled ones go beside it, console-three-units.png
// and console-eight-units.png), and a unit in the middle of a calibration
// check with its dialog (console-calibration.png).
#include "realtime/ui/calibrationdialog.h"
#include "realtime/ui/livechart.h"
#include "rheology/resultstablemodel.h"
#include "simbench.h"
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QPixmap>
#include <QTableWidget>
#include <QScreen>

using namespace realtime;

using namespace console;
using namespace widgets;
using Step = TestSequence::Step;

namespace {

// Builds the one sequence every test here runs. Its name must match the string passed to
// startTest, which picks the sequence by that name.
TestSequence linearGel()
{
    TestSequence sequence;
    sequence.name = QStringLiteral("Linear gel 2 h at 150F");
    sequence.timeBeforeRead = 20;
    sequence.rampSampleRate = 2;
    sequence.samplePointsAverage = 5;
    sequence.sampleInterval = 60;
    sequence.steps = {Step{20, 150, 3, 511, 1, 30}, Step{20, 150, 3, 100, 1, 30}, Step{20, 150, 3, 100, 1, 30},
                      Step{60, 150, 3, 100, 1, 30}};
    sequence.rampRates = {511, 340, 170, 100, 40};
    return sequence;
}

// Simulator settings for each unit, given to Bench as a factory keyed by unit number. Seeding with
// the unit number makes each unit's run repeat from one execution to the next. Unit 1 gets its own
// fluid and starting pH, and every other unit shares the second set, so the tiled charts differ.
SimulatorConfig labInstrument(int unit)
{
    SimulatorConfig config;
    config.instrumentNumber = unit;
    config.seed = quint32(unit);
    config.heatingTimeConstant = 240;
    config.fluid.consistency = unit == 1 ? 30 : 55;
    config.fluid.flowIndex = unit == 1 ? 0.55 : 0.42;
    config.initialPH = unit == 1 ? 7.1 : 9.4;
    config.pHDriftPerHour = -0.3;
    return config;
}

// A 100 cP calibration oil in a 77 °F bath.
SimulatorConfig calibrationOil(int unit)
{
    SimulatorConfig config;
    config.instrumentNumber = unit;
    config.ambientTemperature = 77;
    applySimulatorFluid(QStringLiteral("newtonian:100"), config.fluid);
    return config;
}

} // namespace

class TestConsolePicture : public QObject
{
    Q_OBJECT

private slots:
    void twoRunningUnitsTiled()
    {
        // Each added unit is simulated with labInstrument's settings for its number, all running
        // linearGel.
        Bench bench(linearGel(), labInstrument);
        RealTimeConsole *c = bench.console.get();
        c->resize(1440, 1200);
        UnitWindow *one = bench.add(1);
        UnitWindow *two = bench.add(2);
        QVERIFY(one && two);
        QVERIFY(startTest(one, QStringLiteral("Linear gel 2 h at 150F"),
                          {QStringLiteral("HPG 40 ppt, 150F"),
                           QStringLiteral("R1"),
                           QStringLiteral("B1"),
                           {{"HPG", "40", "ppt", "G-1187"}, {"KCl", "2", "%", "K-22"}}}));
        // Offsets the two runs on the virtual clock. By the grab, unit 1 has run 7 + 45 = 52
        // minutes and unit 2 has run 45 minutes.
        bench.clock.advance(7 * 60 * 1000);
        QVERIFY(startTest(two, QStringLiteral("Linear gel 2 h at 150F"),
                          {QStringLiteral("CMHPG 35 ppt, pH 9.4"), QStringLiteral("R1"), QStringLiteral("B1")}));
        bench.clock.advance(45 * 60 * 1000);
        c->findChild<QAction *>("MenuWindowHorizontal")->trigger();
        // Lets the tiling take effect before any geometry is read below.
        QCoreApplication::processEvents();

        QCOMPARE(c->runningUnits(), (QList<int>{1, 2}));
        for (UnitWindow *w : {one, two}) {
            QVERIFY(w->isVisible());
            QVERIFY(liveChartIn(w)->series(LiveChart::Viscosity)->count() > 50);
            // A non-empty n' cell in row 2 shows that ramp results have been evaluated, not only
            // charted.
            QVERIFY(!w->resultsModel()->cellText(2, rheology::ResultsTableModel::ColNPrime).isEmpty());
            // A reading from 150 to 159 passes, so the sample has heated up rather than sitting at
            // its starting temperature.
            QVERIFY(textIn(w, "txtSampleTemp").startsWith(QStringLiteral("15")));
        }
        // Tiled one above the other, each the console's full width.
        QMdiSubWindow *top = subWindowOf(c, 1);
        QMdiSubWindow *bottom = subWindowOf(c, 2);
        // Horizontal tiling is checked as a stack: full viewport width, and the top window ending
        // above where the bottom one starts.
        QCOMPARE(top->width(), c->mdiArea()->viewport()->width());
        QVERIFY(top->geometry().bottom() < bottom->geometry().top());
        QVERIFY(!top->isMaximized() && !bottom->isMaximized());

        const QImage picture = c->grab().toImage();
        // Dividing by the device pixel ratio makes the size check hold on high-DPI screens too,
        // where the grab has more pixels than the widget.
        QCOMPARE(picture.size() / picture.devicePixelRatio(), c->size());
        const QString file = qEnvironmentVariable("ROVUDAZE_CONSOLE_SCREENSHOT");
        // The picture is saved only when the variable is set, so an offscreen ctest run writes no
        // file.
        if (!file.isEmpty())
            QVERIFY(picture.save(file));
    }

    void tiledUnitsMidRun_data()
    {
        QTest::addColumn<int>("units");
        QTest::addColumn<QString>("tiling");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QSize>("console"); // empty: its own default size, not maximised
        // The empty QSize is invalid, so the test below skips resize and the console keeps its
        // default size.
        QTest::newRow("three, default console")
            << 3 << QStringLiteral("MenuWindowVertically") << QStringLiteral("console-three-units.png") << QSize();
        QTest::newRow("eight vertically") << 8 << QStringLiteral("MenuWindowVertically")
                                          << QStringLiteral("console-eight-units.png") << QSize(1920, 1080);
        QTest::newRow("eight horizontally")
            << 8 << QStringLiteral("MenuWindowHorizontal") << QStringLiteral("console-eight-units-horizontal.png")
            << QSize(1920, 1080);
    }

    void tiledUnitsMidRun()
    {
        QFETCH(int, units);
        QFETCH(QString, tiling);
        QFETCH(QString, picture);
        QFETCH(QSize, console);
        Bench bench(linearGel(), labInstrument);
        RealTimeConsole *c = bench.console.get();
        // Leaves the console unresized for the default-size row.
        if (console.isValid())
            c->resize(console);
        QList<UnitWindow *> windows;
        for (int unit = 1; unit <= units; ++unit) {
            UnitWindow *w = bench.add(unit);
            QVERIFY(w);
            QVERIFY(startTest(w, QStringLiteral("Linear gel 2 h at 150F"),
                              {QStringLiteral("Gel %1").arg(unit), QStringLiteral("R1"), QStringLiteral("B1")}));
            windows << w;
            // Staggers the starts by 3 minutes. With eight units, unit 1 has run 24 + 40 = 64
            // minutes by the grab and unit 8 only 3 + 40 = 43, hence the looser checks below.
            bench.clock.advance(3 * 60 * 1000);
        }
        bench.clock.advance(40 * 60 * 1000);
        c->findChild<QAction *>(tiling)->trigger();
        QCoreApplication::processEvents();
        for (UnitWindow *w : windows) {
            QVERIFY(w->isVisible());
            QVERIFY(liveChartIn(w)->series(LiveChart::Viscosity)->count() > 20);
            // Only the leading 1 is checked, since the later-started units may still be heating.
            QVERIFY(textIn(w, "txtSampleTemp").startsWith(QStringLiteral("1")));
        }
        const QImage image = c->grab().toImage();
        QCOMPARE(image.size() / image.devicePixelRatio(), c->size());
        const QString file = qEnvironmentVariable("ROVUDAZE_CONSOLE_SCREENSHOT");
        if (!file.isEmpty())
            QVERIFY(image.save(QFileInfo(file).dir().filePath(picture)));
    }

    // Half-way up the calibration ladder: the unit names the rate it holds,
    // the read-outs follow the rotor, and the dialog lists the rates done.
    void calibrationInProgress()
    {
        Bench bench(linearGel(), calibrationOil);
        RealTimeConsole *c = bench.console.get();
        // Moving the console to the origin makes the dialog's screen position line up with the
        // console's pixels when the dialog is pasted in below.
        c->resize(1280, 800);
        c->move(0, 0);
        UnitWindow *w = bench.add(1);
        QVERIFY(w);
        c->findChild<QAction *>("MenuWindowVertically")->trigger();
        CalibrationDialog *dialog = c->openCalibration(1);
        QVERIFY(dialog);
        editIn(dialog, "txtStandard")->setText(QStringLiteral("N100"));
        editIn(dialog, "txtLot")->setText(QStringLiteral("L-2291"));
        editIn(dialog, "txtOperator")->setText(QStringLiteral("J. Ortiz"));
        QTableWidget *certified = tableIn(dialog, "certifiedGrid");
        certified->setItem(0, 0, new QTableWidgetItem(QStringLiteral("68")));
        certified->setItem(0, 1, new QTableWidgetItem(QStringLiteral("140")));
        certified->setItem(1, 0, new QTableWidgetItem(QStringLiteral("77")));
        certified->setItem(1, 1, new QTableWidgetItem(QStringLiteral("100")));
        buttonIn(dialog, "cmdRun")->click();
        QTableWidget *readings = tableIn(dialog, "readingsGrid");
        // Waits in virtual time until four readings rows exist, giving up at the bench's limit of
        // 1800.
        QVERIFY(bench.runUntil([&] { return readings->rowCount() == 4; }, 1800));
        // Runs 30 s further, so the unit's label and speed show the rate in progress rather than
        // the moment the fourth reading arrived.
        bench.clock.advance(30000);
        QCoreApplication::processEvents();
        QCOMPARE(textIn(w, "lblActiveFlag"), QStringLiteral("Calibrating (rate 4 of 6)"));
        QVERIFY(textIn(w, "txtSpeed").toDouble() > 0);

        // The console with the dialog over its lower right, as on screen.
        dialog->move(c->width() - dialog->width() - 40, c->height() - dialog->height() - 40);
        QImage image = c->grab().toImage();
        // The dialog is its own window, so the console's grab does not contain it. The dialog is
        // grabbed separately and painted in.
        const QImage overDialog = dialog->grab().toImage();
        QCOMPARE(image.size() / image.devicePixelRatio(), c->size());
        {
            QPainter painter(&image);
            // Gives the dialog's offset within the console. For example, a 400x300 dialog moved as
            // above on the 1280x800 console sits at (840, 460).
            const QPoint at = dialog->pos() - c->pos();
            painter.drawImage(at, overDialog);
            painter.setPen(Qt::darkGray);
            // Draws a dark frame starting one pixel above and left of the pasted dialog, marking
            // its edge against the console.
            painter.drawRect(QRect(at, dialog->size()).adjusted(-1, -1, 0, 0));
        }
        const QString file = qEnvironmentVariable("ROVUDAZE_CONSOLE_SCREENSHOT");
        if (!file.isEmpty())
            QVERIFY(image.save(QFileInfo(file).dir().filePath(QStringLiteral("console-calibration.png"))));
        buttonIn(dialog, "cmdRun")->click(); // Stop: the rotor comes to rest
        QVERIFY(!dialog->isRunning());
    }
};

// QTEST_MAIN provides main(). It runs each private slot as a test, and each data-driven one once
// per row. The moc include is needed because the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(TestConsolePicture)
#include "tst_consolepicture.moc"
