// The entry and view/edit dialogs of the test information, driven by
// objectName on an offscreen screen, with their message boxes answered.
#include "dialogdriver.h"
#include "store/databaseconnection.h"
#include "support/testdatabase.h"
#include "testinfo/testinfostore.h"
#include "testinfo/ui/testinfoentrydialog.h"
#include "testinfo/ui/testinfoviewdialog.h"
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>

using namespace store;
using namespace testinfo;

using namespace driver;

namespace {

// Builds a fully filled stored row under the given name. Its bob radius (1.5) and effective length
// (7.62) differ from the entry dialog's defaults, so the tests can tell a stored value apart from
// a default or a bob-table value. Its post-test pH (8.25) and safety text are read back in
// viewEditAndSave.
TestInfoRow storedInfo(const QString &name)
{
    TestInfoRow r;
    r.testName = name;
    r.fluidId = QStringLiteral("HPG 35");
    r.testTime = QDateTime(QDate(2024, 2, 14), QTime(13, 5, 0));
    r.researcherName = QStringLiteral("M. Ito");
    r.rotorNo = QStringLiteral("R1");
    r.bobNo = QStringLiteral("B4");
    r.bobRadius = 1.5;
    r.bobEffLength = 7.62;
    r.pretestPH = 6.5;
    r.posttestPH = 8.25;
    r.safety = QStringLiteral("Hot surface.");
    return r;
}

// Makes n additive rows named "Stored 1" to "Stored n", with concentration 0.5 × row number. For n
// = 3 the third row holds 1.5, which viewEditAndSave expects to read as the text "1.5". n = 0
// gives an empty vector.
QVector<TestAdditiveRow> storedAdditives(int n)
{
    QVector<TestAdditiveRow> rows;
    for (int i = 0; i < n; ++i) {
        TestAdditiveRow a;
        a.additiveName = QStringLiteral("Stored %1").arg(i + 1);
        a.concentration = 0.5 * (i + 1);
        a.unit = QStringLiteral("gpt");
        a.lotNo = QStringLiteral("S%1").arg(i + 1);
        rows.append(a);
    }
    return rows;
}

// Returns the first column of the first result row as an int. It returns -1 when the query fails
// or yields no row, so a broken query can never equal an expected count.
int count(DatabaseConnection *c, const QString &sql)
{
    QSqlQuery q(c->database());
    if (!q.exec(sql) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// Clicks a cell, types into the in-place editor that opens and leaves it by
// clicking elsewhere in the dialog.
void typeIntoCell(QTableWidget *grid, int row, int column, const QString &text)
{
    // The click on the cell's centre is what opens the in-place editor; the editor stays open
    // after this helper returns, until a later click or OK ends it.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, row, column));
    const QModelIndex cell = grid->model()->index(row, column);
    // Waits, because the editor may appear only after queued events are processed.
    QTRY_VERIFY(qobject_cast<QLineEdit *>(grid->indexWidget(cell)));
    auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(cell));
    QCOMPARE(editor->objectName(), QStringLiteral("txtOverlap"));
    // The focus check needs the dialog to be the active window, which is why the tests that call
    // this helper activate the dialog first.
    QVERIFY(editor->hasFocus());
    // The whole existing text must be selected, so that the typed keys replace the cell's content
    // rather than being added to it.
    QCOMPARE(editor->selectedText(), editor->text());
    QTest::keyClicks(editor, text);
}

// Only visible labels are gathered, so the result is meaningful only after the dialog is shown;
// labels of hidden fields drop out. The list is sorted so the comparison does not depend on layout
// order.
QStringList shownLabels(QWidget *dialog)
{
    QStringList texts;
    for (QLabel *l : dialog->findChildren<QLabel *>()) {
        if (l->isVisible())
            texts << l->text();
    }
    texts.sort();
    return texts;
}

} // namespace

// Each slot builds its own database and dialog, so no state carries over between slots. Each _data
// slot supplies the rows for the slot of the same name.
class TestTestInfoDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Checks the defaults a new entry starts with, which fields and labels show, and that only the
    // entry's own fields are editable.
    void entryLayout()
    {
        TestDatabase db;
        TestInfoEntryDialog dlg(db.connection());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Input Test Information"));
        QCOMPARE(child<QLineEdit>(&dlg, "txtResearchName")->text(), QStringLiteral("Unknown"));
        // The date field holds today's date in the system locale's short form, not a fixed format.
        QCOMPARE(child<QLineEdit>(&dlg, "txtTestDate")->text(),
                 QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
        QCOMPARE(child<QLineEdit>(&dlg, "txtBobRadius")->text(), QStringLiteral("1.7245"));
        QCOMPARE(child<QLineEdit>(&dlg, "txtBobLength")->text(), QStringLiteral("3.8"));
        QCOMPARE(child<QLineEdit>(&dlg, "txtPreTestPH")->text(), QStringLiteral("7.0"));
        // Hidden fields carry values but neither they nor their labels show.
        for (const char *hidden : {"txtTestDate", "txtBobRadius", "txtBobLength", "MSFlexGrid2"})
            QVERIFY2(!child(&dlg, hidden)->isVisible(), hidden);
        // The expected list is written in alphabetical order, because shownLabels sorts what it
        // finds.
        QCOMPARE(shownLabels(&dlg),
                 (QStringList{"Additives:", "Bob Number:", "Description, Notes and Comments:", "Fluid ID:",
                              "Post-Test pH:", "Pre-Test pH:", "Researcher's Name:", "Rotor Number:", "Test Name:"}));
        QVERIFY(!child<QLineEdit>(&dlg, "txtTestName")->isReadOnly());
        QVERIFY(!child<QLineEdit>(&dlg, "txtBobNo")->isReadOnly());
        // The additive grid starts with ten rows, the number that entryAdditivesTypedInPlace fills
        // and stores.
        QCOMPARE(child<QTableWidget>(&dlg, "MSFlexGrid1")->rowCount(), 10);
        // The entry has no bob table: another bob leaves radius and length.
        setText(&dlg, "txtBobNo", QStringLiteral("B4"));
        QCOMPARE(child<QLineEdit>(&dlg, "txtBobRadius")->text(), QStringLiteral("1.7245"));
    }

    // Each row gives the rotor and bob texts, a test name, the expected refusal, and the rotor/bob
    // combination number the dialog should report. A name differing only in case from the stored
    // "Guar 40" is accepted. An exact duplicate, or an empty name, is refused even though its pair
    // was already worked out.
    void entryRefusals_data()
    {
        QTest::addColumn<QString>("rotor");
        QTest::addColumn<QString>("bob");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<int>("combination"); // reported pair, 0: none

        const QString key = QStringLiteral("Rotor Bob Input error. Make sure inputs start at first space and correct.");
        const QString dup = QStringLiteral("Duplicate test name. Please input unique test name.");
        const QString empty = QStringLiteral("Please input a unique test name for valid input.");
        // Words after the first blank and lower case do not stop "r1"/"b4" from being recognised
        // as combination 6.
        QTest::newRow("lower case r1/b4 is 6") << "r1 spare"
                                               << "b4 short"
                                               << "New test" << QString() << 6;
        // A leading blank makes the rotor unrecognised, which gives the rotor/bob message and no
        // combination.
        QTest::newRow("leading blank") << " R1"
                                       << "B4"
                                       << "New test" << key << 0;
        // Both texts are well formed, but R1 with B3 is not an accepted pair, so it is refused the
        // same way.
        QTest::newRow("R1 with B3") << "R1"
                                    << "B3"
                                    << "New test" << key << 0;
        QTest::newRow("case differs") << "R1"
                                      << "B1"
                                      << "GUAR 40" << QString() << 1;
        QTest::newRow("duplicate keeps the pair") << "R2"
                                                  << "B1"
                                                  << "Guar 40" << dup << 2;
        QTest::newRow("empty name") << "R1"
                                    << "B5"
                                    << "" << empty << 5;
    }
    // A test named "Guar 40" is stored first, so the duplicate and case rows have a name to
    // compare against.
    void entryRefusals()
    {
        QFETCH(QString, rotor);
        QFETCH(QString, bob);
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(int, combination);

        TestDatabase db;
        TestInfoStore(db.connection()).createTest(storedInfo(QStringLiteral("Guar 40")), {});
        TestInfoEntryDialog dlg(db.connection());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        setText(&dlg, "txtRotoNo", rotor);
        setText(&dlg, "txtBobNo", bob);
        QTest::keyClicks(child(&dlg, "txtTestName"), name);
        click(&dlg, "cmdok");

        // The combination is read before any box is answered. A refusal of the name still leaves
        // the pair set (2 and 5 above); a refused pair leaves none, counted as 0.
        QCOMPARE(dlg.rotorBob() ? dlg.rotorBob()->combination : 0, combination);
        // No open box means the OK went through; then the dialog must be hidden and hold the typed
        // name.
        QMessageBox *box = openBox(&dlg);
        if (message.isEmpty()) {
            QVERIFY(!box);
            QVERIFY(!dlg.isVisible());
            QVERIFY(dlg.acceptedTexts());
            QCOMPARE(dlg.texts().testName, name);
            return;
        }
        QVERIFY(box);
        QCOMPARE(box->text(), message);
        // A refusal offers only an OK button, so there is no way to override it.
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        answer(box, QMessageBox::Ok);
        // Waits, because the box may close only once queued events are processed after the answer.
        QTRY_VERIFY(!openBox(&dlg));
        QVERIFY(dlg.isVisible());
        QVERIFY(!dlg.acceptedTexts());
    }

    // Numbers that are not numbers or out of range, and names with hidden
    // characters, keep the dialog open with a message naming the field and
    // what it takes: the opener stores nothing.
    void entryFieldValuesRefused_data()
    {
        // The concentration case goes through the grid editor instead of a line edit, and its
        // message names the additive by row number and name.
        QTest::addColumn<QString>("field"); // a line edit, or "concentration" (additive row 1)
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // The shared part of both pH messages; each row appends the refused text in quotes.
        const QString pH = QStringLiteral("expected a number from 0 to 14, such as 7.2, not ");
        QTest::newRow("pH abc") << "txtPreTestPH"
                                << "abc"
                                << "Pre-Test pH: " + pH + "\"abc\"";
        QTest::newRow("pH 15") << "txtPostTestPH"
                               << "15"
                               << "Post-Test pH: " + pH + "\"15\"";
        // A comma decimal gets the extra hint about the point; the negative value in the next row
        // does not.
        QTest::newRow("concentration 2,5")
            << "concentration"
            << "2,5"
            << "Concentration of additive 1 (KCl): expected a number 0 or more, such as 2.5, not \"2,5\" "
               "(write decimals with a point)";
        QTest::newRow("concentration -1") << "concentration"
                                          << "-1"
                                          << "Concentration of additive 1 (KCl): expected a number 0 or more, such "
                                             "as 2.5, not \"-1\"";
        // The refusal names the offending character by its code point, so the user can find a
        // character that does not show.
        QTest::newRow("name with a right-to-left override")
            << "txtTestName" << QString("Gel") + QChar(0x202E) + "2"
            << "Test Name: the name holds the invisible or control character U+202E; line breaks, tabs, direction "
               "marks and zero-width characters are not allowed in a name";
        // A name of blanks only gets its own message, unlike the empty name in entryRefusals.
        QTest::newRow("name of blanks") << "txtTestName"
                                        << "   "
                                        << "Test Name: a name is needed, not only blanks";
    }
    // Sets one bad field at a time on an otherwise valid entry, then checks the message and that
    // the bad text is kept for editing.
    void entryFieldValuesRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        TestDatabase db;
        TestInfoEntryDialog dlg(db.connection());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // The window is activated because typeIntoCell checks that the cell editor has the focus.
        dlg.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        // A valid name is set first, so the only refusal left is the one for the field under test.
        setText(&dlg, "txtTestName", QStringLiteral("New test"));
        if (field == "concentration") {
            auto *grid = child<QTableWidget>(&dlg, "MSFlexGrid1");
            // The additive name is filled in first, so the message can name it as "additive 1
            // (KCl)".
            typeIntoCell(grid, 0, 0, QStringLiteral("KCl"));
            typeIntoCell(grid, 0, 1, text);
        } else {
            setText(&dlg, qPrintable(field), text);
        }
        click(&dlg, "cmdok");
        QMessageBox *box = openBox(&dlg);
        QVERIFY(box);
        QCOMPARE(box->text(), message);
        answer(box, QMessageBox::Ok);
        QTRY_VERIFY(!openBox(&dlg));
        QVERIFY(dlg.isVisible());
        QVERIFY(!dlg.acceptedTexts());
        // The concentration text lives in the grid rather than in a line edit, so only line-edit
        // fields are compared here.
        if (field != "concentration")
            QCOMPARE(child<QLineEdit>(&dlg, qPrintable(field))->text(), text); // kept for mending
    }

    // The optional job requirement: left unticked, none; ticked, the fields
    // are checked as --require is, and a refusal keeps the dialog open.
    void entryRequirement_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QStringList>("texts"); // minimum, rate, minutes, break, persistence
        QTest::addColumn<QString>("message");   // empty: accepted
        QTest::addColumn<QString>("stored");    // the accepted requirement as "min:minutes@rate/break/persist"

        // While the group is unticked its fields are not checked, so even "2o0" is accepted and no
        // requirement results.
        QTest::newRow("unticked, nothing asked")
            << false << QStringList{"2o0", "", "", "", ""} << QString() << QString();
        // The stored form puts the minutes before the rate, the reverse of the texts list. An
        // empty break field leaves its part empty, giving "//".
        QTest::newRow("ticked") << true << QStringList{"200", "100", "120", "", "5"} << QString() << "200:120@100//5";
        QTest::newRow("with break level")
            << true << QStringList{"250.5", "170", "90", "40", "2.5"} << QString() << "250.5:90@170/40/2.5";
        QTest::newRow("a letter") << true << QStringList{"2o0", "100", "120", "", "5"}
                                  << "Minimum viscosity (cP): expected a number above 0, such as 200, not \"2o0\""
                                  << QString();
        QTest::newRow("negative time") << true << QStringList{"200", "100", "-5", "", "5"}
                                       << "Required time (min): expected a number 0 or more, such as 120, not \"-5\""
                                       << QString();
        // Rate and minimum viscosity must be above 0, while time and persistence accept 0.
        QTest::newRow("rate 0") << true << QStringList{"200", "0", "120", "", "5"}
                                << "Shear rate (1/s): expected a number above 0, such as 100, not \"0\"" << QString();
        // "nan" is refused, even though a number parser may accept it.
        QTest::newRow("persistence nan") << true << QStringList{"200", "100", "120", "", "nan"}
                                         << "Persistence (min): expected a number 0 or more, such as 5, not \"nan\""
                                         << QString();
    }
    void entryRequirement()
    {
        QFETCH(bool, ticked);
        QFETCH(QStringList, texts);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        TestDatabase db;
        TestInfoEntryDialog dlg(db.connection());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        setText(&dlg, "txtTestName", QStringLiteral("New test"));
        auto *box = child<QGroupBox>(&dlg, "grpRequirement");
        QVERIFY(box);
        // The requirement group starts unticked on every new entry.
        QVERIFY(!box->isChecked());
        box->setChecked(ticked);
        const char *fields[] = {"txtRequireMinVisc", "txtRequireRate", "txtRequireMinutes", "txtRequireBreak",
                                "txtRequirePersist"};
        // The five fields are filled in the order of the texts column, even when the group is
        // unticked.
        for (int i = 0; i < 5; ++i)
            setText(&dlg, fields[i], texts.at(i));
        click(&dlg, "cmdok");

        QMessageBox *shown = openBox(&dlg);
        if (!message.isEmpty()) {
            QVERIFY(shown);
            QCOMPARE(shown->text(), message);
            answer(shown, QMessageBox::Ok);
            QTRY_VERIFY(!openBox(&dlg));
            QVERIFY(dlg.isVisible());
            QVERIFY(!dlg.acceptedTexts());
            QVERIFY(!dlg.acceptedRequirement());
            return;
        }
        QVERIFY(!shown);
        QVERIFY(dlg.acceptedTexts());
        const std::optional<qualify::Requirement> r = dlg.acceptedRequirement();
        // A requirement is expected exactly when the row gives a stored form.
        QCOMPARE(r.has_value(), !stored.isEmpty());
        // An absent break viscosity prints as an empty part; a present one prints through
        // QString::number.
        if (r)
            QCOMPARE(QStringLiteral("%1:%2@%3/%4/%5")
                         .arg(r->minViscosity)
                         .arg(r->requiredMinutes)
                         .arg(r->rate)
                         .arg(r->breakViscosity ? QString::number(*r->breakViscosity) : QString())
                         .arg(r->persistMinutes),
                     stored);
    }

    // Cancel, and the close box after an earlier OK, both leave no accepted texts.
    void entryCancelAndCloseBox()
    {
        TestDatabase db;
        {
            TestInfoEntryDialog dlg(db.connection());
            dlg.show();
            click(&dlg, "cmdCancel");
            QVERIFY(!dlg.isVisible());
            QVERIFY(!dlg.acceptedTexts());
        }
        {
            TestInfoEntryDialog dlg(db.connection());
            dlg.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dlg));
            setText(&dlg, "txtTestName", QStringLiteral("First"));
            click(&dlg, "cmdok");
            QVERIFY(dlg.acceptedTexts());
            // Shown again and closed by the close box: that is a Cancel.
            dlg.show();
            // close() returns true when the close was not ignored. Afterwards acceptedTexts is
            // empty again, so the value reflects only the last way the dialog was closed.
            QVERIFY(dlg.close());
            QVERIFY(!dlg.acceptedTexts());
        }
    }

    // Enter in a field submits the entry as OK does; a refused entry stays open.
    void entryEnterSubmits_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        // Enter in the rotor field submits too, so the submit does not depend on which line edit
        // has the focus.
        QTest::newRow("in the name") << QStringLiteral("txtTestName") << QStringLiteral("Enter test") << true;
        QTest::newRow("in the rotor") << QStringLiteral("txtRotoNo") << QStringLiteral("Enter test") << true;
        QTest::newRow("empty name refused") << QStringLiteral("txtTestName") << QString() << false;
        // Ending an additive cell's edit with Enter keeps the dialog open.
        QTest::newRow("in an additive cell") << QStringLiteral("MSFlexGrid1") << QStringLiteral("Enter test") << false;
    }

    // Presses Return in the named field; a grid field takes a separate path, which ends the cell
    // edit instead of submitting.
    void entryEnterSubmits()
    {
        QFETCH(QString, field);
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        TestDatabase db;
        TestInfoEntryDialog dlg(db.connection());
        dlg.show();
        // The window is activated because focus, and typeIntoCell's focus check, need an active
        // window.
        dlg.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        setText(&dlg, "txtTestName", name);
        // Only the "MSFlexGrid1" row finds a table under that name; every other row is a line
        // edit.
        if (auto *grid = dlg.findChild<QTableWidget *>(field)) {
            typeIntoCell(grid, 0, 0, QStringLiteral("Guar"));
            // Return goes to the focused cell editor, so it commits the cell rather than pressing
            // OK.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QVERIFY(dlg.isVisible());
            // Waits, because the committed text may reach the item only after event processing;
            // until then the item may be null.
            QTRY_COMPARE(grid->item(0, 0) ? grid->item(0, 0)->text() : QString(), QStringLiteral("Guar"));
            QVERIFY(!dlg.acceptedTexts());
            return;
        }
        auto *edit = dlg.findChild<QLineEdit *>(field);
        // The focus is set so that Return reaches this field rather than whichever widget had it.
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        if (!accepted) {
            // The refusal is said in a box over the dialog, which stays open.
            QMessageBox *box = openBox(&dlg);
            QVERIFY(box);
            QCOMPARE(box->text(), QStringLiteral("Please input a unique test name for valid input."));
            answer(box, QMessageBox::Ok);
            QVERIFY(dlg.isVisible());
        }
        // Converts the optional to bool, so accepted and refused rows are compared the same way.
        QCOMPARE(bool(dlg.acceptedTexts()), accepted);
        if (accepted)
            QCOMPARE(dlg.acceptedTexts()->testName, name);
    }

    // What is typed into a cell lands in the cell, also when OK is reached
    // without the editor losing the focus first, and the whole start stores
    // all ten rows.
    void entryAdditivesTypedInPlace()
    {
        TestDatabase db;
        TestInfoEntryDialog dlg(db.connection());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        dlg.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        setText(&dlg, "txtTestName", QStringLiteral("Ten additives"));
        auto *grid = child<QTableWidget>(&dlg, "MSFlexGrid1");
        // Row r gets concentration r + 1, so index 4 is stored as 5.0. Row 10 gets "0", which must
        // be stored as 0.0 rather than dropped.
        for (int r = 0; r < 10; ++r) {
            typeIntoCell(grid, r, 0, QStringLiteral("Additive %1").arg(r + 1));
            typeIntoCell(grid, r, 1, r == 9 ? QStringLiteral("0") : QString::number(r + 1));
        }
        // The last editor is still open: reading the dialog or pressing OK
        // by its shortcut must not lose what it holds.
        typeIntoCell(grid, 9, 3, QStringLiteral("LOT-10"));
        // texts() must take in the text of the still-open editor.
        QCOMPARE(dlg.texts().additives[9].lotNo, QStringLiteral("LOT-10"));
        typeIntoCell(grid, 8, 3, QStringLiteral("LOT-9"));
        // QAbstractButton::click() presses the button without moving the focus, so the editor on
        // row 9 is never left before the dialog reads its cells.
        child<QPushButton>(&dlg, "cmdok")->click();
        QVERIFY(!dlg.isVisible());
        QVERIFY(dlg.acceptedTexts());

        const TestInfoEntry::Texts texts = dlg.texts();
        QCOMPARE(texts.additives[0].name, QStringLiteral("Additive 1"));
        QCOMPARE(texts.additives[9].lotNo, QStringLiteral("LOT-10"));
        QCOMPARE(texts.additives[8].lotNo, QStringLiteral("LOT-9"));

        TestInfoStore store(db.connection());
        // The texts themselves are stored and loaded back, so what the dialog gathered is checked
        // end to end.
        const qint64 id = store.createTest(texts);
        const auto back = store.load(id);
        QVERIFY(back);
        QCOMPARE(back->additives.size(), 10);
        QCOMPARE(back->additives[4].concentration, 5.0);
        QCOMPARE(back->additives[9].concentration, 0.0);
        QCOMPARE(back->additives[9].lotNo, QStringLiteral("LOT-10"));
        // The entry has no bob table, so its default radius 1.7245 is what gets stored.
        QCOMPARE(back->info.bobRadius, 1.7245);
    }

    void viewFillOrder_data()
    {
        QTest::addColumn<QString>("bob");
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("length");
        QTest::addColumn<QString>("radiusText");
        QTest::addColumn<QString>("lengthText");
        // With bob B4, the stored 1.5 is shown and not replaced by the table's value.
        QTest::newRow("stored radius wins over B4") << "B4" << 1.5 << 7.62 << "1.5"
                                                    << "7.62";
        // This row stores 1.2276 and 7.62 with bob B2, and they are shown as given.
        QTest::newRow("table values stored") << "B2" << 1.2276 << 7.62 << "1.2276"
                                             << "7.62";
        // A bob that is not in the table still shows its stored numbers.
        QTest::newRow("bob outside the table") << "X9" << 0.75 << 2.5 << "0.75"
                                               << "2.5";
    }
    // fill() needs no show(). Stored numbers appear in their shortest form ("1.5"), while a table
    // lookup writes fixed decimals ("7.620").
    void viewFillOrder()
    {
        QFETCH(QString, bob);
        QFETCH(double, radius);
        QFETCH(double, length);
        QFETCH(QString, radiusText);
        QFETCH(QString, lengthText);
        TestInfoRow info = storedInfo(QStringLiteral("Viewed"));
        info.bobNo = bob;
        info.bobRadius = radius;
        info.bobEffLength = length;
        TestInfoViewDialog dlg;
        dlg.fill(info, storedAdditives(2));
        QCOMPARE(child<QLineEdit>(&dlg, "txtBobNo")->text(), bob);
        QCOMPARE(child<QLineEdit>(&dlg, "txtBobRadius")->text(), radiusText);
        QCOMPARE(child<QLineEdit>(&dlg, "txtBobLength")->text(), lengthText);
        // The bob table itself is live in this dialog.
        setText(&dlg, "txtBobNo", QStringLiteral("B3"));
        QCOMPARE(child<QLineEdit>(&dlg, "txtBobRadius")->text(), QStringLiteral("0.8622"));
        QCOMPARE(child<QLineEdit>(&dlg, "txtBobLength")->text(), QStringLiteral("7.620"));
    }

    // Without fill(), the view dialog shows the table defaults 1.5987 and "7.620". The name, rotor
    // and bob cannot be edited, while the fluid ID can.
    void viewLayout()
    {
        TestInfoViewDialog dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Test Related Information"));
        // The ampersands give the buttons Alt mnemonics.
        QCOMPARE(child<QPushButton>(&dlg, "cmdok")->text(), QStringLiteral("&Save"));
        QCOMPARE(child<QPushButton>(&dlg, "cmdCancel")->text(), QStringLiteral("&Return"));
        QCOMPARE(child<QLineEdit>(&dlg, "txtBobRadius")->text(), QStringLiteral("1.5987"));
        QCOMPARE(child<QLineEdit>(&dlg, "txtBobLength")->text(), QStringLiteral("7.620"));
        for (const char *readOnly : {"txtTestName", "txtRotoNo", "txtBobNo"})
            QVERIFY2(child<QLineEdit>(&dlg, readOnly)->isReadOnly(), readOnly);
        QVERIFY(!child<QLineEdit>(&dlg, "txtFluidId")->isReadOnly());
        for (const char *hidden : {"txtTestDate", "txtBobRadius", "txtBobLength"})
            QVERIFY2(!child(&dlg, hidden)->isVisible(), hidden);

        click(&dlg, "cmdCancel");
        QVERIFY(!dlg.isVisible());
        QVERIFY(!dlg.acceptedTexts());
    }

    // Even though the name cannot be edited here, an empty name still blocks Save with the entry's
    // message.
    void viewSaveRefusesEmptyName()
    {
        TestInfoViewDialog dlg;
        dlg.fill(storedInfo(QString()), {});
        dlg.show();
        click(&dlg, "cmdok");
        QMessageBox *box = openBox(&dlg);
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Please input a unique test name for valid input."));
        answer(box, QMessageBox::Ok);
        QVERIFY(dlg.isVisible());
        QVERIFY(!dlg.acceptedTexts());
    }

    // The edit checks the numbers as the entry does; the stored name is
    // not its to judge.
    void viewSaveRefusesBadNumbers()
    {
        TestInfoViewDialog dlg;
        // The stored name holds a tab, which the entry would refuse. Saving succeeds once the pH
        // is mended, so the name is not checked here.
        dlg.fill(storedInfo(QStringLiteral("Stored\tname")), storedAdditives(2));
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        setText(&dlg, "txtPostTestPH", QStringLiteral("abc"));
        click(&dlg, "cmdok");
        QMessageBox *box = openBox(&dlg);
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Post-Test pH: expected a number from 0 to 14, such as 7.2, not \"abc\""));
        answer(box, QMessageBox::Ok);
        QVERIFY(dlg.isVisible());
        QVERIFY(!dlg.acceptedTexts());

        setText(&dlg, "txtPostTestPH", QStringLiteral("8.5"));
        click(&dlg, "cmdok");
        // After the mend, a second Save shows no box and accepts.
        QVERIFY(!openBox(&dlg));
        QVERIFY(!dlg.isVisible());
        QVERIFY(dlg.acceptedTexts());
    }

    // Stored test → dialog → edited → saved: name and time unchanged, the
    // additives rewritten with all ten rows.
    void viewEditAndSave()
    {
        TestDatabase db;
        DatabaseConnection *c = db.connection();
        TestInfoStore store(c);
        // Three stored additives fill rows 0 to 2; the loop below fills the other seven.
        const qint64 id = store.createTest(storedInfo(QStringLiteral("Edited")), storedAdditives(3));
        const auto stored = store.load(id);
        QVERIFY(stored);

        TestInfoViewDialog dlg;
        dlg.fill(stored->info, stored->additives);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        dlg.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QCOMPARE(child<QLineEdit>(&dlg, "txtTestName")->text(), QStringLiteral("Edited"));
        QCOMPARE(child<QLineEdit>(&dlg, "txtPostTestPH")->text(), QStringLiteral("8.25"));
        QCOMPARE(child<QPlainTextEdit>(&dlg, "txtSAFETY")->toPlainText(), QStringLiteral("Hot surface."));
        auto *grid = child<QTableWidget>(&dlg, "MSFlexGrid1");
        // Row index 2 is the third additive, with concentration 0.5 × 3 = 1.5.
        QCOMPARE(grid->item(2, 0)->text(), QStringLiteral("Stored 3"));
        QCOMPARE(grid->item(2, 1)->text(), QStringLiteral("1.5"));

        setText(&dlg, "txtFluidId", QStringLiteral("HPG 40"));
        setText(&dlg, "txtPreTestPH", QStringLiteral("7.25"));
        for (int r = 3; r < 10; ++r) {
            typeIntoCell(grid, r, 0, QStringLiteral("Added %1").arg(r + 1));
            typeIntoCell(grid, r, 1, QStringLiteral("%1").arg(r + 1));
        }
        click(&dlg, "cmdok");
        QVERIFY(!dlg.isVisible());
        QVERIFY(dlg.acceptedTexts());

        // The dialog itself does not write; the caller stores its texts with saveEdited.
        store.saveEdited(id, dlg.texts());
        const auto back = store.load(id);
        QCOMPARE(back->info.testName, QStringLiteral("Edited"));
        // The edit keeps the stored test time rather than taking a new one.
        QCOMPARE(back->info.testTime, stored->info.testTime);
        QCOMPARE(back->info.fluidId, QStringLiteral("HPG 40"));
        QCOMPARE(back->info.pretestPH, 7.25);
        QCOMPARE(back->info.bobRadius, 1.5); // stored radius, not the B4 table's
        QCOMPARE(back->additives.size(), 10);
        QCOMPARE(back->additives[9].additiveName, QStringLiteral("Added 10"));
        // Ten rows and not 13 (3 + 10): the three old additive rows were replaced, not added to.
        // This is the only test in the database, so the whole table is counted.
        QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM TEST_ADDITIVE")), 10);
    }
};

QTEST_MAIN(TestTestInfoDialogs)
#include "tst_testinfodialogs.moc"
