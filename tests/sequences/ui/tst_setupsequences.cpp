// Walks the sequences page of the setup window with scripted message boxes.
#include "scriptedprompter.h"
#include "sequences/sequencestore.h"
#include "store/runrecords.h"
#include "testinfo/testinfoentry.h"
#include "testinfo/testinfostore.h"
#include "sequences/ui/insertstepdialog.h"
#include "sequences/ui/setupwindow.h"
#include "sequences/ui/sequencepage.h"
#include "sequences/unitsystem.h"
#include "support/testdatabase.h"
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace sequences;
using namespace store;
using namespace testinfo;

namespace {

// Runs a query that yields one number and returns it; -1 means the query failed or returned no
// row, so a missing table never passes as a count of 0.
int count(DatabaseConnection *c, const QString &sql)
{
    QSqlQuery q(c->database());
    if (!q.exec(sql) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// Texts of the list's items in display order, for comparing with a QStringList.
QStringList listed(QListWidget *list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

} // namespace

class TestSetupSequences : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    // Holds initial.txt, the station settings the window reads; the folder lives as long as the
    // test object, and init rewrites the file before each test.
    QTemporaryDir m_settingsDir;
    // The window shows its message boxes through this prompter; answers must be queued before the
    // click that asks, and what was shown is read from informed and asked afterwards.
    std::shared_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<SetupWindow> m_window;

    // Replacing m_window destroys any window opened before, so a second call in one test reopens
    // the page with only what the database holds; returns nullptr when the window never gets
    // exposed, which fails the QVERIFY around the call.
    SetupWindow *openWindow()
    {
        m_window = std::make_unique<SetupWindow>(m_db->connection(), nullptr, m_settingsDir.path(), m_prompter);
        m_window->show();
        m_window->activateWindow();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            return nullptr;
        return m_window.get();
    }
    // Finds a widget of the window by object name; a miss is logged with the name so the failing
    // lookup can be told apart.
    template<typename T>
    T *child(const char *name) const
    {
        T *w = m_window->findChild<T *>(QLatin1String(name));
        if (!w)
            qWarning("no child %s", name);
        return w;
    }
    QPushButton *button(const char *name) const { return child<QPushButton>(name); }
    QListWidget *list() const { return child<QListWidget>("lstSeqName"); }
    QTableView *stepsGrid() const { return child<QTableView>("MSFlexGrid1"); }
    QTableView *rampGrid() const { return child<QTableView>("MSFlexGrid3"); }
    // The sequence being edited on the page; isModified stays true from the first edit until a
    // save succeeds.
    SequenceDocument *document() const { return m_window->sequencePage()->document(); }

    // Fails the test when the name is not listed; making the item current loads that sequence into
    // the page.
    void selectSequence(const QString &name)
    {
        const QList<QListWidgetItem *> items = list()->findItems(name, Qt::MatchExactly);
        QVERIFY2(!items.isEmpty(), qPrintable(name));
        list()->setCurrentItem(items.first());
    }

    // Types into a grid cell through its cell editor and presses Enter.
    void typeIntoCell(QTableView *grid, int row, int column, const QString &text, const char *editorName)
    {
        const QModelIndex index = grid->model()->index(row, column);
        grid->setCurrentIndex(index);
        if (!grid->indexWidget(index)) // moving the cursor may open it already
            grid->edit(index);
        QLineEdit *editor = nullptr;
        // The editor is looked up by its object name and may only appear after events are
        // processed, so the check is retried until it is found and visible.
        QTRY_VERIFY((editor = grid->findChild<QLineEdit *>(QLatin1String(editorName))) && editor->isVisible());
        // Selecting everything makes the typed text replace the cell's value rather than add to
        // it.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // Waits until the model holds exactly the typed text, so later checks see the committed
        // value.
        QTRY_COMPARE(grid->model()->index(row, column).data().toString(), text);
    }

    // Opens the step builder, replaces its six fields with values in the order total steps, step
    // time, temperature, temperature error, shear rate, record rate, and presses its OK; values
    // must hold six entries.
    void buildSteps(const QStringList &values) // total, time, temp, error, shear, record
    {
        button("cmdBuilder")->click();
        QWidget *frame = child<QWidget>("frameRamp");
        QVERIFY(frame->isVisible());
        const char *fields[] = {"txtTotalSteps", "txtStepTime",  "txtTemp",
                                "txtTempError",  "txtShearRate", "txtRecordRate"};
        for (int i = 0; i < 6; ++i) {
            QLineEdit *e = frame->findChild<QLineEdit *>(QLatin1String(fields[i]));
            e->clear();
            QTest::keyClicks(e, values[i]);
        }
        frame->findChild<QPushButton *>("cmdBuilderOK")->click();
    }

    // The prompter answers synchronously inside the click, so the name has to be queued before New
    // is pressed.
    void createSequence(const QString &name)
    {
        m_prompter->texts.enqueue(name);
        button("cmdNew")->click();
    }

private slots:
    // Runs before each test: a fresh database and prompter, the CGS unit system, and a settings
    // file of nine numbers with port 1 set and unit system 1.
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->connection()->isOpen());
        m_prompter = std::make_shared<ScriptedPrompter>();
        UnitSystem::set(UnitSystem::CGS);
        QFile f(m_settingsDir.filePath("initial.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(" 1\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 1\r\n");
    }
    // The window is destroyed before the database, since the window was built on its connection.
    void cleanup()
    {
        m_window.reset();
        m_db.reset();
    }

    void createEditSaveReloadCopyDelete()
    {
        QVERIFY(openWindow());
        QCOMPARE(m_window->windowTitle(), QStringLiteral("KX720pH Setup"));
        QCOMPARE(list()->count(), 0);
        QVERIFY(!button("cmdSaveChange")->isEnabled());

        createSequence(QStringLiteral("Borate gel"));
        QCOMPARE(m_prompter->asked.last().title, QStringLiteral("Input New Test Sequence Name"));
        QCOMPARE(m_prompter->asked.last().text, QStringLiteral("Please input new test sequence name:"));
        QCOMPARE(listed(list()), QStringList{"Borate gel"});
        QCOMPARE(list()->currentItem()->text(), QStringLiteral("Borate gel"));
        // A new sequence starts with a sampling interval of 60 and a sample rate of 2, and is not
        // yet modified.
        QCOMPARE(child<QLineEdit>("txtSampleInterval")->text(), QStringLiteral("60"));
        QCOMPARE(child<QComboBox>("cmbSampleRate")->currentText(), QStringLiteral("2"));
        QVERIFY(!document()->isModified());

        // Three steps of 30 s at 150, with error 5, shear rate 170 and record rate 60; building
        // them marks the document modified.
        buildSteps({"3", "30", "150", "5", "170", "60"});
        QCOMPARE(stepsGrid()->model()->rowCount(), 3);
        QVERIFY(document()->isModified());
        typeIntoCell(stepsGrid(), 1, TempColumn, "175", "txtOverlap2");
        // The shear-ramp editor moves down on Enter.
        typeIntoCell(rampGrid(), 0, 0, "100", "txtOverlap");
        QTRY_COMPARE(rampGrid()->currentIndex().row(), 1);
        QLineEdit *next = nullptr;
        QTRY_VERIFY((next = rampGrid()->findChild<QLineEdit *>("txtOverlap")) && next->isVisible());
        QTest::keyClicks(next, "300");
        QTest::keyClick(next, Qt::Key_Return);
        QTRY_COMPARE(rampGrid()->model()->index(1, 0).data().toString(), QStringLiteral("300"));

        QLineEdit *average = child<QLineEdit>("txtNoSampleAve");
        average->clear();
        QTest::keyClicks(average, "4");
        child<QComboBox>("cmbSampleRate")->setCurrentText("5");
        // A save that succeeds shows no message and clears the modified flag.
        button("cmdSaveChange")->click();
        QCOMPARE(m_prompter->informed.size(), 0);
        QVERIFY(!document()->isModified());

        // A new window reads it all back.
        QVERIFY(openWindow());
        selectSequence("Borate gel");
        QCOMPARE(stepsGrid()->model()->rowCount(), 3);
        QCOMPARE(stepsGrid()->model()->index(1, TempColumn).data().toString(), QStringLiteral("175"));
        // Step numbers start at 1, so row 2 shows step 3; its record rate 60 comes from the
        // builder.
        QCOMPARE(stepsGrid()->model()->index(2, StepNoColumn).data().toString(), QStringLiteral("3"));
        QCOMPARE(stepsGrid()->model()->index(2, RecordRateColumn).data().toString(), QStringLiteral("60"));
        QCOMPARE(rampGrid()->model()->index(1, 0).data().toString(), QStringLiteral("300"));
        // Only the two ramp values typed were stored; row 2 is empty.
        QCOMPARE(rampGrid()->model()->index(2, 0).data().toString(), QString());
        QCOMPARE(child<QLineEdit>("txtNoSampleAve")->text(), QStringLiteral("4"));
        QCOMPARE(child<QComboBox>("cmbSampleRate")->currentText(), QStringLiteral("5"));
        QVERIFY(!document()->isModified());

        // Copy As stores the sequence under the new name and shows the copy.
        m_prompter->texts.enqueue(QStringLiteral("Borate gel 2"));
        button("cmdSaveas")->click();
        QCOMPARE(listed(list()), (QStringList{"Borate gel", "Borate gel 2"}));
        QCOMPARE(list()->currentItem()->text(), QStringLiteral("Borate gel 2"));
        QCOMPARE(document()->name(), QStringLiteral("Borate gel 2"));
        QCOMPARE(stepsGrid()->model()->rowCount(), 3);
        // Three steps each for the original and the copy make 6 rows.
        QCOMPARE(count(m_db->connection(), "SELECT COUNT(*) FROM SEQUENCE_RAMP"), 6);

        // Delete asks first; Cancel keeps the sequence.
        m_prompter->confirms.enqueue(false);
        button("cmdDelete")->click();
        QCOMPARE(
            m_prompter->asked.last().text,
            QStringLiteral("Are you sure to delete the test sequence \"Borate gel 2\" with its steps and shear ramp? "
                           "Saved tests and their results are kept."));
        QCOMPARE(list()->count(), 2);
        m_prompter->confirms.enqueue(true);
        button("cmdDelete")->click();
        QCOMPARE(listed(list()), QStringList{"Borate gel"});
        QVERIFY(!document()->hasSequence());
        QCOMPARE(stepsGrid()->model()->rowCount(), 0);
        // Deleting the copy removes its three steps and its ramp values; the 2 ramp values left
        // are the original's 100 and 300, and the list has no current sequence.
        QCOMPARE(count(m_db->connection(), "SELECT COUNT(*) FROM SEQUENCE_RAMP"), 3);
        QCOMPARE(count(m_db->connection(), "SELECT COUNT(*) FROM SEQUENCE_RAMP_DEFINE"), 2);
    }

    void existingNamesAreRefused()
    {
        QVERIFY(openWindow());
        createSequence(QStringLiteral("Gel"));
        createSequence(QStringLiteral("Other"));
        // The name is trimmed before the check, so "  Gel " clashes with "Gel"; one message, and
        // only one row named Gel.
        createSequence(QStringLiteral("  Gel "));
        QCOMPARE(m_prompter->informed.size(), 1);
        QVERIFY(m_prompter->informed.last().text.contains("already exists"));
        QCOMPARE(count(m_db->connection(), "SELECT COUNT(*) FROM SEQUENCE_INFO WHERE SEQUENCE_NAME = 'Gel'"), 1);

        selectSequence("Other");
        m_prompter->texts.enqueue(QStringLiteral("Gel"));
        button("cmdSaveas")->click();
        // Copy As to a taken name is refused with a second message; nothing is stored and the page
        // keeps showing "Other".
        QCOMPARE(m_prompter->informed.size(), 2);
        QCOMPARE(count(m_db->connection(), "SELECT COUNT(*) FROM SEQUENCE_INFO"), 2);
        QCOMPARE(document()->name(), QStringLiteral("Other"));

        // An empty answer, a blank one or Cancel creates nothing.
        m_prompter->texts.enqueue(QString());
        button("cmdNew")->click();
        m_prompter->texts.enqueue(QStringLiteral("   "));
        button("cmdNew")->click();
        m_prompter->texts.enqueue(std::nullopt);
        button("cmdNew")->click();
        // An empty answer, a blank one and Cancel add no message: informed is still at the two
        // from above.
        QCOMPARE(m_prompter->informed.size(), 2);
        QCOMPARE(list()->count(), 2);
    }

    // Copying a sequence with an empty ramp stores one ramp value, 100, and nothing after it.
    void copyOfAnEmptyRampStoresOneStep()
    {
        QVERIFY(openWindow());
        createSequence(QStringLiteral("Bare"));
        m_prompter->texts.enqueue(QStringLiteral("Bare copy"));
        button("cmdSaveas")->click();
        QCOMPARE(rampGrid()->model()->index(0, 0).data().toString(), QStringLiteral("100"));
        QCOMPARE(rampGrid()->model()->index(1, 0).data().toString(), QString());
    }

    void saveChecksKeepTheEdits_data()
    {
        QTest::addColumn<QString>("temp");
        QTest::addColumn<QString>("ramp");
        QTest::addColumn<QString>("interval");
        QTest::addColumn<QString>("message");
        QTest::newRow("temperature") << "200.5"
                                     << "100"
                                     << "60"
                                     << "Invalid input for temperature.  Can not save.";
        QTest::newRow("no ramp") << "200"
                                 << ""
                                 << "60"
                                 << "Need at least one input for ramp sequence define.";
        // The minimum interval is the number of samples times the sample rate plus 1; with the
        // defaults 5 and 2 that is 5 × 2 + 1 = 11, so 10 is refused and 11 saves.
        QTest::newRow("interval") << "200"
                                  << "100"
                                  << "10"
                                  << "Sampling interval between ramps is too small. At least need be "
                                     "(Number of Sample)*(Sample Rate)+1 ";
        QTest::newRow("saves") << "200"
                               << "100"
                               << "11"
                               << "";
    }
    void saveChecksKeepTheEdits()
    {
        QFETCH(QString, temp);
        QFETCH(QString, ramp);
        QFETCH(QString, interval);
        QFETCH(QString, message);
        QVERIFY(openWindow());
        createSequence(QStringLiteral("Checked"));
        buildSteps({"2", "30", "150", "5", "170", "60"});
        typeIntoCell(stepsGrid(), 1, TempColumn, temp, "txtOverlap2");
        if (!ramp.isEmpty())
            typeIntoCell(rampGrid(), 0, 0, ramp, "txtOverlap");
        QLineEdit *intervalField = child<QLineEdit>("txtSampleInterval");
        intervalField->clear();
        QTest::keyClicks(intervalField, interval);

        button("cmdSaveChange")->click();
        if (message.isEmpty()) {
            QCOMPARE(m_prompter->informedTexts(), QStringList());
            QVERIFY(!document()->isModified());
            // A good save stores the two built steps.
            QCOMPARE(count(m_db->connection(), "SELECT COUNT(*) FROM SEQUENCE_RAMP"), 2);
            return;
        }
        // A refused save shows exactly one message, keeps the typed cell text and the modified
        // flag, and stores no step.
        QCOMPARE(m_prompter->informedTexts(), QStringList{message});
        QVERIFY(document()->isModified());
        QCOMPARE(stepsGrid()->model()->index(1, TempColumn).data().toString(), temp);
        QCOMPARE(count(m_db->connection(), "SELECT COUNT(*) FROM SEQUENCE_RAMP"), 0);
    }

    void returnAsksOnlyAfterEdits()
    {
        QVERIFY(openWindow());
        createSequence(QStringLiteral("Gel"));
        QSignalSpy returned(m_window.get(), &SetupWindow::returned);

        QLineEdit *visc = child<QLineEdit>("txtShutDownVisc");
        // Typing into any header field marks the document modified.
        QTest::keyClicks(visc, "5");
        QVERIFY(document()->isModified());
        m_prompter->confirms.enqueue(false);
        // Cancelling the question keeps the window open and emits no returned signal.
        button("cmdReturn")->click();
        QCOMPARE(m_prompter->asked.last().text,
                 QStringLiteral("Current active sequence was changed, do you want to leave without save?"));
        QCOMPARE(returned.count(), 0);
        QVERIFY(m_window->isVisible());

        // Closing from the title bar asks the same.
        m_prompter->confirms.enqueue(false);
        // The title-bar close asks the same question; close() returns false when the answer
        // refuses it.
        QVERIFY(!m_window->close());
        QVERIFY(m_window->isVisible());

        m_prompter->confirms.enqueue(true);
        // Agreeing to leave without saving emits returned once and hides the window.
        button("cmdReturn")->click();
        QCOMPARE(returned.count(), 1);
        QVERIFY(!m_window->isVisible());

        // Unchanged: no question.
        QVERIFY(openWindow());
        // A new spy is needed because openWindow replaced the window the first spy watched.
        QSignalSpy again(m_window.get(), &SetupWindow::returned);
        const qsizetype asked = m_prompter->asked.size();
        selectSequence("Gel");
        // The station button also leaves, and with no edits it asks nothing: the asked count is
        // unchanged.
        child<QPushButton>("cmdReturnStation")->click();
        QCOMPARE(again.count(), 1);
        QCOMPARE(m_prompter->asked.size(), asked);
        QVERIFY(!m_window->isVisible());
    }

    void deleteStepMovesTheWholeStep()
    {
        QVERIFY(openWindow());
        createSequence(QStringLiteral("Steps"));
        buildSteps({"3", "10", "150", "5", "170", "20"});
        // Row 1 gets run ramp 0; row 2 gets record rate 33 and temperature 180, so the row that
        // moves up can be told apart.
        typeIntoCell(stepsGrid(), 1, RunRampColumn, "0", "txtOverlap2");
        typeIntoCell(stepsGrid(), 2, RecordRateColumn, "33", "txtOverlap2");
        typeIntoCell(stepsGrid(), 2, TempColumn, "180", "txtOverlap2");
        stepsGrid()->setCurrentIndex(stepsGrid()->model()->index(1, 0));
        button("cmdDeleteStep")->click();
        QAbstractItemModel *m = stepsGrid()->model();
        QCOMPARE(m->rowCount(), 2);
        // After row 1 is deleted, the old row 2 moves up whole with 180 and 33, is renumbered 2,
        // and run ramp reads 1 because the deleted row's 0 went with it.
        QCOMPARE(m->index(1, StepNoColumn).data().toString(), QStringLiteral("2"));
        QCOMPARE(m->index(1, TempColumn).data().toString(), QStringLiteral("180"));
        QCOMPARE(m->index(1, RunRampColumn).data().toString(), QStringLiteral("1"));
        QCOMPARE(m->index(1, RecordRateColumn).data().toString(), QStringLiteral("33"));

        // No step selected: nothing happens.
        stepsGrid()->setCurrentIndex({});
        button("cmdDeleteStep")->click();
        QCOMPARE(m->rowCount(), 2);
    }

    void insertStepThroughTheDialog_data()
    {
        QTest::addColumn<int>("unitSystem");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // In CGS the temperature is typed and stored in °F as is; in SI it is typed in °C and
        // stored in °F, so 100 °C gives 100 × 9 / 5 + 32 = 212.
        QTest::newRow("CGS") << int(UnitSystem::CGS) << "Temp (°F)"
                             << "120"
                             << "120";
        QTest::newRow("SI") << int(UnitSystem::SI) << "Temp (°C)"
                            << "100"
                            << "212";
    }
    void insertStepThroughTheDialog()
    {
        QFETCH(int, unitSystem);
        QFETCH(QString, caption);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QVERIFY(openWindow());
        // The unit system changes at once with its option.
        child<QAbstractButton>(unitSystem == UnitSystem::SI ? "OptSI" : "optCGS")->click();
        QCOMPARE(m_window->unitSystem(), unitSystem);
        createSequence(QStringLiteral("Insert"));
        buildSteps({"2", "10", "150", "5", "170", "20"});
        typeIntoCell(stepsGrid(), 1, RecordRateColumn, "45", "txtOverlap2");
        stepsGrid()->setCurrentIndex(stepsGrid()->model()->index(1, 0));

        button("cmdInsertStep")->click();
        InsertStepDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = m_window->findChild<InsertStepDialog *>()) && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Insert Step"));
        // The dialog starts with the selected row's step number, 2, and the placement "before".
        QCOMPARE(dialog->findChild<QLineEdit *>("txtStepNo")->text(), QStringLiteral("2"));
        QCOMPARE(dialog->findChild<QLabel *>("lblTemp")->text(), caption);
        QComboBox *placement = dialog->findChild<QComboBox *>("cmbBeforeAfter");
        QCOMPARE(placement->currentText(), QStringLiteral("before"));

        QTest::keyClicks(dialog->findChild<QLineEdit *>("txtStepTime"), "15");
        // A temperature of 999 is refused with a message and the dialog stays open, so the fields
        // can be corrected.
        QTest::keyClicks(dialog->findChild<QLineEdit *>("txtTemp"), "999");
        QTest::keyClicks(dialog->findChild<QLineEdit *>("txtTempError"), "3");
        QTest::keyClicks(dialog->findChild<QLineEdit *>("txtShearRate"), "511");
        dialog->findChild<QPushButton *>("cmdOK")->click();
        QCOMPARE(m_prompter->informedTexts(), QStringList{"Invalid temperature inpute."});
        QVERIFY(dialog->isVisible());

        QLineEdit *temp = dialog->findChild<QLineEdit *>("txtTemp");
        temp->clear();
        QTest::keyClicks(temp, typed);
        // Placing the step after step 2 makes it row 2, numbered 3.
        placement->setCurrentText("after");
        dialog->findChild<QPushButton *>("cmdOK")->click();
        QTRY_VERIFY(!dialog->isVisible());

        QAbstractItemModel *m = stepsGrid()->model();
        QCOMPARE(m->rowCount(), 3);
        QCOMPARE(m->index(2, StepNoColumn).data().toString(), QStringLiteral("3"));
        QCOMPARE(m->index(2, ElapseTimeColumn).data().toString(), QStringLiteral("15"));
        QCOMPARE(m->index(2, TempColumn).data().toString(), stored);
        QCOMPARE(m->index(2, ShearRateColumn).data().toString(), QStringLiteral("511"));
        QCOMPARE(m->index(2, RunRampColumn).data().toString(), QStringLiteral("1"));
        // The step it followed keeps its own recording rate.
        QCOMPARE(m->index(1, RecordRateColumn).data().toString(), QStringLiteral("45"));
        QVERIFY(document()->isModified());

        // Cancel inserts nothing.
        button("cmdInsertStep")->click();
        QTRY_VERIFY((dialog = m_window->findChild<InsertStepDialog *>()) && dialog->isVisible());
        dialog->findChild<QPushButton *>("cmdCancel")->click();
        // Cancel removes the dialog from the window's children; the check is retried until none
        // remains, and the row count is unchanged.
        QTRY_VERIFY(!m_window->findChild<InsertStepDialog *>());
        QCOMPARE(m->rowCount(), 3);
    }

    void insertStopsAtNinetyEightSteps()
    {
        QVERIFY(openWindow());
        createSequence(QStringLiteral("Long"));
        buildSteps({"98", "1", "150", "5", "170", "20"});
        // 98 steps is the most allowed, so Insert Step refuses with a message and opens no dialog.
        QCOMPARE(stepsGrid()->model()->rowCount(), 98);
        button("cmdInsertStep")->click();
        QCOMPARE(m_prompter->informed.size(), 1);
        QCOMPARE(m_prompter->informed.last().title, QStringLiteral("Too Many Test Steps."));
        QCOMPARE(m_prompter->informed.last().text, QStringLiteral("Operation not allowed.  Maximum step is 98."));
        QVERIFY(!m_window->findChild<InsertStepDialog *>());

        // The builder refuses out-of-range input and keeps its frame open.
        buildSteps({"3", "1", "201", "5", "170", "20"});
        QCOMPARE(m_prompter->informed.last().title, QStringLiteral("Input number out of allowable range."));
        QVERIFY(child<QWidget>("frameRamp")->isVisible());
        QCOMPARE(stepsGrid()->model()->rowCount(), 98);
    }

    // A name that would print as something else, or break a listing's
    // lines, is refused with the character named; nothing is created.
    void hiddenCharactersInNamesAreRefused_data()
    {
        // Each row gives a name holding one control or invisible character and the U+ code the
        // message must name.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("says");
        QTest::newRow("newline") << "Gel\nBorate"
                                 << "U+000A";
        QTest::newRow("tab") << "Gel\t2"
                             << "U+0009";
        QTest::newRow("right-to-left override") << QString("Gel") + QChar(0x202E) + "2"
                                                << "U+202E";
        QTest::newRow("first strong isolate") << QString("Gel") + QChar(0x2068) << "U+2068";
        QTest::newRow("zero-width space") << QString("Ge") + QChar(0x200B) + "l"
                                          << "U+200B";
        QTest::newRow("byte order mark") << QString("Gel") + QChar(0xFEFF) + "2"
                                         << "U+FEFF";
    }
    void hiddenCharactersInNamesAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, says);
        QVERIFY(openWindow());
        createSequence(name);
        // The refusal starts with "Test sequence name:" and names the character; no sequence row
        // is created.
        QCOMPARE(m_prompter->informed.size(), 1);
        QVERIFY2(m_prompter->informed.last().text.startsWith("Test sequence name:")
                     && m_prompter->informed.last().text.contains(says),
                 qPrintable(m_prompter->informed.last().text));
        QCOMPARE(count(m_db->connection(), "SELECT COUNT(*) FROM SEQUENCE_INFO"), 0);

        // Copy As is checked the same way: the bad name is refused and only "Gel" is stored.
        createSequence(QStringLiteral("Gel"));
        m_prompter->texts.enqueue(name);
        button("cmdSaveas")->click();
        QCOMPARE(m_prompter->informed.size(), 2);
        QVERIFY(m_prompter->informed.last().text.contains(says));
        QCOMPARE(count(m_db->connection(), "SELECT COUNT(*) FROM SEQUENCE_INFO"), 1);
    }

    // Header numbers outside the ranges their tool tips state, or no
    // numbers at all, are refused by Save, naming the field; nothing is stored.
    void headerNumbersAreChecked_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("says"); // empty: saved
        // The wait time must lie from 20 to 200 and the number of samples to average from 1 to 20;
        // the messages start with the field's label.
        const QString wait = "Wait time before reading in each ramp step (sec): expected a number from 20 to 200";
        const QString average = "Number of Samples to Average for one data: expected a number from 1 to 20";
        // A number too large for an int is refused with the same range message as 19.
        QTest::newRow("wait 99999999999") << "txtTimeBefRead"
                                          << "99999999999" << wait;
        QTest::newRow("wait 19") << "txtTimeBefRead"
                                 << "19" << wait;
        // An empty field and a lone "-" count as no number and are refused with the range message.
        QTest::newRow("wait empty") << "txtTimeBefRead"
                                    << "" << wait;
        QTest::newRow("wait 200") << "txtTimeBefRead"
                                  << "200"
                                  << "";
        QTest::newRow("average 0") << "txtNoSampleAve"
                                   << "0" << average;
        QTest::newRow("average 21") << "txtNoSampleAve"
                                    << "21" << average;
        QTest::newRow("average -") << "txtNoSampleAve"
                                   << "-" << average;
        QTest::newRow("average 1") << "txtNoSampleAve"
                                   << "1"
                                   << "";
        QTest::newRow("interval .") << "txtSampleInterval"
                                    << "."
                                    << "Data recording interval between ramps (sec)";
        // Eleven is the smallest interval with the default average of 5 and rate of 2, since 5 × 2
        // + 1 = 11.
        QTest::newRow("interval 11") << "txtSampleInterval"
                                     << "11"
                                     << "";
    }
    void headerNumbersAreChecked()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, says);
        QVERIFY(openWindow());
        createSequence(QStringLiteral("Header"));
        buildSteps({"1", "30", "150", "5", "170", "60"});
        typeIntoCell(rampGrid(), 0, 0, "100", "txtOverlap");
        QLineEdit *edit = child<QLineEdit>(qPrintable(field));
        edit->clear();
        QTest::keyClicks(edit, text);
        button("cmdSaveChange")->click();
        if (says.isEmpty()) {
            QCOMPARE(m_prompter->informedTexts(), QStringList());
            QVERIFY(!document()->isModified());
            return;
        }
        QCOMPARE(m_prompter->informed.size(), 1);
        QVERIFY2(m_prompter->informed.last().text.startsWith(says), qPrintable(m_prompter->informed.last().text));
        QVERIFY(document()->isModified());
        // The refused text stays in the field, so the user can correct it.
        QCOMPARE(edit->text(), text);
        QCOMPARE(count(m_db->connection(), "SELECT COUNT(*) FROM SEQUENCE_RAMP"), 0);
        // The stored row still holds the defaults 20, 5 and 60, so nothing of the refused save was
        // written.
        QCOMPARE(count(m_db->connection(),
                       "SELECT COUNT(*) FROM SEQUENCE_INFO WHERE TIME_BEFORE_READ = 20 "
                       "AND SAMPLE_POINTS_AVERAGE = 5 AND SAMPLE_INTERVAL = 60"),
                 1);
    }

    // A value stored before, outside today's range, does not block editing
    // the rest of the sequence.
    void storedHeaderValuesStillSave()
    {
        QVERIFY(openWindow());
        createSequence(QStringLiteral("Quick"));
        // Without a WHERE clause this sets every row, and "Quick" is the only one at this point.
        QVERIFY(
            QSqlQuery(m_db->connection()->database())
                .exec(
                    "UPDATE SEQUENCE_INFO SET TIME_BEFORE_READ = 5, SAMPLE_INTERVAL = 10, SAMPLE_POINTS_AVERAGE = 2"));
        // Creating "Other" and selecting "Quick" again makes the page load the out-of-range values
        // from the database.
        createSequence(QStringLiteral("Other"));
        selectSequence("Quick");
        QCOMPARE(child<QLineEdit>("txtTimeBefRead")->text(), QStringLiteral("5"));
        typeIntoCell(rampGrid(), 0, 0, "100", "txtOverlap");
        // The stored values were not typed in this session, so Save does not check them and
        // succeeds.
        button("cmdSaveChange")->click();
        QCOMPARE(m_prompter->informedTexts(), QStringList());
        QVERIFY(!document()->isModified());

        // Typed again, it is checked.
        QLineEdit *wait = child<QLineEdit>("txtTimeBefRead");
        wait->clear();
        // A typed 6 is below 20 and is refused with the wait-time message.
        QTest::keyClicks(wait, "6");
        button("cmdSaveChange")->click();
        QCOMPARE(m_prompter->informed.size(), 1);
        QVERIFY(m_prompter->informed.last().text.startsWith("Wait time before reading"));
    }

    // A sequence a test of this station runs, or an interrupted test would
    // resume with, is not deleted; the message names the test.
    void sequenceInUseIsNotDeleted_data()
    {
        QTest::addColumn<bool>("running");
        QTest::newRow("running") << true;
        QTest::newRow("interrupted") << false;
    }
    // The run is marked live for "running"; for "interrupted" it is begun but neither live nor
    // ended.
    void sequenceInUseIsNotDeleted()
    {
        QFETCH(bool, running);
        QVERIFY(openWindow());
        createSequence(QStringLiteral("Borate gel"));
        DatabaseConnection *c = m_db->connection();
        TestInfoEntry::Texts texts = TestInfoEntry::entryDefaults();
        texts.testName = QStringLiteral("Gel on unit 3");
        RunRecordRow run;
        // The run record ties the new test on unit 3 to the sequence by its name.
        run.testId = TestInfoStore(c).createTest(texts);
        run.unit = 3;
        run.sequenceName = QStringLiteral("Borate gel");
        run.startTime = QDateTime::currentDateTime();
        RunRecords(c).begin(run);
        RunRecords::markLive(run.runId, running);

        selectSequence("Borate gel");
        m_prompter->confirms.enqueue(true);
        button("cmdDelete")->click();
        // The refusal comes before any confirmation, so the only question asked is New's name box,
        // and the queued true is still unused.
        QCOMPARE(m_prompter->asked.size(), 1); // the name box of New only: no delete question
        QCOMPARE(m_prompter->informed.size(), 1);
        const QString said = m_prompter->informed.last().text;
        // The message quotes the test name and says whether it is running or interrupted, and on
        // which unit.
        QVERIFY2(
            said.contains(QStringLiteral("\"Gel on unit 3\" (%1 on unit 3)").arg(running ? "running" : "interrupted")),
            qPrintable(said));
        QCOMPARE(listed(list()), QStringList{"Borate gel"});
        QCOMPARE(count(c, "SELECT COUNT(*) FROM SEQUENCE_INFO"), 1);

        // Once the run has ended it goes.
        RunRecords::markLive(run.runId, false);
        // Once the run is no longer live and has ended, the delete goes ahead; the true queued
        // above answers its question and no message is added.
        QVERIFY(RunRecords(c).end(run.runId, QDateTime::currentDateTime(), "stopped"));
        button("cmdDelete")->click();
        QCOMPARE(m_prompter->informed.size(), 1);
        QCOMPARE(list()->count(), 0);
        QCOMPARE(count(c, "SELECT COUNT(*) FROM SEQUENCE_INFO"), 0);
    }

    // A database that never opened still lets the window build; it shows the store error and
    // disables New.
    void unopenedDatabaseStillOpensTheWindow()
    {
        QTemporaryDir dir;
        DatabaseConnection closed(DatabaseConfig::sqlite(dir.filePath("never-opened.db")));
        SetupWindow window(&closed, nullptr, m_settingsDir.path(), m_prompter);
        QLabel *error = window.findChild<QLabel *>("lblStoreError");
        // isHidden is used because this window is never shown, and isVisible would be false for
        // every child.
        QVERIFY(!error->isHidden());
        QVERIFY(!window.findChild<QPushButton *>("cmdNew")->isEnabled());
    }
};

QTEST_MAIN(TestSetupSequences)
#include "tst_setupsequences.moc"
