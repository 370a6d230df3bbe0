/*
 * Builds the requirement form: five line edits laid out under the translated labels that
 * fieldNames() also hands to the parser, so a parse message names a field as the operator sees it.
 * setRequirement() fills the edits from requirementTexts(), and read() hands their texts back to
 * parseRequirementTexts().
 */
#include "requirementform.h"
#include <QFormLayout>
#include <QLineEdit>

namespace qualify {

namespace {
// Each edit gets a parent, an object name to be looked up by, and a limit of 20 characters.
QLineEdit *field(const char *name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(20);
    return edit;
}
} // namespace

RequirementForm::RequirementForm(QWidget *parent)
    : QWidget(parent),
      m_rate(field("txtRequireRate", this)),
      m_minViscosity(field("txtRequireMinVisc", this)),
      m_requiredMinutes(field("txtRequireMinutes", this)),
      m_breakViscosity(field("txtRequireBreak", this)),
      m_persistMinutes(field("txtRequirePersist", this))
{
    setObjectName(QStringLiteral("requirementForm"));
    m_breakViscosity->setPlaceholderText(tr("none"));
    const Requirement::FieldNames names = fieldNames();
    auto *form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    // Rows are shown with the minimum first, although the texts and labels go to parsing with the
    // rate first.
    form->addRow(names.minViscosity, m_minViscosity);
    form->addRow(names.rate, m_rate);
    form->addRow(names.requiredMinutes, m_requiredMinutes);
    form->addRow(names.breakViscosity, m_breakViscosity);
    form->addRow(names.persistMinutes, m_persistMinutes);
    // Starting from a default Requirement shows its texts, with the minimum field left empty
    // unless the default minimum is above 0.
    setRequirement(Requirement{});
}

Requirement::FieldNames RequirementForm::fieldNames()
{
    return {tr("Shear rate (1/s)"), tr("Minimum viscosity (cP)"), tr("Required time (min)"), tr("Break below (cP)"),
            tr("Persistence (min)")};
}

void RequirementForm::setRequirement(const Requirement &requirement)
{
    const RequirementTexts texts = requirementTexts(requirement);
    m_rate->setText(texts.rate);
    // A minimum of 0 is no requirement yet: the field stays for the operator.
    m_minViscosity->setText(requirement.minViscosity > 0 ? texts.minViscosity : QString());
    m_requiredMinutes->setText(texts.requiredMinutes);
    m_breakViscosity->setText(texts.breakViscosity);
    m_persistMinutes->setText(texts.persistMinutes);
}

ParsedRequirement RequirementForm::read() const
{
    // The texts are passed in the order of the labels in fieldNames(), so each message pairs with
    // the right label.
    return parseRequirementTexts({m_rate->text(), m_minViscosity->text(), m_requiredMinutes->text(),
                                  m_breakViscosity->text(), m_persistMinutes->text()},
                                 fieldNames());
}

} // namespace qualify
