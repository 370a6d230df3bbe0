#pragma once
#include "sequences/insertstep.h"
#include <QDialog>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class Prompter;

// "Insert Step": the values of one new step and where it goes. The opener
// reads acceptedInput() after the dialog has finished and does the inserting
// itself.
class InsertStepDialog : public QDialog
{
    Q_OBJECT
public:
    InsertStepDialog(int unitSystem, const QString &stepNo, Prompter *prompter, QWidget *parent = nullptr);

    sequences::InsertStepInput input() const;
    // The input of a checked OK; nothing before one or after Cancel.
    std::optional<sequences::InsertStepInput> acceptedInput() const { return m_accepted; }
    int unitSystem() const { return m_unitSystem; }

private:
    void onOk();
    void onCancel();
    void onShearRateLeft();
    QLineEdit *fieldOf(sequences::InsertStep::Field field) const;

    int m_unitSystem;
    Prompter *m_prompter;
    std::optional<sequences::InsertStepInput> m_accepted;
    QLineEdit *m_stepNo;
    QComboBox *m_placement;
    QLineEdit *m_stepTime;
    QLabel *m_tempCaption;
    QLineEdit *m_temp;
    QLineEdit *m_tempError;
    QLineEdit *m_shearRate;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};
