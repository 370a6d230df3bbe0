// The calibration check dialog and the console's calibration reminders, on
// in-process simulated instruments under a virtual clock (a whole ladder
// takes some seven virtual minutes).
#include "consoledriver.h"
#include "realtime/calibration.h"
#include "realtime/calibrationschedule.h"
#include "sequences/leadingnumber.h"
#include "realtime/ui/calibrationdialog.h"
#include "simbench.h"
#include "store/calibrationrecords.h"
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTableWidget>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

using namespace realtime;
using namespace sequences;
using namespace store;

using namespace console;
using namespace widgets;
using Step = TestSequence::Step;

namespace {

// A one-step sequence named Short. Each Bench stores it, and startWarnsWhenCheckDue picks it by
// that name.
TestSequence shortSequence()
{
    TestSequence sequence;
    sequence.name = QStringLiteral("Short");
    sequence.steps = {Step{5, 200, 5, 100, 0, 10}};
    return sequence;
}

// A 100 cP oil in a 77 °F bath, its torque read this many percent high.
Bench::ConfigFor oilWithTorqueError(double percent)
{
    // The percent is captured by value, so the factory stays valid after this returns. Each unit
    // gets its own config, numbered for it. With 0 the runsAndRecordsCheck data expects PASSED;
    // with 10 it expects FAILED.
    return [percent](int unit) {
        SimulatorConfig config;
        config.instrumentNumber = unit;
        config.ambientTemperature = 77;
        applySimulatorFluid(QStringLiteral("newtonian:100"), config.fluid);
        config.torqueErrorPercent = percent;
        return config;
    };
}

// Replaces the cell's item with a new one owned by the table, so cells that had no item yet can be
// set too.
void setCell(QTableWidget *grid, int row, int column, const QString &text)
{
    grid->setItem(row, column, new QTableWidgetItem(text));
}

// Fills everything a run needs. Row 2 of the certified grid holds 77 and 100, the bath temperature
// and viscosity that oilWithTorqueError simulates. entryRefused shows the run being refused when
// the standard is empty or row 1 is incomplete.
void fillStandard(CalibrationDialog *dialog)
{
    editIn(dialog, "txtStandard")->setText(QStringLiteral("N100"));
    editIn(dialog, "txtLot")->setText(QStringLiteral("L-9"));
    editIn(dialog, "txtOperator")->setText(QStringLiteral("QA"));
    setCell(tableIn(dialog, "certifiedGrid"), 0, 0, QStringLiteral("68"));
    setCell(tableIn(dialog, "certifiedGrid"), 0, 1, QStringLiteral("140"));
    setCell(tableIn(dialog, "certifiedGrid"), 1, 0, QStringLiteral("77"));
    setCell(tableIn(dialog, "certifiedGrid"), 1, 1, QStringLiteral("100"));
}

// Whether this process holds a POSIX lock on the file (from /proc/locks,
// which is read without touching the locks themselves).
bool holdsLock(const QString &path)
{
    // stat supplies the file's inode, which is matched against the lock table.
    struct stat st
    {};
    // A file that cannot be stat'ed has no inode to match, so it counts as not locked.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    // Without /proc/locks this reports no lock, so every check that expects one fails instead of
    // passing.
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QString self = QString::number(::getpid());
    // The colon prefix anchors the match. For inode 678, ":678" does not match the end of
    // "08:01:5678", though "678" alone would.
    const QString inode = QStringLiteral(":%1").arg(quint64(st.st_ino));
    for (const QByteArray &line : locks.readAll().split('\n')) {
        // "1: POSIX  ADVISORY  READ 1234 08:01:5678 128 128"
        const QStringList f = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
        if (f.size() >= 6 && f.at(1) == QLatin1String("POSIX") && f.at(4) == self && f.at(5).endsWith(inode))
            return true;
    }
    return false;
}

// Despite the name, passed false gives a failing row; startWarnsWhenCheckDue uses it both ways.
CalibrationCheckRow passingCheck(int unit, const QDateTime &date, bool passed = true)
{
    CalibrationCheckRow row;
    row.unit = unit;
    row.date = date;
    row.standard = QStringLiteral("N100");
    row.bob = QStringLiteral("R1B1");
    row.passed = passed;
    return row;
}

} // namespace

// Each case builds its own Bench, so the database, settings folder, virtual clock and instruments
// are fresh for every data row.
class TestCalibrationDialog : public QObject
{
    Q_OBJECT
private slots:
    void runsAndRecordsCheck_data();
    void runsAndRecordsCheck();
    void entryRefused_data();
    void entryRefused();
    void stopEndsCheckWithoutRecord();
    void unitWindowShowsTheCheck();
    void certificateChooserLeavesTheDatabaseAlone();
    void startWarnsWhenCheckDue_data();
    void startWarnsWhenCheckDue();
};

// The same check is run twice, once on a perfect instrument and once with a 10 % torque error.
void TestCalibrationDialog::runsAndRecordsCheck_data()
{
    QTest::addColumn<double>("torqueError");
    QTest::addColumn<bool>("passed");
    QTest::newRow("perfect oil") << 0.0 << true;
    QTest::newRow("10 % torque error") << 10.0 << false;
}

// Only unit 2 is added, so only its Calibrate entry is enabled. Its text reports the last check on
// record, both before and after the run.
void TestCalibrationDialog::runsAndRecordsCheck()
{
    QFETCH(double, torqueError);
    QFETCH(bool, passed);
    Bench bench(shortSequence(), oilWithTorqueError(torqueError));
    QVERIFY(bench.add(2));
    QAction *entry = bench.console->findChild<QAction *>(QStringLiteral("MenuCalibrate2"));
    QVERIFY(entry && entry->isEnabled());
    QVERIFY2(entry->text().contains(QStringLiteral("no check on record")), qPrintable(entry->text()));
    // MenuCalibrate1 is dereferenced unchecked, so the entry exists even for a unit that was never
    // added.
    QVERIFY(!bench.console->findChild<QAction *>(QStringLiteral("MenuCalibrate1"))->isEnabled());

    entry->trigger();
    CalibrationDialog *dialog = bench.console->calibrationDialog();
    QVERIFY(dialog && dialog->isVisible());
    // Checks the values the dialog opens with: a tolerance of 5.0 and the R1B1 rotor and bob.
    QCOMPARE(named<QDoubleSpinBox>(dialog, "spinTolerance")->value(), 5.0);
    QCOMPARE(named<QComboBox>(dialog, "cboRotorBob")->currentText(), QStringLiteral("R1B1"));
    fillStandard(dialog);
    // The spy is created before Run so the signal emitted when the ladder ends is caught.
    QSignalSpy recorded(dialog, &CalibrationDialog::checkRecorded);
    buttonIn(dialog, "cmdRun")->click();
    QVERIFY(dialog->isRunning());
    QCOMPARE(textIn(dialog, "cmdRun"), QStringLiteral("Stop"));
    QVERIFY(!editIn(dialog, "txtStandard")->isEnabled());
    QVERIFY(!entry->isEnabled()); // one check at a time
    // Gives up after 900 one-second steps of virtual time if the dialog is still running.
    QVERIFY(bench.runUntil([dialog] { return !dialog->isRunning(); }, 900));

    QCOMPARE(textIn(dialog, "lblVerdict"), passed ? QStringLiteral("PASSED") : QStringLiteral("FAILED"));
    // Six rows, one per rate. With a 10 % error every rate fails, so the verdict and each row's
    // column 6 agree.
    QCOMPARE(tableIn(dialog, "readingsGrid")->rowCount(), 6);
    for (int row = 0; row < 6; ++row) {
        QCOMPARE(tableIn(dialog, "readingsGrid")->item(row, 6)->text(),
                 passed ? QStringLiteral("Pass") : QStringLiteral("FAIL"));
        // A failed rate is coloured across its row; a passed one is not.
        for (int column : {0, 3, 6}) {
            const QTableWidgetItem *item = tableIn(dialog, "readingsGrid")->item(row, column);
            QCOMPARE(item->background().style() != Qt::NoBrush, !passed);
            QCOMPARE(item->data(Qt::ForegroundRole).isValid(), !passed);
        }
    }
    // The last row's first column is compared as text, so its formatting is checked along with its
    // value.
    QCOMPARE(tableIn(dialog, "readingsGrid")->item(5, 0)->text(), QStringLiteral("51.1"));
    QCOMPARE(recorded.size(), 1);
    // The signal's first argument is the unit number.
    QCOMPARE(recorded.first().first().toInt(), 2);

    // Read back from the database through CalibrationRecords rather than the dialog; checkId ties
    // the stored row to the dialog's record.
    const auto stored = CalibrationRecords(bench.db.connection()).lastCheck(2);
    QVERIFY(stored);
    QCOMPARE(stored->passed, passed);
    QCOMPARE(stored->standard, QStringLiteral("N100"));
    QCOMPARE(stored->lot, QStringLiteral("L-9"));
    QCOMPARE(stored->operatorName, QStringLiteral("QA"));
    QCOMPARE(stored->readings.size(), 6);
    QCOMPARE(stored->checkId, dialog->recorded().checkId);
    QVERIFY(entry->text().contains(passed ? QStringLiteral(", passed") : QStringLiteral(", FAILED")));

    // saveCertificate writes straight to a path, bypassing the file chooser that
    // certificateChooserLeavesTheDatabaseAlone drives. Only the PDF signature is checked.
    QVERIFY(buttonIn(dialog, "cmdCertificate")->isEnabled());
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("certificate.pdf"));
    QString error;
    QVERIFY2(dialog->saveCertificate(pdf, &error), qPrintable(error));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(4), QByteArray("%PDF"));
    // The rotor stands still after the ladder.
    QCOMPARE(bench.instruments[2]->motorSpeed(), 0.0);
    buttonIn(dialog, "cmdClose")->click();
    // The dialog goes away after Close without a fixed moment, hence QTRY. Once it is gone,
    // Calibrate is enabled again.
    QTRY_VERIFY(!bench.console->calibrationDialog());
    QVERIFY(entry->isEnabled());
}

// Each row breaks one entry rule; message is a substring that lblStatus must contain.
void TestCalibrationDialog::entryRefused_data()
{
    QTest::addColumn<QString>("standard");
    QTest::addColumn<QStringList>("cells"); // temperature, viscosity of row 1
    QTest::addColumn<QString>("message");
    QTest::newRow("no standard") << "" << QStringList{"77", "100"} << "name of the standard";
    QTest::newRow("no certified value") << "N100" << QStringList{"", ""} << "at least one certified viscosity";
    QTest::newRow("temperature without viscosity") << "N100" << QStringList{"77", ""} << "Row 1";
    QTest::newRow("not a number") << "N100" << QStringList{"77", "abc"} << "Row 1";
    QTest::newRow("negative viscosity") << "N100" << QStringList{"77", "-3"} << "positive";
}

// Only row 1 and the standard are filled; lot and operator stay empty, and the refusal must come
// from the row given.
void TestCalibrationDialog::entryRefused()
{
    QFETCH(QString, standard);
    QFETCH(QStringList, cells);
    QFETCH(QString, message);
    Bench bench(shortSequence(), oilWithTorqueError(0));
    QVERIFY(bench.add(1));
    // openCalibration opens the dialog directly, without going through the menu action.
    CalibrationDialog *dialog = bench.console->openCalibration(1);
    QVERIFY(dialog);
    editIn(dialog, "txtStandard")->setText(standard);
    setCell(tableIn(dialog, "certifiedGrid"), 0, 0, cells.at(0));
    setCell(tableIn(dialog, "certifiedGrid"), 0, 1, cells.at(1));
    buttonIn(dialog, "cmdRun")->click();
    QVERIFY(!dialog->isRunning());
    QVERIFY2(textIn(dialog, "lblStatus").contains(message), qPrintable(textIn(dialog, "lblStatus")));
    QVERIFY(editIn(dialog, "txtStandard")->isEnabled());
    // Thirty virtual seconds after the refusal the instrument has still received no command, so a
    // refused entry never reaches the port.
    bench.clock.advance(30000);
    QCOMPARE(bench.instruments[1]->commandsReceived(), 0);
}

void TestCalibrationDialog::stopEndsCheckWithoutRecord()
{
    // Ninety virtual seconds into the ladder the motor is turning, so Close is refused. Stop then
    // ends the check without saving anything for unit 1.
    Bench bench(shortSequence(), oilWithTorqueError(0));
    QVERIFY(bench.add(1));
    CalibrationDialog *dialog = bench.console->openCalibration(1);
    QVERIFY(dialog);
    fillStandard(dialog);
    buttonIn(dialog, "cmdRun")->click();
    bench.clock.advance(90000);
    QVERIFY(bench.instruments[1]->motorSpeed() > 0);
    // Closing is refused while the rotor turns; Stop ends it.
    buttonIn(dialog, "cmdClose")->click();
    QVERIFY(dialog->isVisible());
    buttonIn(dialog, "cmdRun")->click();
    // Stop takes effect without the clock advancing: the run has ended and the speed is 0 at once.
    QVERIFY(!dialog->isRunning());
    QCOMPARE(bench.instruments[1]->motorSpeed(), 0.0);
    QCOMPARE(textIn(dialog, "lblVerdict"), QStringLiteral("Not completed"));
    QVERIFY(textIn(dialog, "lblStatus").contains(QStringLiteral("Nothing was recorded")));
    QVERIFY(!buttonIn(dialog, "cmdCertificate")->isEnabled());
    // lastCheck returns nothing for unit 1, so the stopped check left no row.
    QVERIFY(!CalibrationRecords(bench.db.connection()).lastCheck(1));
}

// The unit window tells a check from an idle unit: its state names the rate,
// the read-outs follow the rotor, and afterwards they show it standing.
void TestCalibrationDialog::unitWindowShowsTheCheck()
{
    // The dialog and the unit window share one instrument, so the window's read-outs come from the
    // calibration run.
    Bench bench(shortSequence(), oilWithTorqueError(0));
    UnitWindow *w = bench.add(1);
    QVERIFY(w);
    CalibrationDialog *dialog = bench.console->openCalibration(1);
    QVERIFY(dialog);
    fillStandard(dialog);
    buttonIn(dialog, "cmdRun")->click();
    // Right after Run, with no virtual time passed, the window reports the bath-temperature phase
    // and locks Start and Exit.
    QCOMPARE(textIn(w, "lblActiveFlag"), QStringLiteral("Calibrating (bath temperature)"));
    QVERIFY(!buttonIn(w, "cmdStart_Stop")->isEnabled());
    QVERIFY(!buttonIn(w, "cmdExit")->isEnabled());
    QTableWidget *readings = tableIn(dialog, "readingsGrid");
    // Samples rates 1, 3 and 6 (indexes 0, 2 and 5). The test waits until the grid shows that
    // rate's row, then moves 30 s into its hold.
    for (int rate : {0, 2, 5}) {
        QVERIFY(bench.runUntil([&] { return readings->rowCount() == rate + 1; }, 900));
        // Into the hold: the readings come from the turning rotor.
        bench.clock.advance(30000);
        QCOMPARE(textIn(w, "lblActiveFlag"), QStringLiteral("Calibrating (rate %1 of 6)").arg(rate + 1));
        // The shown shear rate must lie within 1 of the table value at that index.
        QVERIFY2(std::abs(leadingNumber(textIn(w, "txtShearRate")) - CalibrationCheck::kShearRates[std::size_t(rate)])
                     < 1,
                 qPrintable(textIn(w, "txtShearRate")));
        QVERIFY(leadingNumber(textIn(w, "txtSpeed")) > 0);
        // 77 is the ambient temperature set in oilWithTorqueError, shown in the window's own
        // number format.
        QCOMPARE(textIn(w, "txtTempSetPoint"), QStringLiteral("77."));
    }
    QVERIFY(bench.runUntil([dialog] { return !dialog->isRunning(); }, 900));
    // After the ladder the window is idle again, its read-outs show zero, and its buttons are
    // released.
    QCOMPARE(textIn(w, "lblActiveFlag"), QStringLiteral("InActive"));
    QCOMPARE((QStringList{textIn(w, "txtSpeed"), textIn(w, "txtShearRate"), textIn(w, "txtVisc")}),
             (QStringList{"0.0", "0.0", "0.0"}));
    QVERIFY(buttonIn(w, "cmdStart_Stop")->isEnabled());
    QVERIFY(buttonIn(w, "cmdExit")->isEnabled());
}

// The certificate's save dialog lists folders without opening the files in
// them: an open and close of KX720pH.db anywhere in the process drops the
// locks SQLite holds on it while the station writes.
void TestCalibrationDialog::certificateChooserLeavesTheDatabaseAlone()
{
    // The database file is taken from the test database's config so its lock can be checked by
    // inode.
    Bench bench(shortSequence(), oilWithTorqueError(0));
    const QString database = bench.db.config().file;
    QVERIFY(bench.add(1));
    CalibrationDialog *dialog = bench.console->openCalibration(1);
    QVERIFY(dialog);
    fillStandard(dialog);
    buttonIn(dialog, "cmdRun")->click();
    QVERIFY(bench.runUntil([dialog] { return !dialog->isRunning(); }, 900));
    QVERIFY(dialog->recorded().checkId > 0);
    // The lock is confirmed before the chooser opens, so a lock lost later can only come from the
    // chooser.
    QVERIFY(holdsLock(database));

    buttonIn(dialog, "cmdCertificate")->click();
    // The click returns with the chooser still shown, so it is opened without blocking the test
    // and can be driven from here.
    auto *chooser = dialog->findChild<QFileDialog *>();
    QVERIFY(chooser && chooser->isVisible());
    // It starts in the reports folder beside the database.
    const QString reports = QFileInfo(database).absoluteDir().filePath(QStringLiteral("Reports"));
    QCOMPARE(chooser->directory().absolutePath(), reports);

    // The operator looks into the station folder: KX720pH.db, -wal, -shm listed.
    auto *model = chooser->findChild<QFileSystemModel *>();
    QVERIFY(model);
    // The spy is set before setDirectory so the load signal is not missed. QFileSystemModel lists
    // folders on a background thread, hence the wait of up to 20 s.
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    const QString stationFolder = QFileInfo(database).absolutePath();
    chooser->setDirectory(stationFolder);
    QTRY_VERIFY_WITH_TIMEOUT(loaded.contains(QVariantList{stationFolder}), 20000);
    // Still locked after the folder holding the database and its side files has been listed.
    QVERIFY(holdsLock(database));

    // Back in the reports folder, the certificate is saved under the name offered.
    chooser->setDirectory(reports);
    // QFileDialog declares accept protected; calling it through QDialog still reaches
    // QFileDialog's override, as pressing Save would.
    static_cast<QDialog *>(chooser)->accept(); // Save
    QVERIFY2(textIn(dialog, "lblStatus").startsWith(QStringLiteral("Certificate saved")),
             qPrintable(textIn(dialog, "lblStatus")));
    // Exactly one file matches the name the chooser offered for unit 1.
    const QStringList saved = QDir(reports).entryList({QStringLiteral("calibration-unit1-*.pdf")}, QDir::Files);
    QCOMPARE(saved.size(), 1);
    QFile file(QDir(reports).filePath(saved.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(4), QByteArray("%PDF"));
    QVERIFY(holdsLock(database));
}

// In the data, 30 days passes and 31 warns with no ini file, which fixes the default interval. An
// interval_days of 0 turns the reminder off even for a unit never checked.
void TestCalibrationDialog::startWarnsWhenCheckDue_data()
{
    QTest::addColumn<int>("passedDaysAgo"); // < 0: no passing check
    QTest::addColumn<int>("failedDaysAgo"); // < 0: no failing check
    QTest::addColumn<QString>("iniText");   // calibration.ini, empty: none
    QTest::addColumn<bool>("warns");
    QTest::newRow("never checked") << -1 << -1 << "" << true;
    QTest::newRow("passed 10 days ago") << 10 << -1 << "" << false;
    QTest::newRow("passed 40 days ago") << 40 << -1 << "" << true;
    QTest::newRow("passed exactly the interval ago") << 30 << -1 << "" << false;
    QTest::newRow("passed a day more than the interval ago") << 31 << -1 << "" << true;
    QTest::newRow("recent check failed") << 40 << 2 << "" << true;
    QTest::newRow("longer station interval") << 40 << -1 << "[calibration]\ninterval_days=60\n" << false;
    QTest::newRow("shorter station interval") << 10 << -1 << "[calibration]\ninterval_days=7\n" << true;
    QTest::newRow("reminder off") << -1 << -1 << "[calibration]\ninterval_days=0\n" << false;
}

void TestCalibrationDialog::startWarnsWhenCheckDue()
{
    QFETCH(int, passedDaysAgo);
    QFETCH(int, failedDaysAgo);
    QFETCH(QString, iniText);
    QFETCH(bool, warns);
    // openNow is false so the wall clock can be set before the console opens.
    Bench bench(shortSequence(), oilWithTorqueError(0), {1, 2, 3, 4, 5, 6, 7, 8}, false);
    // The station's clock stands at midday: days are counted by the date.
    const QDateTime now(QDate(2026, 3, 2), QTime(12, 0));
    bench.wallClock = [now] { return now; };
    bench.openConsole();
    // calibration.ini is written after the console has opened but before Start, and the rows with
    // a station interval still change the outcome.
    if (!iniText.isEmpty())
        writeFile(bench.dir.filePath(CalibrationSchedule::fileName()), iniText.toUtf8());
    CalibrationRecords records(bench.db.connection());
    if (passedDaysAgo >= 0) {
        // Dated whole days back from the midday clock; for example, 30 days ago is noon, 30 days
        // before now.
        CalibrationCheckRow row = passingCheck(1, now.addDays(-passedDaysAgo));
        records.save(row);
    }
    if (failedDaysAgo >= 0) {
        CalibrationCheckRow row = passingCheck(1, now.addDays(-failedDaysAgo), false);
        records.save(row);
    }
    UnitWindow *w = bench.add(1);
    QVERIFY(w);
    QVERIFY(chooseSequence(w, QStringLiteral("Short")));
    buttonIn(w, "cmdStart_Stop")->click();
    // Start shows the reminder synchronously, so visibleBox sees it at once; when no reminder is
    // due, no box is shown at all.
    QMessageBox *box = visibleBox();
    if (!warns) {
        QVERIFY2(!box, qPrintable(box ? box->text() : QString()));
    } else {
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Calibration Check Due"));
        QVERIFY(box->text().contains(QStringLiteral("Unit 1")));
        QVERIFY(box->text().contains(QStringLiteral("Start the test anyway?")));
        // Cancel: nothing opens; the operator can ask again and go on.
        answerBox(QMessageBox::Cancel);
        // After Cancel no entry dialog exists at all. A second Start asks again, and Ok lets it
        // through.
        QVERIFY(!w->findChild<TestInfoEntryDialog *>());
        buttonIn(w, "cmdStart_Stop")->click();
        QVERIFY(visibleBox());
        answerBox(QMessageBox::Ok);
    }
    // The last visible entry dialog found is used.
    TestInfoEntryDialog *entry = nullptr;
    for (auto *candidate : w->findChildren<TestInfoEntryDialog *>()) {
        if (candidate->isVisible())
            entry = candidate;
    }
    QVERIFY(entry);
    // Only the name is given; rotor, bob and additives take Entry's defaults.
    fillEntry(entry, {QStringLiteral("After reminder")});
    entry->findChild<QPushButton *>(QStringLiteral("cmdok"))->click();
    QVERIFY(w->isRunning());
}

QTEST_MAIN(TestCalibrationDialog)
#include "tst_calibrationdialog.moc"
