// The "Compare Tests" window: choosing tests from the filtered list, the
// chart and table it shows, the 9th test refused, the exports read back, and
// the main window's Test menu that opens it. With ROVUDAZE_COMPARE_SCREENSHOT
// naming a file, picture() saves the window comparing a base gel with two
// breaker loadings (run it under Xvfb).
#include "app/ui/mainwindow.h"
#include "qualify/ui/comparetestswindow.h"
#include "sequences/ui/prompter.h"
#include "support/comparisonfixture.h"
#include "support/testdatabase.h"
#include <QChart>
#include <QChartView>
#include <QCryptographicHash>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

using namespace comparisonfixture;
using qualify::CompareTestsWindow;

namespace {

// Finds the window's test list by its object name on every call. The other helpers use the result
// without a null check, so this name must match the one the window gives its list.
QTreeWidget *testList(CompareTestsWindow &w)
{
    return w.findChild<QTreeWidget *>(QStringLiteral("lstCompareTests"));
}

// Collects column 0 of the top-level items in display order, so a comparison checks the list's
// order as well as its contents. When a filter is set, it returns only the tests the filter
// leaves.
QStringList listed(CompareTestsWindow &w)
{
    QStringList names;
    QTreeWidget *list = testList(w);
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        names << list->topLevelItem(i)->text(0);
    return names;
}

// Ticks the test as the user does; false when it is not listed.
bool tick(CompareTestsWindow &w, const QString &name, bool on = true)
{
    QTreeWidget *list = testList(w);
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == name) {
            // Only the first item with a matching name is changed. The assertions that follow each
            // tick expect the window to have reacted to this state change, including refusing it,
            // by the time tick returns.
            list->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
            return true;
        }
    return false;
}

// Matches the name exactly in column 0. Returns false when no item has that name, and for any
// check state other than Checked.
bool isTicked(CompareTestsWindow &w, const QString &name)
{
    const auto items = testList(w)->findItems(name, Qt::MatchExactly, 0);
    return !items.isEmpty() && items.first()->checkState(0) == Qt::Checked;
}

QString cell(CompareTestsWindow &w, int row, int column)
{
    QTableWidgetItem *item = w.findChild<QTableWidget *>(QStringLiteral("tblComparison"))->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

// Returns the names in the chart's series order: the chosen tests in table order, then any
// requirement lines.
QStringList seriesNames(CompareTestsWindow &w)
{
    QStringList names;
    for (QAbstractSeries *s : w.findChild<QChartView *>(QStringLiteral("chartCompare"))->chart()->series())
        names << s->name();
    return names;
}

// A missing or unreadable file reads as an empty array, so hashing or comparing its bytes still
// works.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Answers the main window's prompts without showing anything. inform does nothing, every confirm
// answers yes at once, and every text request is cancelled, so no modal dialog waits for a user.
class SilentPrompter : public Prompter
{
public:
    void inform(QWidget *, const QString &, const QString &) override {}
    void confirm(QWidget *, const QString &, const QString &, std::function<void(bool)> done) override { done(true); }
    void askText(QWidget *, const QString &, const QString &, std::function<void(std::optional<QString>)> done) override
    {
        done(std::nullopt);
    }
};

// Columns of the table: test, rate, min, required, peak, peak at, reached,
// held, break, verdict, then first n', first K', last n', last K'.
enum { ColTest = 0, ColMin = 2, ColHeld = 7, ColBreak = 8, ColVerdict = 9, ColFirstN = 10, ColLastK = 13 };

} // namespace

// Every test function runs with the working directory set to one temporary folder that lives as
// long as this object. Files written by relative path land there, and exportsRefused creates its
// target files in it.
class tst_CompareTestsWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_cwd;
    // Set by init before each test function, so cleanup restores the starting directory even if a
    // test changes it.
    QString m_old;

private slots:
    void init()
    {
        m_old = QDir::currentPath();
        QDir::setCurrent(m_cwd.path());
    }
    void cleanup() { QDir::setCurrent(m_old); }

    void chosenTestsShowInChartAndTable();
    void filters_data();
    void filters();
    void wrongDateNamed();
    void enteredRequirementJudgesEveryTest();
    void ninthTestRefused();
    void exportsReadBack();
    void exportsRefused_data();
    void exportsRefused();
    void testMenuOpensTheWindow();
    void picture();
};

void tst_CompareTestsWindow::chosenTestsShowInChartAndTable()
{
    TestDatabase db;
    QVERIFY(db.isValid());
    storeThreeTests(db.connection());
    CompareTestsWindow w(db.connection());
    // The list shows the stored tests in its own order. The table rows below follow the order of
    // ticking instead: the base test is row 0 although it is listed second.
    QCOMPARE(listed(w), QStringList({kBreaker, kBase, kRamps}));

    QVERIFY(tick(w, kBase));
    QVERIFY(tick(w, kBreaker));
    QCOMPARE(w.compared().size(), 2);
    QCOMPARE(cell(w, 0, ColTest), kBase);
    // The base gel holds for the full 60.00 and passes. The breaker test's held time equals its
    // break time, 21.00, and it fails.
    QCOMPARE(cell(w, 0, ColHeld), QStringLiteral("60.00"));
    QCOMPARE(cell(w, 0, ColVerdict), QStringLiteral("PASS"));
    QCOMPARE(cell(w, 1, ColTest), kBreaker);
    QCOMPARE(cell(w, 1, ColHeld), QStringLiteral("21.00"));
    QCOMPARE(cell(w, 1, ColBreak), QStringLiteral("21.00"));
    QCOMPARE(cell(w, 1, ColVerdict), QStringLiteral("FAIL"));
    // One series per test, and the minimum the two share with its break level.
    QCOMPARE(seriesNames(w), QStringList({kBase, kBreaker, "Minimum 200.0 cP", "Break level 100.0 cP"}));

    // A test without a requirement: no shared minimum; its ramps in the table.
    QVERIFY(tick(w, kRamps));
    // Once a test with no requirement is added, the minimum and break-level lines are gone,
    // because they are drawn only for a minimum the chosen tests share.
    QCOMPARE(seriesNames(w), QStringList({kBase, kBreaker, kRamps}));
    // No requirement gives an empty verdict, not FAIL. A K' value that cannot be given is shown as
    // the text N/A.
    QCOMPARE(cell(w, 2, ColVerdict), QString());
    QCOMPARE(cell(w, 2, ColFirstN), QStringLiteral("0.6000"));
    QCOMPARE(cell(w, 2, ColLastK), QStringLiteral("N/A"));

    // Unticking removes that test's row, and the remaining rows move up.
    QVERIFY(tick(w, kBase, false));
    QCOMPARE(w.compared().size(), 2);
    QCOMPARE(cell(w, 0, ColTest), kBreaker);
}

// Each row sets one filter field and expects the tests that remain, in list order. The base test
// ticked in filters() drops out only in the additive row, which is the case that tests a chosen
// test staying chosen while hidden.
void tst_CompareTestsWindow::filters_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("fluid") << "txtFilterFluid"
                           << "hpg" << QStringList{kBreaker, kBase};
    QTest::newRow("researcher") << "txtFilterResearcher"
                                << "ANN" << QStringList{kBase, kRamps};
    QTest::newRow("additive") << "txtFilterAdditive"
                              << "breaker" << QStringList{kBreaker};
    QTest::newRow("from date") << "txtFilterFrom"
                               << "2026-03-02" << QStringList{kBreaker, kBase};
    QTest::newRow("to date") << "txtFilterTo"
                             << "2026-03-02" << QStringList{kBase, kRamps};
}

void tst_CompareTestsWindow::filters()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    TestDatabase db;
    QVERIFY(db.isValid());
    storeThreeTests(db.connection());
    CompareTestsWindow w(db.connection());
    QVERIFY(tick(w, kBase));

    // Setting the text alone applies the filter; no button is pressed.
    w.findChild<QLineEdit *>(field)->setText(text);
    QCOMPARE(listed(w), expected);
    // A chosen test stays chosen while the filter hides it.
    QCOMPARE(w.compared().size(), 1);
    // Once the filter is cleared the base test is listed again, and its tick must show on the
    // listed item.
    w.findChild<QLineEdit *>(field)->clear();
    QVERIFY(isTicked(w, kBase));
}

void tst_CompareTestsWindow::wrongDateNamed()
{
    TestDatabase db;
    QVERIFY(db.isValid());
    storeThreeTests(db.connection());
    CompareTestsWindow w(db.connection());
    w.findChild<QLineEdit *>(QStringLiteral("txtFilterTo"))->setText(QStringLiteral("5/3/2026"));
    // A date in another form is refused rather than read. The message names the field and the
    // expected form.
    QVERIFY2(w.message().startsWith(QLatin1String("To date: enter a date as yyyy-mm-dd")), qPrintable(w.message()));
    w.findChild<QLineEdit *>(QStringLiteral("txtFilterTo"))->setText(QStringLiteral("2026-03-05"));
    // A valid date clears the message, and with this date all three tests are listed.
    QCOMPARE(w.message(), QString());
    QCOMPARE(listed(w), QStringList({kBreaker, kBase, kRamps}));
}

void tst_CompareTestsWindow::enteredRequirementJudgesEveryTest()
{
    TestDatabase db;
    QVERIFY(db.isValid());
    storeThreeTests(db.connection());
    CompareTestsWindow w(db.connection());
    QVERIFY(tick(w, kBase));
    QVERIFY(tick(w, kRamps));

    // The bad number is entered before the group is switched on. Checking the group is enough for
    // the value to be checked and the field named in the message.
    w.findChild<QLineEdit *>(QStringLiteral("txtRequireMinVisc"))->setText(QStringLiteral("abc"));
    w.findChild<QGroupBox *>(QStringLiteral("grpCompareRequirement"))->setChecked(true);
    QVERIFY2(w.message().contains(QLatin1String("Minimum viscosity (cP)")), qPrintable(w.message()));

    w.findChild<QLineEdit *>(QStringLiteral("txtRequireMinVisc"))->setText(QStringLiteral("250"));
    w.findChild<QLineEdit *>(QStringLiteral("txtRequireMinutes"))->setText(QStringLiteral("30"));
    // The corrected values take effect only when the button is pressed. The one requirement then
    // judges every chosen test, including the ramps test that had none of its own, so both rows
    // get 250.0 and a verdict.
    w.findChild<QPushButton *>(QStringLiteral("cmdApplyRequirement"))->click();
    QCOMPARE(w.message(), QString());
    QCOMPARE(cell(w, 0, ColMin), QStringLiteral("250.0"));
    QCOMPARE(cell(w, 0, ColVerdict), QStringLiteral("PASS"));
    QCOMPARE(cell(w, 1, ColMin), QStringLiteral("250.0"));
    QCOMPARE(cell(w, 1, ColVerdict), QStringLiteral("FAIL"));
    // The minimum line returns because both tests now share that requirement.
    QVERIFY(seriesNames(w).contains(QStringLiteral("Minimum 250.0 cP")));
}

void tst_CompareTestsWindow::ninthTestRefused()
{
    TestDatabase db;
    QVERIFY(db.isValid());
    // Nine tests with distinct names and start times, each with two samples.
    for (int i = 1; i <= 9; ++i)
        storeTest(db.connection(),
                  {QStringLiteral("LOT %1").arg(i),
                   "HPG",
                   "Ann",
                   QDateTime(QDate(2026, 1, i), QTime(9, 0)),
                   {},
                   {sample(0, 100 + i), sample(60, 100 + i)}});
    CompareTestsWindow w(db.connection());
    for (int i = 1; i <= 8; ++i)
        QVERIFY(tick(w, QStringLiteral("LOT %1").arg(i)));
    QCOMPARE(w.compared().size(), 8);

    // tick still returns true because the item is found. The window then leaves it unchecked, the
    // count stays at 8, and the message names the test that was refused.
    QVERIFY(tick(w, QStringLiteral("LOT 9")));
    QVERIFY(!isTicked(w, QStringLiteral("LOT 9")));
    QCOMPARE(w.compared().size(), 8);
    QCOMPARE(w.message(), QStringLiteral("At most 8 tests can be compared: remove one before adding \"LOT 9\"."));
}

void tst_CompareTestsWindow::exportsReadBack()
{
    TestDatabase db;
    QVERIFY(db.isValid());
    storeThreeTests(db.connection());
    CompareTestsWindow w(db.connection());
    // The fixed size gives the chart view a known size, which the PNG must match.
    w.resize(1000, 700);
    QVERIFY(tick(w, kBase));
    QVERIFY(tick(w, kRamps));

    QTemporaryDir out;
    const QString csv = out.filePath(QStringLiteral("compare.csv"));
    QVERIFY2(w.exportTableTo(csv), qPrintable(w.message()));
    // The CSV is compared byte for byte. Blank fields stand for values that do not apply, and N/A
    // stays as text. Decimals are fixed per column: one for viscosities, two for minutes, four for
    // n' and K'. Every row ends with a newline.
    QCOMPARE(fileBytes(csv),
             QByteArray("test,rate,min_viscosity,required_min,peak_viscosity,peak_min,reached_min,held_min,break_min,"
                        "verdict,first_n_prime,first_k_prime,last_n_prime,last_k_prime\n"
                        "BASE GEL,100,200.0,45.00,300.0,0.00,0.00,60.00,,PASS,,,,\n"
                        "RAMPS,100,,,30.0,0.50,,,,,0.6000,1.0000,6.0000,N/A\n"));
    // The path is shown with native separators, so the expected text is built the same way.
    QCOMPARE(w.message(), "Table saved as " + QDir::toNativeSeparators(csv));

    const QString png = out.filePath(QStringLiteral("compare.png"));
    QVERIFY2(w.exportChartTo(png), qPrintable(w.message()));
    const QImage image(png);
    QVERIFY(!image.isNull());
    // The PNG has the chart view's on-screen size, not a separate export size.
    QCOMPARE(image.size(), w.findChild<QChartView *>(QStringLiteral("chartCompare"))->size());

    const QString pdf = out.filePath(QStringLiteral("compare.pdf"));
    QVERIFY2(w.exportChartTo(pdf), qPrintable(w.message()));
    const QByteArray page = fileBytes(pdf);
    // Only the PDF's header and end marker are checked. trimmed() allows whitespace after %%EOF.
    QVERIFY(page.startsWith("%PDF-"));
    QVERIFY(page.trimmed().endsWith("%%EOF"));
}

void tst_CompareTestsWindow::exportsRefused_data()
{
    // An empty messageStart asks only that some message be given.
    QTest::addColumn<QString>("target"); // in the station folder; %db: the database file
    QTest::addColumn<bool>("chart");
    QTest::addColumn<QString>("messageStart");

    QTest::newRow("table over the database") << "%db" << false << "";
    // This row writes through a symbolic link with a .pdf name that leads to the database file, so
    // a check on the file name alone would not refuse it.
    QTest::newRow("chart over the database, as .pdf") << "%db.pdf" << true << "";
    QTest::newRow("chart of another kind") << "compare.jpg" << true << "Chart file: name it *.png";
    // A file the window did not write is already in the station folder, holding a placeholder
    // line.
    QTest::newRow("table over a station file") << "initial.txt" << false << "";
}

// A refused export leaves what was there as it was.
void tst_CompareTestsWindow::exportsRefused()
{
    QFETCH(QString, target);
    QFETCH(bool, chart);
    QFETCH(QString, messageStart);
    TestDatabase db;
    QVERIFY(db.isValid());
    storeThreeTests(db.connection());
    CompareTestsWindow w(db.connection());
    QVERIFY(tick(w, kBase));

    QString file = target;
    if (target.startsWith(QLatin1String("%db"))) {
        // A relative database path is resolved against the database's directory before it is used
        // as a target or a link target.
        const QString dbFile =
            QFileInfo(db.config().file).isAbsolute() ? db.config().file : QDir(db.dir()).filePath(db.config().file);
        // A link named .pdf that leads to the database.
        file = target == QLatin1String("%db") ? dbFile : m_cwd.filePath(QStringLiteral("chart.pdf"));
        if (file != dbFile)
            QVERIFY(QFile::link(dbFile, file));
    } else {
        file = m_cwd.filePath(target);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("kept\n");
    }
    // The content hash is taken before the export, so any change, even one that keeps the length,
    // is caught. Through the link, it hashes the database's bytes.
    const QByteArray before = QCryptographicHash::hash(fileBytes(file), QCryptographicHash::Sha256);
    QVERIFY(!(chart ? w.exportChartTo(file) : w.exportTableTo(file)));
    // The non-empty check matters when messageStart is empty, because startsWith on an empty
    // string is always true.
    QVERIFY2(w.message().startsWith(messageStart) && !w.message().isEmpty(), qPrintable(w.message()));
    QCOMPARE(QCryptographicHash::hash(fileBytes(file), QCryptographicHash::Sha256), before);
}

void tst_CompareTestsWindow::testMenuOpensTheWindow()
{
    TestDatabase db;
    QVERIFY(db.isValid());
    // SilentPrompter keeps any prompt the main window raises from waiting on a user.
    MainWindow window(db.connection(), nullptr, std::make_shared<SilentPrompter>());
    QStringList menus;
    for (QAction *a : window.menuBar()->actions())
        menus << a->text();
    // Only the first three menu titles and their order are checked; more may follow.
    QCOMPARE(menus.mid(0, 3), QStringList({"&File", "&Test", "Reports..."}));
    auto *compare = window.findChild<QAction *>(QStringLiteral("MenuTestCompare"));
    QVERIFY(compare);
    QCOMPARE(compare->text(), QStringLiteral("&Compare Tests..."));
    compare->trigger();
    // The window is looked up as a child of the main window by a fixed object name, so it must be
    // created with that parent and name.
    auto *opened = window.findChild<CompareTestsWindow *>(QStringLiteral("CompareTestsWindow"));
    QVERIFY(opened);
    QVERIFY(opened->isVisible());
    QCOMPARE(opened->windowTitle(), QStringLiteral("Compare Tests"));
    // Triggering the action again must reuse the open window, not create a second one.
    compare->trigger();
    QCOMPARE(window.findChildren<CompareTestsWindow *>().size(), 1);
}

void tst_CompareTestsWindow::picture()
{
    const QString target = qEnvironmentVariable("ROVUDAZE_COMPARE_SCREENSHOT");
    // Without the variable the test is skipped, so ordinary runs never show a window.
    if (target.isEmpty())
        QSKIP("ROVUDAZE_COMPARE_SCREENSHOT names no file");
    TestDatabase db;
    QVERIFY(db.isValid());
    struct Lot
    {
        const char *name;
        const char *breaker;
        double peak, decayPerHour;
    };
    // Peaks fall and decayPerHour rises from lot to lot, so the saved picture shows three curves
    // losing viscosity at different speeds. Only the two breaker lots get a breaker additive.
    const Lot lots[] = {{"HPG 35 base", nullptr, 620, 0.05},
                        {"HPG 35 + 0.5 ppt breaker", "0.5 ppt", 600, 0.45},
                        {"HPG 35 + 2 ppt breaker", "2 ppt", 570, 1.3}};
    // Counts up so each lot gets its own start date.
    int day = 2;
    for (const Lot &lot : lots) {
        QStringList additives{"Borate XL 1.5 gpt"};
        if (lot.breaker)
            additives << QStringLiteral("Breaker AP %1").arg(QLatin1String(lot.breaker));
        const qint64 id = storeTest(db.connection(),
                                    {QLatin1String(lot.name), "HPG 35 borate", "Ann Lee",
                                     QDateTime(QDate(2026, 3, day++), QTime(9, 0)), additives,
                                     crosslinkedGel(180, lot.peak, lot.decayPerHour)});
        // Every lot gets the same requirement values, so the chart can draw the lines the tests
        // share.
        storeRequirement(db.connection(), id, 200, 120, 100);
    }
    CompareTestsWindow w(db.connection());
    w.resize(1600, 840);
    w.show();
    // Waits until the window is exposed, so the grab does not capture an unpainted window.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (const Lot &lot : lots)
        QVERIFY(tick(w, QLatin1String(lot.name)));
    // The short wait lets the chart redraw after the last tick before the grab.
    QTest::qWait(300);
    QVERIFY(w.grab().save(target));
}

QTEST_MAIN(tst_CompareTestsWindow)
#include "tst_comparetestswindow.moc"
