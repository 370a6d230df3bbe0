// The saved-test pickers: the list newest first, click and double-click,
// OK/Cancel and their signals, the close box, and delete.
#include "dialogdriver.h"
#include "store/databaseconnection.h"
#include "store/testresulttable.h"
#include "support/testdatabase.h"
#include "testinfo/testinfostore.h"
#include "testinfo/ui/opentestpicker.h"
#include "testinfo/ui/overlaytestpicker.h"
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QWindow>

using namespace store;
using namespace testinfo;

using namespace driver;

namespace {

// Base time for the listed tests, which add or subtract seconds from it to fix the newest-first
// order.
const QDateTime t0(QDate(2024, 6, 3), QTime(10, 15));

// Stores a test through TestInfoStore with researcher R. plus the name and additives named A0, A1
// and so on. It then writes the requested number of result rows, with times 0 to samples-1,
// directly through TestResultTable, and returns the new key.
qint64 addTest(DatabaseConnection *c, const QString &name, const QDateTime &time, int additives = 0, int samples = 0)
{
    TestInfoRow info;
    info.testName = name;
    info.testTime = time;
    info.researcherName = QStringLiteral("R. %1").arg(name);
    QVector<TestAdditiveRow> rows;
    for (int i = 0; i < additives; ++i) {
        TestAdditiveRow a;
        a.additiveName = QStringLiteral("A%1").arg(i);
        rows.append(a);
    }
    const qint64 id = TestInfoStore(c).createTest(info, rows);
    TestResultTable results(c);
    for (int i = 0; i < samples; ++i) {
        TestResultRow row;
        row.testId = double(id);
        row.resultTime = i;
        results.insert(row);
    }
    return id;
}

// Single-value query: returns the first column of the first row, or -1 when the query fails or
// gives no row.
int count(DatabaseConnection *c, const QString &sql)
{
    QSqlQuery q(c->database());
    if (!q.exec(sql) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// Reads the name column of every grid row from top to bottom, which is the order the picker shows.
QStringList listedNames(QWidget *picker)
{
    auto *grid = child<QTableWidget>(picker, "MSFlexGrid1");
    QStringList names;
    for (int r = 0; r < grid->rowCount(); ++r)
        names << grid->item(r, 0)->text();
    return names;
}

// Clicks the centre of the row's time column on the viewport, where the grid takes its mouse
// events.
void clickRow(QWidget *picker, int row, bool twice = false)
{
    auto *grid = child<QTableWidget>(picker, "MSFlexGrid1");
    const QPoint at = cellCentre(grid, row, 1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    if (twice) {
        // What a double-click delivers after the first click.
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, at);
    }
}

// The window's close box (a close request to the window).
void pressCloseBox(QWidget *w)
{
    // The window handle exists only once the widget has a native window, so the picker must have
    // been shown first.
    QVERIFY(w->windowHandle());
    w->windowHandle()->close();
}

} // namespace

class TestSavedTestPickers : public QObject
{
    Q_OBJECT

private slots:
    // Both pickers on an empty database: the labels, buttons and grid headers are shared, and only
    // the open picker has a delete button.
    void layoutAndEmptyStore()
    {
        TestDatabase db;
        OpenTestPicker open(db.connection());
        OverlayTestPicker overlap(db.connection());
        open.show();
        overlap.show();
        QCOMPARE(open.windowTitle(), QStringLiteral("Open Saved Test"));
        QCOMPARE(overlap.windowTitle(), QStringLiteral("Overlap Saved Test"));
        QCOMPARE(child<QPushButton>(&open, "cmdDelete")->text(), QStringLiteral("&remove"));
        QVERIFY(!overlap.findChild<QPushButton *>(QStringLiteral("cmdDelete")));
        for (QWidget *picker : {static_cast<QWidget *>(&open), static_cast<QWidget *>(&overlap)}) {
            QCOMPARE(child<QLabel>(picker, "Label1")->text(), QStringLiteral("Please select saved test name:"));
            QCOMPARE(child<QLabel>(picker, "Label2")->text(),
                     QStringLiteral("or, please input your test result name:"));
            QCOMPARE(child<QPushButton>(picker, "cmdOk")->text(), QStringLiteral("&OK"));
            QCOMPARE(child<QPushButton>(picker, "cmdCancel")->text(), QStringLiteral("&Cancel"));
            auto *grid = child<QTableWidget>(picker, "MSFlexGrid1");
            QCOMPARE(grid->columnCount(), 3);
            QCOMPARE(grid->horizontalHeaderItem(0)->text(), QStringLiteral("Test\nName"));
            QCOMPARE(grid->horizontalHeaderItem(1)->text(), QStringLiteral("Test\nTime"));
            QCOMPARE(grid->horizontalHeaderItem(2)->text(), QStringLiteral("Researcher\nName"));
            QCOMPARE(grid->rowCount(), 0);
            // With no rows there is no current cell either.
            QVERIFY(!grid->currentIndex().isValid());
        }
    }

    void listNewestFirstAndClick()
    {
        TestDatabase db;
        // Stored out of time order, so the grid order proves the sorting is by time.
        addTest(db.connection(), QStringLiteral("Older"), t0);
        addTest(db.connection(), QStringLiteral("Newer"), t0.addSecs(60));
        addTest(db.connection(), QStringLiteral("Oldest"), t0.addSecs(-3600));
        OpenTestPicker picker(db.connection());
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QCOMPARE(listedNames(&picker), (QStringList{"Newer", "Older", "Oldest"}));
        auto *grid = child<QTableWidget>(&picker, "MSFlexGrid1");
        // Nothing named yet, nothing highlighted.
        QCOMPARE(grid->currentRow(), -1);
        QVERIFY(grid->selectedItems().isEmpty());
        // The time column shows the stored time in the current locale's short format.
        QCOMPARE(grid->item(0, 1)->text(), QLocale().toString(t0.addSecs(60), QLocale::ShortFormat));
        // Row 1 is Older, whose researcher addTest set to R. Older.
        QCOMPARE(grid->item(1, 2)->text(), QStringLiteral("R. Older"));
        QVERIFY(child<QLineEdit>(&picker, "txtSeqName")->text().isEmpty());

        // Row 2 is Oldest, and clicking it copies its name into the name box.
        clickRow(&picker, 2);
        QCOMPARE(child<QLineEdit>(&picker, "txtSeqName")->text(), QStringLiteral("Oldest"));
    }

    // However the row or the name changes, the highlighted row is the one
    // the name box names, or none.
    void highlightedRowFollowsTheName_data()
    {
        // how is a list of steps, split on comma and space and played in order by the test below.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("name"); // in the box afterwards
        QTest::addColumn<int>("row");      // highlighted afterwards, -1 none
        QTest::newRow("click") << QStringLiteral("click 1") << QStringLiteral("Older") << 1;
        QTest::newRow("arrow key down") << QStringLiteral("click 0, down") << QStringLiteral("Older") << 1;
        QTest::newRow("typed name of a row") << QStringLiteral("type Oldest") << QStringLiteral("Oldest") << 2;
        // Clicking row 0 puts Newer in the box and typing appends Olde, giving NewerOlde. That
        // names no row, so nothing stays highlighted.
        QTest::newRow("typed name of no row") << QStringLiteral("click 0, type Olde")
                                              << QStringLiteral("Newer"
                                                                "Olde")
                                              << -1;
        // The typed name survives a hide and show, and its row is highlighted again in the newly
        // read list.
        QTest::newRow("name kept across showings")
            << QStringLiteral("type Older, reshow") << QStringLiteral("Older") << 1;
    }

    void highlightedRowFollowsTheName()
    {
        QFETCH(QString, how);
        QFETCH(QString, name);
        QFETCH(int, row);
        TestDatabase db;
        addTest(db.connection(), QStringLiteral("Older"), t0);
        addTest(db.connection(), QStringLiteral("Newer"), t0.addSecs(60));
        addTest(db.connection(), QStringLiteral("Oldest"), t0.addSecs(-3600));
        OpenTestPicker picker(db.connection());
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        auto *grid = child<QTableWidget>(&picker, "MSFlexGrid1");
        auto *box = child<QLineEdit>(&picker, "txtSeqName");
        // click N clicks row N, down sends the arrow key to the grid, type X types X into the name
        // box, and reshow hides and then shows the picker.
        for (const QString &step : how.split(QStringLiteral(", "))) {
            if (step.startsWith(QLatin1String("click ")))
                clickRow(&picker, step.mid(6).toInt());
            else if (step == QLatin1String("down"))
                QTest::keyClick(grid, Qt::Key_Down);
            else if (step.startsWith(QLatin1String("type ")))
                QTest::keyClicks(box, step.mid(5));
            else if (step == QLatin1String("reshow")) {
                picker.hide();
                picker.show();
            }
        }
        QCOMPARE(box->text(), name);
        QCOMPARE(grid->currentRow(), row);
        // A selection exists exactly when a row is current.
        QCOMPARE(grid->selectedItems().isEmpty(), row < 0);
    }

    // The list is read again every time the picker is shown.
    void openPickerRefreshesOnShow()
    {
        TestDatabase db;
        addTest(db.connection(), QStringLiteral("First"), t0);
        OpenTestPicker picker(db.connection());
        picker.show();
        QCOMPARE(listedNames(&picker), QStringList{"First"});
        picker.hide();
        // Added while the picker is hidden, so the next show must list it, newest first.
        addTest(db.connection(), QStringLiteral("Second"), t0.addSecs(60));
        picker.show();
        QCOMPARE(listedNames(&picker), (QStringList{"Second", "First"}));
    }

    void openPickerOkAndDoubleClick()
    {
        TestDatabase db;
        addTest(db.connection(), QStringLiteral("Alpha"), t0);
        addTest(db.connection(), QStringLiteral("Beta"), t0.addSecs(60));
        OpenTestPicker picker(db.connection());
        QStringList raised;
        QList<bool> visibleWhenRaised;
        // Records each name along with whether the picker was still visible when the signal fired,
        // which tells whether it hid before or after signalling.
        connect(&picker, &OpenTestPicker::selected, this, [&](const QString &name) {
            raised << name;
            visibleWhenRaised << picker.isVisible();
        });
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));

        // Double-click: raised with the row's name, the picker stays until
        // the main window hides it.
        clickRow(&picker, 1, true);
        // Row 1 is Alpha, the older test.
        QCOMPARE(raised, QStringList{"Alpha"});
        QCOMPARE(visibleWhenRaised, QList<bool>{true});
        QVERIFY(picker.isVisible());

        // OK with a typed name not in the list: hidden first, then raised.
        setText(&picker, "txtSeqName", QStringLiteral("Not stored"));
        click(&picker, "cmdOk");
        // A name that is not in the list is still passed on.
        QCOMPARE(raised.last(), QStringLiteral("Not stored"));
        QCOMPARE(visibleWhenRaised.last(), false);
        QVERIFY(!picker.isVisible());

        // Cancel hides without a signal; so does the close box.
        picker.show();
        click(&picker, "cmdCancel");
        QVERIFY(!picker.isVisible());
        picker.show();
        pressCloseBox(&picker);
        QVERIFY(!picker.isVisible());
        // Only the double-click and OK raised the signal.
        QCOMPARE(raised.size(), 2);
    }

    void overlapPickerOkAndDoubleClick()
    {
        TestDatabase db;
        addTest(db.connection(), QStringLiteral("Base"), t0);
        addTest(db.connection(), QStringLiteral("Overlay"), t0.addSecs(60));
        OverlayTestPicker picker(db.connection());
        QStringList raised;
        QList<bool> visibleWhenRaised;
        connect(&picker, &OverlayTestPicker::overlaySelected, this, [&](const QString &name) {
            raised << name;
            visibleWhenRaised << picker.isVisible();
        });
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        // Newest first, as in the open picker.
        QCOMPARE(listedNames(&picker), (QStringList{"Overlay", "Base"}));

        // OK leaves the picker shown (the main window may refuse the name).
        clickRow(&picker, 1);
        // Row 1 is Base, the older test, and OK raises it while the picker is still visible.
        click(&picker, "cmdOk");
        QCOMPARE(raised, QStringList{"Base"});
        QCOMPARE(visibleWhenRaised, QList<bool>{true});

        // The close box is refused.
        pressCloseBox(&picker);
        QVERIFY(picker.isVisible());

        // A double-click hides it first.
        clickRow(&picker, 0, true);
        // Row 0 is Overlay, raised after the picker is already hidden.
        QCOMPARE(raised.last(), QStringLiteral("Overlay"));
        QCOMPARE(visibleWhenRaised.last(), false);
        QVERIFY(!picker.isVisible());

        picker.show();
        click(&picker, "cmdCancel");
        QVERIFY(!picker.isVisible());
        // Cancel hides the picker without raising, leaving only the two names from OK and the
        // double-click.
        QCOMPARE(raised.size(), 2);
    }

    // Deleting takes the samples and the additives with the test; Cancel
    // keeps everything.
    void deleteAsksThenRemovesEverything()
    {
        TestDatabase db;
        DatabaseConnection *c = db.connection();
        // Doomed has four additives and six samples and Kept has two and three, so the deletion
        // can be checked in each table.
        const qint64 doomed = addTest(c, QStringLiteral("Doomed"), t0, 4, 6);
        const qint64 kept = addTest(c, QStringLiteral("Kept"), t0.addSecs(60), 2, 3);
        OpenTestPicker picker(c);
        QSignalSpy deleted(&picker, &OpenTestPicker::deleted);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));

        // Kept is newer and listed first, so row 1 is Doomed.
        clickRow(&picker, 1);
        QCOMPARE(child<QLineEdit>(&picker, "txtSeqName")->text(), QStringLiteral("Doomed"));
        click(&picker, "cmdDelete");
        // The confirmation box is found as the picker's visible child message box.
        QMessageBox *box = openBox(&picker);
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Are you sure to delete this test?"));
        QCOMPARE(box->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
        // Cancel deletes nothing and leaves the list and the name box as they were.
        answer(box, QMessageBox::Cancel);
        QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM TEST_INFO")), 2);
        QCOMPARE(listedNames(&picker), (QStringList{"Kept", "Doomed"}));
        QCOMPARE(child<QLineEdit>(&picker, "txtSeqName")->text(), QStringLiteral("Doomed"));
        // Waits, running the event loop, until the answered box is no longer visible, so the next
        // openBox cannot return it.
        QTRY_VERIFY(!openBox(&picker));

        click(&picker, "cmdDelete");
        // Confirming removes the test's info, result and additive rows, refreshes the list, clears
        // the name box and emits deleted once, while the picker stays shown.
        answer(openBox(&picker), QMessageBox::Ok);
        QCOMPARE(listedNames(&picker), QStringList{"Kept"});
        QVERIFY(child<QLineEdit>(&picker, "txtSeqName")->text().isEmpty());
        QCOMPARE(deleted.count(), 1);
        QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM TEST_INFO WHERE TEST_ID = %1").arg(doomed)), 0);
        QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM TEST_RESULT WHERE TEST_ID = %1").arg(doomed)), 0);
        QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM TEST_ADDITIVE WHERE TEST_ID = %1").arg(doomed)), 0);
        // The other test's samples and additives are untouched.
        QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM TEST_RESULT WHERE TEST_ID = %1").arg(kept)), 3);
        QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM TEST_ADDITIVE WHERE TEST_ID = %1").arg(kept)), 2);
        QVERIFY(picker.isVisible());
        QTRY_VERIFY(!openBox(&picker));

        // A name that is not stored removes nothing and says nothing more.
        setText(&picker, "txtSeqName", QStringLiteral("kept"));
        click(&picker, "cmdDelete");
        // The box still asks first, but confirming then removes nothing and deleted is not emitted
        // again.
        answer(openBox(&picker), QMessageBox::Ok);
        QCOMPARE(listedNames(&picker), QStringList{"Kept"});
        QCOMPARE(deleted.count(), 1);
        QTRY_VERIFY(!openBox(&picker));
    }
};

// QTEST_MAIN creates a full application object, which the pickers' widgets need.
QTEST_MAIN(TestSavedTestPickers)
#include "tst_savedtestpickers.moc"
