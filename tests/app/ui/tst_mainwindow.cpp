// The main window driven by objectName, offscreen.
#include "app/ui/mainwindow.h"
#include "review/ui/reviewpanel.h"
#include "rheology/resultstablemodel.h"
#include "sequences/ui/setupwindow.h"
#include "sequences/ui/prompter.h"
#include "sequences/unitsystem.h"
#include "store/testresulttable.h"
#include "support/run/runfixture.h"
#include "testinfo/ui/opentestpicker.h"
#include <QAction>
#include <QPointer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QHeaderView>
#include <QTableView>
#include <QtTest>

using namespace sequences;
using namespace store;

namespace {

// Keeps the text of each inform and confirm call for the tests to check, answers every
// confirmation yes and cancels every text question.
class RecordingPrompter : public Prompter
{
public:
    QStringList texts;
    void inform(QWidget *, const QString &, const QString &text) override { texts << text; }
    void confirm(QWidget *, const QString &, const QString &text, std::function<void(bool)> done) override
    {
        texts << text;
        done(true);
    }
    void askText(QWidget *, const QString &, const QString &, std::function<void(std::optional<QString>)> done) override
    {
        done(std::nullopt);
    }
};

void storeTestWithSamples(DatabaseConnection *c, const QString &name)
{
    const TestInfoRow test = storeTest(c, name);
    TestResultTable results(c);
    // Thirty samples 20 seconds apart. Rows 0 to 24 hold 100 1/s with type 0 and ramp step 0. Rows
    // 25 to 29 are steps 1 to 5 at (i − 24) × 40, so i = 27 is step 3 at 120.
    for (int i = 0; i < 30; ++i) {
        TestResultRow r;
        r.testId = double(test.testId);
        r.rampNo = 1;
        r.resultTime = i * 20;
        r.sampleTemp = 150;
        r.shearRate = i < 25 ? 100 : (i - 24) * 40.0;
        // Stress is ten times the square root of the rate: 100 at rate 100.
        r.shearStress = 10 * std::sqrt(r.shearRate);
        r.typeId = i < 25 ? 0 : 1;
        r.rampStepNo = i < 25 ? 0 : i - 24;
        r.pH = 7;
        results.insert(r);
    }
}

} // namespace

// Every test function runs with the shared temporary folder current, which is where the tests
// place initial.txt for the window.
class TestFrmMain : public QObject
{
    Q_OBJECT

    QTemporaryDir m_cwd;
    QString m_old;

private slots:
    void init()
    {
        m_old = QDir::currentPath();
        QDir::setCurrent(m_cwd.path());
        // The folder is shared by all test functions, so a settings file written by an earlier one
        // is removed first.
        QFile::remove("initial.txt");
    }
    void cleanup() { QDir::setCurrent(m_old); }

    void startsWithoutStationSettings()
    {
        // The global unit system is set to 3 beforehand, so the 1 read back shows the window's own
        // choice when initial.txt is missing.
        UnitSystem::set(3);
        TestDatabase db;
        MainWindow window(db.connection(), nullptr, std::make_shared<RecordingPrompter>());
        QCOMPARE(window.windowTitle(), QString("KX720pH Viscometer for Completion and Fracture Fluids"));
        QVERIFY(window.settingsNote().contains("not found"));
        QCOMPARE(window.unitSystem(), 1);
        QVERIFY(!QFile::exists("initial.txt")); // nothing written until the user saves
        // Captions keep their mnemonic marks, as QPushButton::text() returns them.
        const QList<QPair<QString, QString>> buttons = {
            {"cmdOpen", "&Open Saved Test"},        {"cmdOverlap", "Overlap Charts"},
            {"cmdRelated", "Edit Test Info"},       {"cmdPrintChart", "Print Chart"},
            {"cmdReport", "Brief Re&port"},         {"cmdExcelDetail", "Export Excel"},
            {"cmdDetailReport", "D&etail Re&port"}, {"cmdSetup", "&Setup"},
            {"cmdRealTime", "Real &Time Test"},     {"cmdExit", "&Exit"}};
        for (const auto &[name, caption] : buttons) {
            auto *b = window.findChild<QPushButton *>(name);
            QVERIFY2(b, qPrintable(name));
            QCOMPARE(b->text(), caption);
        }
        // Overlap Charts and Edit Test Info stay disabled until a test is open, as the opening
        // test checks.
        QVERIFY(!window.findChild<QPushButton *>("cmdOverlap")->isEnabled());
        QVERIFY(!window.findChild<QPushButton *>("cmdRelated")->isEnabled());
        for (const char *menu :
             {"MenuFileOpen", "MenuSetup", "MenuFileReport", "MenuFileRealTimeTest", "MenuPrintScreen", "MenuFileExit",
              "MenuReportDetail", "MenuBriefReport", "MenuHelpContent", "MenuHelpAbout"})
            QVERIFY2(window.findChild<QAction *>(menu), menu);
    }

    void statusBarNamesTheStationFolder()
    {
        TestDatabase db;
        MainWindow window(db.connection(), nullptr, std::make_shared<RecordingPrompter>());
        auto *station = window.findChild<QLabel *>("StationFolder");
        QVERIFY(station);
        // The label shows the current folder with the platform's separators.
        QCOMPARE(station->text(), "Station: " + QDir::toNativeSeparators(m_cwd.path()));
    }

    void readsUnitSystemFromStationSettings()
    {
        QFile f("initial.txt");
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Nine lines, eight zeros then 2; the window reads 2 as its unit system and reports no
        // settings problem.
        f.write(" 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 2\r\n");
        f.close();
        TestDatabase db;
        MainWindow window(db.connection(), nullptr, std::make_shared<RecordingPrompter>());
        QVERIFY(window.settingsNote().isEmpty());
        QCOMPARE(window.unitSystem(), 2);
    }

    // A unit system chosen in Setup (saved or not) is the one the review
    // formats in once the main window shows again; initial.txt keeps its own.
    void setupUnitSystemReachesTheReview()
    {
        // Unit system 2 makes the temperature column header read "(F°)".
        const QByteArray eiSettings(" 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 2\r\n");
        QFile f("initial.txt");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(eiSettings);
        f.close();
        TestDatabase db;
        MainWindow window(db.connection(), nullptr, std::make_shared<RecordingPrompter>());
        window.show();
        QAbstractItemModel *results = window.reviewPanel()->resultsGrid()->model();
        const auto tempHeader = [results] {
            return results->headerData(rheology::ResultsTableModel::ColTemp, Qt::Horizontal).toString();
        };
        QVERIFY(tempHeader().contains("(F°)"));

        QTest::mouseClick(window.findChild<QPushButton *>("cmdSetup"), Qt::LeftButton);
        // A QPointer turns null if the setup window is deleted, so the check below catches a
        // window that is gone.
        QPointer<SetupWindow> setup = window.setupWindow();
        QVERIFY(setup);
        QTRY_VERIFY(setup->isVisible());
        QVERIFY(setup->findChild<QRadioButton *>("OptEI")->isChecked());
        // Choosing SI and returning without saving gives unit system 3 and a "(C°)" header, while
        // initial.txt keeps its bytes.
        setup->findChild<QRadioButton *>("OptSI")->click();
        setup->findChild<QPushButton *>("cmdReturnStation")->click();
        // QTRY_VERIFY waits for the main window to be shown again.
        QTRY_VERIFY(window.isVisible());
        QCOMPARE(window.unitSystem(), 3);
        QVERIFY2(tempHeader().contains("(C°)"), qPrintable(tempHeader()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), eiSettings);
    }

    void opensByTypedNameAndByRow()
    {
        TestDatabase db;
        storeTestWithSamples(db.connection(), "Guar 40 at 150F");
        auto prompter = std::make_shared<RecordingPrompter>();
        MainWindow window(db.connection(), nullptr, prompter);
        window.show();
        QTest::mouseClick(window.findChild<QPushButton *>("cmdOpen"), Qt::LeftButton);
        OpenTestPicker *picker = window.openPicker();
        QTRY_VERIFY(picker->isVisible());

        // An unknown name brings the not-found message through the prompter and leaves no test
        // open.
        picker->findChild<QLineEdit *>("txtSeqName")->setText("No such test");
        QTest::mouseClick(picker->findChild<QPushButton *>("cmdOk"), Qt::LeftButton);
        QTRY_COMPARE(prompter->texts.value(0), QString("Your test sequence name is not found.  Please try again."));
        QVERIFY(!window.reviewPanel()->isTestOpen());

        QTest::mouseClick(window.findChild<QPushButton *>("cmdOpen"), Qt::LeftButton);
        QTRY_VERIFY(picker->isVisible());
        picker->findChild<QLineEdit *>("txtSeqName")->setText("Guar 40 at 150F");
        QTest::mouseClick(picker->findChild<QPushButton *>("cmdOk"), Qt::LeftButton);
        // The typed name opens the test, hides the picker and enables Edit Test Info.
        QTRY_VERIFY(window.reviewPanel()->isTestOpen());
        QCOMPARE(window.reviewPanel()->openedTestName(), QString("Guar 40 at 150F"));
        QVERIFY(!picker->isVisible());
        QVERIFY(window.findChild<QPushButton *>("cmdRelated")->isEnabled());

        // By row: a click fills the name, a double-click opens; the main window hides the picker.
        window.reviewPanel()->closeTest();
        QTest::mouseClick(window.findChild<QPushButton *>("cmdOpen"), Qt::LeftButton);
        QTRY_VERIFY(picker->isVisible());
        QTableWidget *grid = picker->findChild<QTableWidget *>("MSFlexGrid1");
        // Row 0, column 0 holds the name of the only stored test.
        const QRect cell = grid->visualRect(grid->model()->index(0, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(picker->findChild<QLineEdit *>("txtSeqName")->text(), QString("Guar 40 at 150F"));
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTRY_VERIFY(window.reviewPanel()->isTestOpen());
        QTRY_VERIFY(!picker->isVisible());
    }

    // At the window's default size every results column (the viscosities
    // and pH at the right end too) is in view without scrolling.
    void resultsColumnsFitAtDefaultSize()
    {
        TestDatabase db;
        storeTestWithSamples(db.connection(), "Guar 40 at 150F");
        MainWindow window(db.connection(), nullptr, std::make_shared<RecordingPrompter>());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.reviewPanel()->openTestByName("Guar 40 at 150F").ok());
        QTableView *grid = window.reviewPanel()->resultsGrid();
        QVERIFY(grid->model()->rowCount() > 0);
        // The header length may change after the window is laid out, so the fit is retried; the
        // failure message gives both widths.
        QTRY_VERIFY2(
            grid->horizontalHeader()->length() <= grid->viewport()->width(),
            qPrintable(
                QStringLiteral("%1 > %2").arg(grid->horizontalHeader()->length()).arg(grid->viewport()->width())));
        // No column may be squeezed to zero width to make the fit.
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            QVERIFY(grid->columnWidth(c) > 0);
    }

    void exitAsksOnlyForTheCloseBox()
    {
        TestDatabase db;
        auto *window = new MainWindow(db.connection(), nullptr, std::make_shared<RecordingPrompter>());
        // With delete-on-close off, the window outlives close() and can be shown again; it is
        // deleted at the end.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        // close() goes through the close event, which is where the exit question is asked.
        window->close(); // as the close box does
        QMessageBox *box = nullptr;
        QTRY_VERIFY((box = window->findChild<QMessageBox *>("exitCheck")));
        QCOMPARE(box->windowTitle(), QString("Exit Check"));
        QCOMPARE(box->text(), QString("Are you sure to exit?"));
        // A QPointer shows whether the box was deleted after being answered.
        const QPointer<QMessageBox> asked = box;
        QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
        QTRY_VERIFY(asked.isNull());  // answered, handled and deleted
        QVERIFY(window->isVisible()); // No keeps the window

        window->close();
        QTRY_VERIFY((box = window->findChild<QMessageBox *>("exitCheck")));
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        // Yes lets the close go through and hides the window.
        QTRY_VERIFY(!window->isVisible());

        window->show();
        QTest::mouseClick(window->findChild<QPushButton *>("cmdExit"), Qt::LeftButton);
        QTRY_VERIFY(!window->isVisible()); // cmdExit does not ask
        // Boxes left from the earlier questions may still exist, but none may be showing.
        for (QMessageBox *b : window->findChildren<QMessageBox *>("exitCheck"))
            QVERIFY(!b->isVisible());
        delete window;
    }
};

QTEST_MAIN(TestFrmMain)
#include "tst_mainwindow.moc"
