// The console on real serial ports: the kx720-sim program serves each unit on
// a pseudo-terminal and points initial.txt and ports.ini at them. Runs in
// real time (a step command takes some seven seconds).
#include "consoledriver.h"
#include "realtime/instrumentlink.h"
#include "realtime/ui/livechart.h"
#include "sequences/leadingnumber.h"
#include "sequences/unitsystem.h"
#include "support/run/runfixture.h"
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace sequences;

using namespace console;
using namespace widgets;
using Step = TestSequence::Step;

namespace {

// kx720-sim serving some units, with its log of what each instrument got.
class Simulator
{
public:
    // Kills the simulator if it is still running and waits up to 5 s, so its pseudo-terminals go
    // away with the test.
    ~Simulator()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool start(int units, const QString &stationDir)
    {
        // The program's folder comes from an environment variable; initTestCase skips every case
        // when it is unset.
        const QString bin = qEnvironmentVariable("ROVUDAZE_BIN_DIR") + QStringLiteral("/tools/kx720-sim");
        // Stderr is appended to m_log as it arrives, and count() searches that log.
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
                         [this] { m_log += m_process.readAllStandardError(); });
        m_process.start(bin,
                        {"--units", QString::number(units), "--station-dir", stationDir, "--verbose", "--ambient",
                         "200", "--heat-time", "1"});
        if (!m_process.waitForStarted(5000))
            return false;
        QByteArray out;
        // Reads stdout until it holds one line per unit, or until 5 s pass with nothing new.
        while (out.count("\n") < units && m_process.waitForReadyRead(5000))
            out += m_process.readAllStandardOutput();
        // For a line such as "unit 1: /dev/pts/5", the text after ": " is kept, giving
        // "/dev/pts/5".
        for (const QByteArray &line : out.split('\n')) {
            if (line.startsWith("unit "))
                m_devices << QString::fromUtf8(line.mid(line.indexOf(": ") + 2)).trimmed();
        }
        // Fails unless one device was read for each unit requested.
        return m_devices.size() == units;
    }

    // Devices are kept in output order, so unit 1 is at index 0; a unit beyond the list yields an
    // empty string.
    QString device(int unit) const { return m_devices.value(unit - 1); }
    int count(int unit, const char *what) const
    {
        // Substring count of "unit N: " followed by the text; for example, count(1, "stop") counts
        // each "unit 1: stop" in the log.
        return int(m_log.count(QByteArray("unit ") + QByteArray::number(unit) + ": " + what));
    }

private:
    QProcess m_process;
    QByteArray m_log;
    QStringList m_devices;
};

TestSequence longSequence()
{
    TestSequence sequence;
    sequence.name = QStringLiteral("Long hold");
    sequence.rampSampleRate = 2;
    sequence.samplePointsAverage = 2;
    sequence.sampleInterval = 10;
    sequence.steps = {Step{120, 200, 5, 100, 0, 10}};
    return sequence;
}

// A console on the station folder the simulator wrote.
struct PtyBench
{
    // The order matters: the sequence is stored, then the simulator writes the station files into
    // dir, and only then is the console opened to read them. Returns false without the environment
    // variable, or when the simulator reports too few devices.
    bool setUp(int units)
    {
        if (qEnvironmentVariableIsEmpty("ROVUDAZE_BIN_DIR"))
            return false;
        storeSequence(db.connection(), longSequence());
        if (!sim.start(units, dir.path()))
            return false;
        ConsoleOptions options;
        options.settingsDir = dir.path();
        console = std::make_unique<RealTimeConsole>(db.connection(), options);
        console->show();
        return true;
    }

    TestDatabase db;
    QTemporaryDir dir;
    Simulator sim;
    // Declared last so it is destroyed first, while the simulator and database still exist.
    std::unique_ptr<RealTimeConsole> console;
};

} // namespace

class TestConsole : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("ROVUDAZE_BIN_DIR"))
            QSKIP("ROVUDAZE_BIN_DIR is not set: kx720-sim cannot be found");
    }

    // The marker "missing" means no initial.txt is written. The note column is a substring
    // expected in the settings label, with empty meaning no note.
    void menusFromStationSettings_data()
    {
        QTest::addColumn<QByteArray>("initial"); // "missing" = no file
        QTest::addColumn<QList<bool>>("enabled");
        QTest::addColumn<int>("unitSystem");
        QTest::addColumn<QString>("note");
        const QList<bool> none(8, false);
        QTest::newRow("missing file") << QByteArray("missing") << none << int(UnitSystem::EI) << "was not found";
        // Two numbers fall short of the nine needed, so no unit is enabled and the unit system
        // stays EI.
        QTest::newRow("short file") << QByteArray(" 1\r\n 2\r\n") << none << int(UnitSystem::EI)
                                    << "holds 2 of its 9 numbers";
        QTest::newRow("no instruments, CGS")
            << initialTxt({0, 0, 0, 0, 0, 0, 0, 0}, 1) << none << int(UnitSystem::CGS) << "";
        // A nonzero port enables its unit (port 12 enables unit 8); the ninth number selects the
        // unit system, 1 giving CGS and 3 SI.
        QTest::newRow("units 1, 3 and 8, SI")
            << initialTxt({1, 0, 3, 0, 0, 0, 0, 12}, 3)
            << QList<bool>{true, false, true, false, false, false, false, true} << int(UnitSystem::SI) << "";
    }

    void menusFromStationSettings()
    {
        QFETCH(QByteArray, initial);
        QFETCH(QList<bool>, enabled);
        QFETCH(int, unitSystem);
        QFETCH(QString, note);
        // UnitSystem is global. EI is set first so rows that never set it show it unchanged, and
        // CGS is set again at the end for later cases.
        UnitSystem::set(UnitSystem::EI);
        TestDatabase db;
        QTemporaryDir dir;
        if (initial != "missing")
            writeFile(dir.filePath("initial.txt"), initial);
        ConsoleOptions options;
        options.settingsDir = dir.path();
        RealTimeConsole c(db.connection(), options);
        c.show();
        QCOMPARE(c.windowTitle(), QStringLiteral("KX720pH Real Time Test & Monitoring"));
        QStringList menus;
        for (QAction *a : c.menuBar()->actions())
            menus << a->text();
        QCOMPARE(menus, (QStringList{"Add Instruments", "Calibration", "Window", "E&xit"}));
        QStringList window;
        for (QAction *a : c.findChild<QMenu *>("MenuWindow")->actions())
            window << a->text();
        QCOMPARE(window, (QStringList{"Tile &Horizontally", "Tile Vertically", "&Cascade"}));
        QCOMPARE(addEntry(&c, 8)->text(), QStringLiteral("Add KX720 Unit 8"));
        QCOMPARE(entriesEnabled(&c), enabled);
        QCOMPARE(UnitSystem::current(), unitSystem);
        const QString shown = c.findChild<QLabel *>("lblSettingsNote")->text();
        if (note.isEmpty())
            QVERIFY(shown.isEmpty());
        else
            QVERIFY2(shown.startsWith("No unit can be added: ") && shown.contains(note), qPrintable(shown));
        // A unit without a port cannot be added, not even by asking directly.
        for (int unit = 1; unit <= 8; ++unit) {
            if (enabled.at(unit - 1))
                continue;
            // QAction::trigger does nothing on a disabled action, so addUnit(2) is also called
            // directly; unit 2 has no port in any row.
            addEntry(&c, unit)->trigger();
            QVERIFY(!c.unitWindow(unit));
        }
        QVERIFY(!c.addUnit(2));
        // The direct call is refused with a box, which is answered here so it does not stay open.
        QVERIFY(answerBox(QMessageBox::Ok).startsWith("Unit 2 could not be added: "));
        QVERIFY(c.mdiArea()->subWindowList().isEmpty());
        UnitSystem::set(UnitSystem::CGS);
    }

    void runOnPseudoTerminal()
    {
        PtyBench bench;
        QVERIFY(bench.setUp(1));
        RealTimeConsole *c = bench.console.get();
        // The simulator serves one unit, so only unit 1 can be added.
        QCOMPARE(entriesEnabled(c), (QList<bool>{true, false, false, false, false, false, false, false}));
        addEntry(c, 1)->trigger();
        UnitWindow *w = c->unitWindow(1);
        QVERIFY(w);
        // The window's link opened the device the simulator reported for unit 1.
        QCOMPARE(w->link().deviceName(), bench.sim.device(1));
        QCOMPARE(subWindowOf(c, 1)->windowTitle(), QStringLiteral("Unit 1 Real Time Test"));
        QVERIFY(!addEntry(c, 1)->isEnabled());

        // Two runs on one window: the first is stopped with Yes, and the second is left running
        // for the teardown checks below.
        for (const QString &name : {QStringLiteral("Pty run 1"), QStringLiteral("Pty run 2")}) {
            QVERIFY(startTest(w, QStringLiteral("Long hold"), {name, QStringLiteral("R2"), QStringLiteral("B1")}));
            // Frames flow once the step command (about 7.5 s) is through.
            QTRY_COMPARE_WITH_TIMEOUT(textIn(w, "txtSampleTemp"), QStringLiteral("200."), 20000);
            QCOMPARE(textIn(w, "txtTempSetPoint"), QStringLiteral("200."));
            QCOMPARE(textIn(w, "lblActiveFlag"), QStringLiteral("Running Test"));
            // 100 1/s on combination 2: 0.58744 / 3.185 × 100 rpm.
            QCOMPARE(textIn(w, "txtSpeed"), QStringLiteral("18.44"));
            QVERIFY(std::abs(leadingNumber(textIn(w, "txtShearRate")) - 100) < 0.1);
            QVERIFY(leadingNumber(textIn(w, "txtShearStress")) > 0);
            QVERIFY(bench.sim.count(1, "set-point 200 °F, speed 18.44") >= 1);
            if (name.endsWith('2'))
                break;
            // Stop is pressed only once the link has no command in progress, and the stop count is
            // taken just before.
            QTRY_VERIFY(!w->link().isCommandRunning());
            const int stops = bench.sim.count(1, "stop");
            buttonIn(w, "cmdStart_Stop")->click();
            // Stop asks for confirmation; Yes sends exactly one stop to the instrument.
            answerBox(QMessageBox::Yes);
            QTRY_COMPARE(bench.sim.count(1, "stop"), stops + 1);
            QCOMPARE(textIn(w, "cmdStart_Stop"), QStringLiteral("Start"));
            QCOMPARE(textIn(w, "txtSampleTemp"), QStringLiteral("N/A"));
        }

        QTRY_VERIFY_WITH_TIMEOUT(w->engine().storedSamples() >= 1, 20000);
        // The live chart holds one point for each stored sample.
        QCOMPARE(liveChartIn(w)->buffer().size(), std::size_t(w->engine().storedSamples()));
        QVERIFY(!w->link().isCommandRunning());
        const int stops = bench.sim.count(1, "stop");
        // Leaving the console while the test runs asks first.
        c->close();
        // Cancel keeps the console open and the test running; the question names the running unit.
        QVERIFY(answerBox(QMessageBox::Cancel).contains("Unit 1"));
        QVERIFY(c->isVisible() && w->isRunning());
        // A console torn down at once (its main window going away) still
        // stops the instrument: the stop byte leaves before the port closes.
        bench.console.reset();
        QTRY_COMPARE(bench.sim.count(1, "stop"), stops + 1);
        // One TEST_INFO row for each of the two runs, and at least one stored result.
        QCOMPARE(countRows(bench.db.connection(), "SELECT COUNT(*) FROM TEST_INFO"), 2);
        QVERIFY(countRows(bench.db.connection(), "SELECT COUNT(*) FROM TEST_RESULT") >= 1);
    }

    void closingUnit3FreesOnlyItsEntry()
    {
        PtyBench bench;
        QVERIFY(bench.setUp(4));
        RealTimeConsole *c = bench.console.get();
        for (int unit = 1; unit <= 4; ++unit) {
            addEntry(c, unit)->trigger();
            QVERIFY(c->unitWindow(unit));
        }
        // All four units are added and the others have no port, so every entry is disabled.
        QCOMPARE(entriesEnabled(c), QList<bool>(8, false));
        QVERIFY(!visibleBox());

        QMdiSubWindow *three = subWindowOf(c, 3);
        QVERIFY(three);
        QCOMPARE(three->windowTitle(), QStringLiteral("Unit 3 Real Time Test"));
        // The subwindow goes away after close without a fixed moment, hence QTRY; only unit 3's
        // entry comes back.
        three->close();
        QTRY_VERIFY(!c->unitWindow(3));
        QCOMPARE(entriesEnabled(c), (QList<bool>{false, false, true, false, false, false, false, false}));
        QCOMPARE(c->mdiArea()->subWindowList().size(), 3);

        // The port was closed with the window, so unit 3 can come back.
        addEntry(c, 3)->trigger();
        QVERIFY(c->unitWindow(3));
        QCOMPARE(entriesEnabled(c), QList<bool>(8, false));

        // Exit on an idle console asks nothing and frees everything.
        c->findChild<QAction *>("MenuExit")->trigger();
        // With no test running, Exit shows no question; the window and every subwindow go away.
        QVERIFY(!visibleBox());
        QTRY_VERIFY(!c->isVisible());
        QTRY_COMPARE(c->mdiArea()->subWindowList().size(), 0);
    }

    // Three ways for unit 2 to fail after the console has loaded its settings.
    void unitThatCannotBeAddedLeavesTheRest_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("no such device") << "missing";
        QTest::newRow("port in use") << "in use";
        QTest::newRow("port taken away after loading") << "port 0";
    }

    void unitThatCannotBeAddedLeavesTheRest()
    {
        QFETCH(QString, how);
        PtyBench bench;
        QVERIFY(bench.setUp(2));
        RealTimeConsole *c = bench.console.get();
        addEntry(c, 1)->trigger();
        UnitWindow *one = c->unitWindow(1);
        // Unit 1 runs a test throughout, so unit 2's failed add is checked not to disturb it.
        QVERIFY(startTest(one, QStringLiteral("Long hold"), {QStringLiteral("Keeps running")}));

        const QString ports = bench.dir.filePath("ports.ini");
        const QString initial = bench.dir.filePath("initial.txt");
        // The port map or initial.txt is rewritten after load: unit 2 is given a path that does
        // not exist, unit 1's own device, or port 0.
        if (how == "missing")
            writeFile(ports, "[ports]\n1=" + bench.sim.device(1).toUtf8() + "\n2=/nonexistent/ttyKX\n");
        else if (how == "in use")
            writeFile(ports,
                      "[ports]\n1=" + bench.sim.device(1).toUtf8() + "\n2=" + bench.sim.device(1).toUtf8() + "\n");
        else
            writeFile(initial, initialTxt({1, 0, 0, 0, 0, 0, 0, 0}));

        addEntry(c, 2)->trigger();
        const QString message = answerBox(QMessageBox::Ok);
        QVERIFY2(message.startsWith("Unit 2 could not be added: "), qPrintable(message));
        QVERIFY(!c->unitWindow(2));
        // The entry stays enabled, so the operator can try again.
        QVERIFY(addEntry(c, 2)->isEnabled());
        QCOMPARE(c->mdiArea()->subWindowList().size(), 1);
        QVERIFY(c->isVisible());
        // Unit 1 goes on: its step command reaches the instrument.
        QVERIFY(one->isRunning());
        // Unit 1's traffic goes on: the simulator logs an ENQ for it within 15 s.
        QTRY_VERIFY_WITH_TIMEOUT(bench.sim.count(1, "ENQ") >= 1, 15000);
        QVERIFY(one->isRunning());
    }
};

QTEST_MAIN(TestConsole)
#include "tst_console.moc"
