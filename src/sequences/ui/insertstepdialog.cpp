/*
 * Dialog that collects one new step: where it goes (before or after a step number) and its step
 * time, temperature, temperature error and shear rate. OK runs InsertStep::check on the entered
 * texts. A failure is shown through the Prompter and focuses the field at fault; a pass stores the
 * input in m_accepted and accepts. Leaving the shear-rate field for another field checks its value
 * at once. The caller inserts the step itself.
 */
#include "insertstepdialog.h"
#include "gridediting.h"
#include "prompter.h"
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace sequences;

namespace {
// Each number field shares the grid's numeric validator, parented to the field so it is deleted
// with it.
QLineEdit *numberField(const QString &name, const QString &text, QWidget *parent)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setValidator(numberValidator(edit));
    return edit;
}
}

InsertStepDialog::InsertStepDialog(int unitSystem, const QString &stepNo, Prompter *prompter, QWidget *parent)
    : QDialog(parent),
      m_unitSystem(unitSystem),
      m_prompter(prompter)
{
    setObjectName(QStringLiteral("InsertStepDialog"));
    setWindowTitle(QStringLiteral("Insert Step"));

    m_stepNo = numberField(QStringLiteral("txtStepNo"), stepNo, this);
    m_placement = new QComboBox(this);
    m_placement->setObjectName(QStringLiteral("cmbBeforeAfter"));
    m_placement->addItems({QStringLiteral("before"), QStringLiteral("after")});
    // Index 0 ("before") is the default; input() reads index 1 as "after".
    m_placement->setCurrentIndex(0);
    m_stepTime = numberField(QStringLiteral("txtStepTime"), QString(), this);
    m_stepTime->setToolTip(QStringLiteral("Enter a number >0 and <6300"));
    m_temp = numberField(QStringLiteral("txtTemp"), QString(), this);
    m_tempError = numberField(QStringLiteral("txtTempError"), QString(), this);
    m_shearRate = numberField(QStringLiteral("txtShearRate"), QString(), this);
    // The temperature caption follows the unit system, while the temperature-error label stays in
    // °F.
    m_tempCaption = new QLabel(InsertStep::temperatureCaption(unitSystem), this);
    m_tempCaption->setObjectName(QStringLiteral("lblTemp"));

    auto *where = new QHBoxLayout;
    where->addWidget(new QLabel(QStringLiteral("Insert"), this));
    where->addWidget(m_placement);
    where->addWidget(new QLabel(QStringLiteral("step"), this));
    where->addWidget(m_stepNo);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Step Time (min)"), m_stepTime);
    form->addRow(m_tempCaption, m_temp);
    form->addRow(QStringLiteral("Temp Error (°F)"), m_tempError);
    form->addRow(QStringLiteral("Shear Rate (1/S)"), m_shearRate);

    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    // As the default button, OK is pressed by Enter in any field.
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Please input test parameters:"), this));
    layout->addLayout(where);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &InsertStepDialog::onOk);
    connect(m_cancel, &QPushButton::clicked, this, &InsertStepDialog::onCancel);
    // editingFinished comes both on Enter and on losing the focus; onShearRateLeft tells the two
    // apart.
    connect(m_shearRate, &QLineEdit::editingFinished, this, &InsertStepDialog::onShearRateLeft);
}

InsertStepInput InsertStepDialog::input() const
{
    InsertStepInput in;
    in.stepNo = m_stepNo->text();
    in.stepTime = m_stepTime->text();
    in.temp = m_temp->text();
    in.tempError = m_tempError->text();
    in.shearRate = m_shearRate->text();
    in.after = m_placement->currentIndex() == 1;
    return in;
}

// Only fields that InsertStep::check can name map to an editor. Field::None gives null, so no
// field is focused.
QLineEdit *InsertStepDialog::fieldOf(InsertStep::Field field) const
{
    switch (field) {
    case InsertStep::Field::StepTime:
        return m_stepTime;
    case InsertStep::Field::Temp:
        return m_temp;
    case InsertStep::Field::ShearRate:
        return m_shearRate;
    case InsertStep::Field::None:
        break;
    }
    return nullptr;
}

void InsertStepDialog::onOk()
{
    const InsertStepInput entered = input();
    const InsertStep::Problem problem = InsertStep::check(entered, m_unitSystem);
    if (!problem.ok()) {
        m_prompter->inform(this, problem.title, problem.message);
        // inform() only opens the box and returns, so the focus is set on the field behind the
        // showing message.
        if (QLineEdit *field = fieldOf(problem.field)) {
            field->setFocus();
            field->selectAll();
        }
        return;
    }
    // m_accepted is set only here, after a passing check, so acceptedInput() holds nothing unless
    // OK succeeded.
    m_accepted = entered;
    accept();
}

void InsertStepDialog::onCancel()
{
    m_accepted.reset();
    reject();
}

void InsertStepDialog::onShearRateLeft()
{
    // Enter or leaving for OK or Cancel: OK makes its own check, Cancel needs none.
    QWidget *next = QApplication::focusWidget();
    // The check is skipped in three cases: the field still has the focus (Enter was pressed), the
    // focus went to OK or Cancel, or the dialog is already hidden.
    if (m_shearRate->hasFocus() || next == m_ok || next == m_cancel || !isVisible())
        return;
    const InsertStep::Problem problem = InsertStep::checkShearRateOnLeave(m_shearRate->text());
    if (!problem.ok())
        m_prompter->inform(this, problem.title, problem.message);
}
