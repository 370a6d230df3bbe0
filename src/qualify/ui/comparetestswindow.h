#pragma once
#include "qualify/candidatetests.h"
#include "qualify/testcomparison.h"
#include <QWidget>

namespace store {
class DatabaseConnection;
}
class QChartView;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace qualify {

class RequirementForm;

// "Compare Tests": up to eight saved tests, chosen from a filtered list, as
// one chart of their viscosity at the rate against time and a table of
// their qualification figures and first and last ramp n' and K'; the table
// goes out as CSV, the chart as PNG or PDF. The work is TestComparison's.
class CompareTestsWindow : public QWidget
{
    Q_OBJECT
public:
    explicit CompareTestsWindow(store::DatabaseConnection *connection, QWidget *parent = nullptr);

    // Reads the saved tests again; the chosen ones stay chosen.
    void reloadTests();
    const QList<ComparedTest> &compared() const { return m_compared; }
    // What the window last said (a refusal, a failure, where a file went).
    QString message() const;

public slots:
    // Both check the target first and put the file in place only whole;
    // false, with the reason shown, when nothing was written.
    bool exportTableTo(const QString &fileName);
    bool exportChartTo(const QString &fileName);

private:
    void buildLayout();
    void applyFilter();
    void onItemChanged(QTreeWidgetItem *item);
    void compare();
    void showComparison();
    void chooseTableFile();
    void chooseChartFile();
    QString targetRefusal(const QString &fileName) const;
    void say(const QString &text, bool problem);

    store::DatabaseConnection *m_connection;
    TestComparison m_comparison;
    QList<CandidateTest> m_candidates;
    QList<ComparedTest> m_compared;
    bool m_filling = false; // items changed by the window, not the user
    bool m_datesWrong = false;

    QLineEdit *m_fluid, *m_researcher, *m_additive, *m_from, *m_to;
    QTreeWidget *m_tests;
    QGroupBox *m_requirementBox;
    RequirementForm *m_requirement;
    QPushButton *m_apply;
    QChartView *m_chart;
    QTableWidget *m_table;
    QPushButton *m_exportTable, *m_exportChart;
    QLabel *m_message;
};

} // namespace qualify
