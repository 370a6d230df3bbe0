/*
 * Helpers that drive a real-time console from tests by finding its widgets and actions by
 * objectName. They find the per-unit Add actions and subwindows, pick a sequence and fill the test
 * entry dialog on a unit window, and answer whichever message box is visible. startTest chains
 * chooseSequence, pressStart and fillEntry in that order and stops at the first stage that fails.
 * writeFile and initialTxt prepare station files before a console reads them, and countRows reads
 * counts back from the store.
 */
#pragma once
// Drives the console and its unit windows by objectName, answering the real
// message boxes they open.
#include "realtime/ui/realtimeconsole.h"
#include "realtime/ui/sequencepicker.h"
#include "realtime/ui/unitwindow.h"
#include "widgetaccess.h"
#include "testinfo/ui/additivesgrid.h"
#include "testinfo/ui/testinfoentrydialog.h"
#include "store/databaseconnection.h"
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

namespace console {

// Looks up a unit's Add action by objectName; for example, unit 3 gives "MenuAdd3". Returns null
// when the console has no such action.
inline QAction *addEntry(RealTimeConsole *c, int unit)
{
    return c->findChild<QAction *>(QStringLiteral("MenuAdd%1").arg(unit));
}

// Enabled state of the Add actions for units 1 to 8, in order, so index 0 is unit 1. Each action
// is dereferenced, so all eight must exist.
inline QList<bool> entriesEnabled(RealTimeConsole *c)
{
    QList<bool> out;
    for (int unit = 1; unit <= 8; ++unit)
        out << addEntry(c, unit)->isEnabled();
    return out;
}

// The subwindow named subUnit<unit>, or null when that unit has no window open.
inline QMdiSubWindow *subWindowOf(RealTimeConsole *c, int unit)
{
    return c->findChild<QMdiSubWindow *>(QStringLiteral("subUnit%1").arg(unit));
}

// The visible message box, wherever it was opened.
inline QMessageBox *visibleBox()
{
    // Scans every widget the application has, so a box opened by any window or dialog is found. If
    // several are shown, the first one in allWidgets order is returned.
    for (QWidget *w : QApplication::allWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (box && box->isVisible())
            return box;
    }
    return nullptr;
}

// Answers the box that is open and returns its text ("" when none was).
inline QString answerBox(QMessageBox::StandardButton button)
{
    // The text is read before the box is answered, because answering may delete it.
    QMessageBox *box = visibleBox();
    if (!box)
        return {};
    const QString text = box->text();
    // Clicks the requested button when the box has one; otherwise the box is closed, which still
    // dismisses it.
    if (QAbstractButton *b = box->button(button))
        b->click();
    else
        box->close();
    // Runs pending deleteLater requests now, so a box deleted on close is gone before the caller
    // looks for the next box.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return text;
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // QVERIFY returns from this void function on failure, so nothing is written when the open
    // fails. Truncate replaces any earlier contents.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// initial.txt with these eight ports and a unit system.
inline QByteArray initialTxt(const QList<int> &ports, int unitSystem = 1)
{
    // Each number goes on its own line with a leading space and a CRLF ending, and the unit system
    // comes last. For example, ports {1, 0, 3} with system 3 give " 1\r\n 0\r\n 3\r\n 3\r\n".
    QByteArray out;
    for (int p : ports)
        out += ' ' + QByteArray::number(p) + "\r\n";
    out += ' ' + QByteArray::number(unitSystem) + "\r\n";
    return out;
}

inline bool chooseSequence(UnitWindow *w, const QString &name)
{
    // Only a visible picker counts; if several are visible, the last one found is used.
    widgets::buttonIn(w, "cmdSelect")->click();
    SequencePicker *picker = nullptr;
    for (auto *p : w->findChildren<SequencePicker *>(QStringLiteral("SequencePicker"))) {
        if (p->isVisible())
            picker = p;
    }
    if (!picker)
        return false;
    // Needs an exact name match. With no match this returns false and leaves the picker open.
    const QList<QListWidgetItem *> items = widgets::listIn(picker, "lstSeqName")->findItems(name, Qt::MatchExactly);
    if (items.isEmpty())
        return false;
    widgets::listIn(picker, "lstSeqName")->setCurrentItem(items.first());
    widgets::buttonIn(picker, "cmdOK")->click();
    // Success is judged by the unit window's label showing the chosen name after OK.
    return widgets::textIn(w, "lblSelectSeq") == name;
}

// Values typed into the entry dialog. Rotor and bob default to R1 and B1 and additives to an empty
// list, so a name alone fills a whole dialog.
struct Entry
{
    QString name;
    QString rotor = QStringLiteral("R1");
    QString bob = QStringLiteral("B1");
    QVector<testinfo::TestInfoEntry::AdditiveCells> additives;
};

// Presses Start and returns the entry dialog it opened (nullptr if none).
// A unit without a recent calibration check warns first; the operator goes on.
inline TestInfoEntryDialog *pressStart(UnitWindow *w)
{
    widgets::buttonIn(w, "cmdStart_Stop")->click();
    // Only a box with this title is answered, with Ok; any other visible box is left as it is.
    if (QMessageBox *box = visibleBox(); box && box->windowTitle() == QLatin1String("Calibration Check Due"))
        answerBox(QMessageBox::Ok);
    // Returns the first visible entry dialog among the window's children, skipping hidden ones.
    for (auto *entry : w->findChildren<TestInfoEntryDialog *>(QStringLiteral("TestInfoEntryDialog"))) {
        if (entry->isVisible())
            return entry;
    }
    return nullptr;
}

inline void fillEntry(TestInfoEntryDialog *entry, const Entry &e)
{
    // The findChild results are used unchecked, so the dialog must hold all three line edits and
    // an AdditivesGrid.
    entry->findChild<QLineEdit *>(QStringLiteral("txtTestName"))->setText(e.name);
    entry->findChild<QLineEdit *>(QStringLiteral("txtRotoNo"))->setText(e.rotor);
    entry->findChild<QLineEdit *>(QStringLiteral("txtBobNo"))->setText(e.bob);
    entry->findChild<AdditivesGrid *>()->setCells(e.additives);
}

// Choose, Start, fill, OK: true when the unit runs afterwards.
inline bool startTest(UnitWindow *w, const QString &sequence, const Entry &e)
{
    // Each stage returns false on failure. A true result needs isRunning to hold after OK.
    if (!chooseSequence(w, sequence))
        return false;
    TestInfoEntryDialog *entry = pressStart(w);
    if (!entry)
        return false;
    fillEntry(entry, e);
    entry->findChild<QPushButton *>(QStringLiteral("cmdok"))->click();
    return w->isRunning();
}

inline int countRows(store::DatabaseConnection *c, const QString &sql)
{
    // Returns -1 when the query fails or yields no row; otherwise it returns the first column of
    // the first row, so a COUNT(*) of 2 gives 2.
    QSqlQuery q(c->database());
    if (!q.exec(sql) || !q.next())
        return -1;
    return q.value(0).toInt();
}

} // namespace console
