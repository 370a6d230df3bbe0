#pragma once
#include "realtime/interruptedtests.h"
#include <QDialog>
#include <QList>
#include <QMap>

class QLabel;
class QPushButton;
class QTableWidget;

// "Interrupted Tests": the tests of this station that stopped with the
// program, one row each, with "Resume on schedule" and "End it here". The
// dialog only shows and asks; its opener carries a choice out and reports
// back with markResumed()/markEnded(). Rows left as they are stay as they
// are; the dialog closes by itself once every row is settled.
class InterruptedTestsDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Outcome { Pending, Resumed, Ended };
    enum Column { ColTest, ColUnit, ColSequence, ColWhere, ColAgo, ColChoice, ColNote, ColumnCount };

    explicit InterruptedTestsDialog(QWidget *parent = nullptr);

    void setTests(const QList<realtime::InterruptedTest> &tests);
    int testCount() const { return int(m_tests.size()); }
    const realtime::InterruptedTest &test(int row) const { return m_tests.at(row); }
    Outcome outcome(int row) const { return m_outcomes.at(row); }
    QPushButton *resumeButton(int row) const { return m_resume.at(row); }
    QPushButton *endButton(int row) const { return m_end.at(row); }
    QString noteText(int row) const;

    void markResumed(int row);
    void markEnded(int row);
    // What keeps each unit busy now (unit → "is running the test …"); the
    // pending tests of a busy unit are offered End only, and say why.
    void setBusyUnits(const QMap<int, QString> &busy);
    // Counts "ago" again up to now: the list may stay open a while.
    void showAgo(const QDateTime &now);

signals:
    void resumeRequested(int row);
    void endRequested(int row);
    // "Resume all": every test that can be resumed now, one after another.
    void resumeAllRequested();

private:
    void showRow(int row);
    void settle(int row, Outcome outcome);
    void enableResumeAll();

    QLabel *lblIntro;
    QTableWidget *tblTests;
    QPushButton *cmdLater;
    QPushButton *cmdResumeAll;

    QList<realtime::InterruptedTest> m_tests;
    QList<Outcome> m_outcomes;
    QList<QPushButton *> m_resume;
    QList<QPushButton *> m_end;
};
