/*
 * Lists interrupted tests one per row, each with its own Resume and End buttons, and records what
 * became of each test. setTests() copies the tests, resets every outcome to Pending and builds the
 * rows. The row buttons only emit resumeRequested or endRequested with their row, and "Resume all"
 * only emits resumeAllRequested, so no row changes until the opener calls markResumed() or
 * markEnded(). Each of those settles the row through settle(), which repaints it with showRow()
 * and accepts the dialog once no row is Pending. setBusyUnits() and showAgo() update the stored
 * tests in place while the list stays open.
 */
#include "interruptedtestsdialog.h"
#include <QHBoxLayout>
#include <QHeaderView>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

using namespace realtime;

InterruptedTestsDialog::InterruptedTestsDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("InterruptedTestsDialog"));
    setWindowTitle(QStringLiteral("Interrupted Tests"));
    lblIntro = new QLabel(
        QStringLiteral("These tests stopped when the program did (a crash, a reboot or a power cut). "
                       "\"Resume on schedule\" takes a test up on its unit where its sequence would be now; "
                       "\"End it here\" leaves it as it is, recorded as interrupted. A test left here is offered "
                       "again when the console opens or a unit is added."),
        this);
    lblIntro->setObjectName(QStringLiteral("lblIntro"));
    lblIntro->setWordWrap(true);

    tblTests = new QTableWidget(0, ColumnCount, this);
    tblTests->setObjectName(QStringLiteral("tblTests"));
    tblTests->setHorizontalHeaderLabels({QStringLiteral("Test"), QStringLiteral("Unit"), QStringLiteral("Sequence"),
                                         QStringLiteral("Stopped at"), QStringLiteral("Stopped"), QString(),
                                         QStringLiteral("Note")});
    tblTests->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblTests->setSelectionMode(QAbstractItemView::NoSelection);
    tblTests->setWordWrap(true);
    tblTests->verticalHeader()->hide();
    // Every column fits its contents except the note, which takes the remaining width and wraps.
    tblTests->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tblTests->horizontalHeader()->setSectionResizeMode(ColNote, QHeaderView::Stretch);

    cmdLater = new QPushButton(QStringLiteral("&Later"), this);
    cmdLater->setObjectName(QStringLiteral("cmdLater"));
    cmdLater->setToolTip(QStringLiteral("Leave the remaining tests as they are for now"));
    // Later only rejects: pending rows keep the Pending outcome and no other signal is emitted.
    connect(cmdLater, &QPushButton::clicked, this, &QDialog::reject);
    cmdResumeAll = new QPushButton(QStringLiteral("Resume &all"), this);
    cmdResumeAll->setObjectName(QStringLiteral("cmdResumeAll"));
    cmdResumeAll->setToolTip(QStringLiteral("Resume on schedule every test listed that can be resumed now"));
    // Only a signal: the opener carries the resumes out and reports each one with markResumed().
    connect(cmdResumeAll, &QPushButton::clicked, this, &InterruptedTestsDialog::resumeAllRequested);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdResumeAll);
    buttons->addWidget(cmdLater);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblIntro);
    layout->addWidget(tblTests, 1);
    layout->addLayout(buttons);
    resize(1000, 320);
}

void InterruptedTestsDialog::setTests(const QList<InterruptedTest> &tests)
{
    m_tests = tests;
    // The four lists are rebuilt together so that one row index addresses the same test in
    // m_tests, m_outcomes, m_resume and m_end.
    m_outcomes = QList<Outcome>(tests.size(), Outcome::Pending);
    m_resume.clear();
    m_end.clear();
    tblTests->setRowCount(int(tests.size()));
    for (int row = 0; row < int(tests.size()); ++row) {
        const InterruptedTest &t = tests.at(row);
        // The five cells fill columns ColTest to ColAgo in enum order, so reordering the enum
        // means reordering this list too.
        const QStringList cells = {t.run.testName, QString::number(t.run.unit), t.run.sequenceName, t.whereText(),
                                   t.agoText()};
        for (int c = 0; c < int(cells.size()); ++c)
            tblTests->setItem(row, c, new QTableWidgetItem(cells.at(c)));
        // The tool tip keeps the absolute stop time, while showAgo() rewrites the cell text.
        tblTests->item(row, ColAgo)->setToolTip(t.stoppedTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        // An empty note item must exist before showRow(), which writes into it without a null
        // check.
        tblTests->setItem(row, ColNote, new QTableWidgetItem);

        auto *choice = new QWidget(tblTests);
        auto *box = new QHBoxLayout(choice);
        box->setContentsMargins(2, 2, 2, 2);
        auto *resume = new QPushButton(QStringLiteral("Resume on schedule"), choice);
        resume->setObjectName(QStringLiteral("cmdResume"));
        auto *end = new QPushButton(QStringLiteral("End it here"), choice);
        end->setObjectName(QStringLiteral("cmdEnd"));
        box->addWidget(resume);
        box->addWidget(end);
        tblTests->setCellWidget(row, ColChoice, choice);
        // Each lambda captures its row index by value, so the signal names the row as it was built
        // here.
        connect(resume, &QPushButton::clicked, this, [this, row] { emit resumeRequested(row); });
        connect(end, &QPushButton::clicked, this, [this, row] { emit endRequested(row); });
        m_resume << resume;
        m_end << end;
        // Must follow the appends above, because showRow() reads m_resume.at(row) and
        // m_end.at(row).
        showRow(row);
    }
    tblTests->resizeRowsToContents();
}

QString InterruptedTestsDialog::noteText(int row) const
{
    const QTableWidgetItem *item = tblTests->item(row, ColNote);
    return item ? item->text() : QString();
}

void InterruptedTestsDialog::showRow(int row)
{
    const InterruptedTest &t = m_tests.at(row);
    QString note;
    switch (m_outcomes.at(row)) {
    case Outcome::Pending:
        note = t.noteText();
        break;
    case Outcome::Resumed:
        note = QStringLiteral("Resumed on Unit %1.").arg(t.run.unit);
        break;
    case Outcome::Ended:
        note = QStringLiteral("Ended here, recorded as interrupted.");
        break;
    }
    const bool pending = m_outcomes.at(row) == Outcome::Pending;
    // Resume also needs canResume(), which the header ties to the unit not being busy; End only
    // needs the row to be pending.
    m_resume.at(row)->setEnabled(pending && t.canResume());
    m_end.at(row)->setEnabled(pending);
    tblTests->item(row, ColNote)->setText(note);
    tblTests->item(row, ColNote)->setToolTip(note);
    enableResumeAll();
}

void InterruptedTestsDialog::enableResumeAll()
{
    bool any = false;
    // The button is enabled while at least one pending row can be resumed; with no rows it is
    // disabled.
    for (int row = 0; row < int(m_tests.size()) && row < int(m_outcomes.size()); ++row)
        any = any || (m_outcomes.at(row) == Outcome::Pending && m_tests.at(row).canResume());
    cmdResumeAll->setEnabled(any);
}

void InterruptedTestsDialog::showAgo(const QDateTime &now)
{
    for (int row = 0; row < int(m_tests.size()); ++row) {
        InterruptedTest &t = m_tests[row];
        // secsTo gives now minus stoppedTime: stopped at 10:00:00 and now 10:02:30 gives 150. The
        // value is stored in the copy so that agoText() reads it.
        t.agoSeconds = t.stoppedTime.secsTo(now);
        tblTests->item(row, ColAgo)->setText(t.agoText());
    }
}

void InterruptedTestsDialog::markResumed(int row)
{
    settle(row, Outcome::Resumed);
}

void InterruptedTestsDialog::markEnded(int row)
{
    settle(row, Outcome::Ended);
}

void InterruptedTestsDialog::settle(int row, Outcome outcome)
{
    // row must lie within 0..testCount()-1. Settling a row that is already settled just overwrites
    // its outcome.
    m_outcomes[row] = outcome;
    showRow(row);
    // The dialog accepts itself only when every row has been resumed or ended.
    if (std::none_of(m_outcomes.cbegin(), m_outcomes.cend(), [](Outcome o) { return o == Outcome::Pending; }))
        accept();
}

void InterruptedTestsDialog::setBusyUnits(const QMap<int, QString> &busy)
{
    for (int row = 0; row < int(m_tests.size()); ++row) {
        // A unit missing from the map gets an empty string, which clears an earlier busy note for
        // it.
        m_tests[row].unitBusy = busy.value(m_tests.at(row).run.unit);
        showRow(row);
    }
    // Notes may change length, so the rows are resized to wrap them again.
    tblTests->resizeRowsToContents();
}
