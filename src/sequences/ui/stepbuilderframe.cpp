/*
 * Builds the Auto Step Builder form: six numeric fields with OK and Cancel buttons. OK passes the
 * field texts to StepBuilder::build. If that yields no steps, the prompter shows the range message
 * and the frame stays open with its texts. Otherwise the frame hides and emits built with the
 * steps. Cancel only hides the frame and leaves the texts as they are, so they show again the next
 * time it opens.
 */
#include "stepbuilderframe.h"
#include "gridediting.h"
#include "prompter.h"
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

using namespace sequences;

StepBuilderFrame::StepBuilderFrame(Prompter *prompter, QWidget *parent)
    : QGroupBox(QStringLiteral("Auto Step Builder"), parent),
      m_prompter(prompter)
{
    setObjectName(QStringLiteral("frameRamp"));
    // Each field gets its object name and the validator that numberValidator makes for it, so all
    // six accept only what that validator allows.
    auto field = [this](const char *name) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setValidator(numberValidator(edit));
        return edit;
    };
    m_totalSteps = field("txtTotalSteps");
    m_stepTime = field("txtStepTime");
    m_temp = field("txtTemp");
    m_tempError = field("txtTempError");
    m_shearRate = field("txtShearRate");
    m_recordRate = field("txtRecordRate");

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Total Steps:"), m_totalSteps);
    form->addRow(QStringLiteral("Step Time (min):"), m_stepTime);
    form->addRow(QStringLiteral("Temperature (°F):"), m_temp);
    form->addRow(QStringLiteral("Temperature Error (°F):"), m_tempError);
    form->addRow(QStringLiteral("Shear Rate (1/S):"), m_shearRate);
    form->addRow(QStringLiteral("Data Recording Rate (Sec):"), m_recordRate);

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdBuilderOK"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdBuilderCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &StepBuilderFrame::onOk);
    connect(cancel, &QPushButton::clicked, this, &QWidget::hide);
}

StepBuilderInput StepBuilderFrame::input() const
{
    // The six texts are given in the order StepBuilderInput takes them: steps, step time,
    // temperature, temperature error, shear rate, recording rate.
    return {m_totalSteps->text(), m_stepTime->text(),  m_temp->text(),
            m_tempError->text(),  m_shearRate->text(), m_recordRate->text()};
}

void StepBuilderFrame::onOk()
{
    const std::optional<QVector<SequenceStep>> steps = StepBuilder::build(input());
    // An empty result means the input failed StepBuilder's checks; nothing is emitted and the user
    // can correct the fields in place.
    if (!steps) {
        m_prompter->inform(this, StepBuilder::rangeTitle(), StepBuilder::rangeMessage());
        return;
    }
    hide();
    emit built(*steps);
}
