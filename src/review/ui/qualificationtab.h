#pragma once
#include "qualify/qualification.h"
#include "qualify/requirement.h"
#include <QWidget>
#include <optional>

namespace store {
class DatabaseConnection;
}
class QChartView;
class QLabel;
class QPushButton;

namespace qualify {
class RequirementForm;
}

namespace review {

struct OpenedTest;

// The "Qualification" tab of the review: the open test's viscosity at the
// requirement's rate against time, the minimum as a line, the reached,
// held-until and break times marked, the verdict, and the requirement
// stored with the test, which can be changed and saved here.
class QualificationTab : public QWidget
{
    Q_OBJECT
public:
    explicit QualificationTab(QWidget *parent = nullptr);

    // Judges the test on its samples in memory against its stored
    // requirement (none: the form's defaults, no verdict).
    void showTest(store::DatabaseConnection *connection, const OpenedTest &test);
    void clear();

    // What is shown: the requirement judged on, and its qualification.
    std::optional<qualify::Requirement> requirement() const { return m_requirement; }
    std::optional<qualify::Qualification> qualification() const { return m_qualification; }
    QChartView *chartView() const { return m_chart; }

public slots:
    // Checks the form, stores the requirement with the open test and judges
    // it again; a wrong field or a store failure is shown, nothing stored.
    bool saveRequirement();

signals:
    void requirementSaved();

private:
    void judge();
    void draw();
    void showMessage(const QString &text);

    store::DatabaseConnection *m_connection = nullptr;
    const OpenedTest *m_test = nullptr;
    std::optional<qualify::Requirement> m_requirement;
    std::optional<qualify::Qualification> m_qualification;
    QChartView *m_chart;
    QLabel *m_verdict;
    QLabel *m_figures;
    QLabel *m_message;
    qualify::RequirementForm *m_form;
    QPushButton *m_save;
};

} // namespace review
