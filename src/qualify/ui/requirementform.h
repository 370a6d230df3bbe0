#pragma once
#include "qualify/requirement.h"
#include <QWidget>
#include <optional>

class QLineEdit;

namespace qualify {

// The fields of a job requirement: shear rate, minimum viscosity, required
// minutes, break level (empty: none) and persistence. Checked as the command
// line checks --require and the qualify options.
class RequirementForm : public QWidget
{
    Q_OBJECT
public:
    explicit RequirementForm(QWidget *parent = nullptr);

    // The labels the messages name the fields by.
    static Requirement::FieldNames fieldNames();

    void setRequirement(const Requirement &requirement);
    // What the fields hold, or what is wrong with them.
    ParsedRequirement read() const;

private:
    QLineEdit *m_rate;
    QLineEdit *m_minViscosity;
    QLineEdit *m_requiredMinutes;
    QLineEdit *m_breakViscosity;
    QLineEdit *m_persistMinutes;
};

} // namespace qualify
