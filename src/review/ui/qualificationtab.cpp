/*
 * Shows one opened test judged against the requirement stored with it, and lets that requirement
 * be edited and saved. showTest reads the stored requirement and fills the form, judge() computes
 * the qualification from the test's samples in memory, and draw() rebuilds the chart and the
 * verdict labels from m_test, m_requirement and m_qualification. saveRequirement reads the form,
 * asks the audit layer whether the test may still be changed, stores the requirement and judges
 * again. The tab keeps a pointer to the OpenedTest it was given, not a copy, so that object must
 * outlive the tab's use of it or be followed by clear().
 */
#include "qualificationtab.h"
#include "audit/testapproval.h"
#include "qualify/qualificationtable.h"
#include "qualify/storedtest.h"
#include "qualify/ui/viscositychart.h"
#include "qualify/ui/requirementform.h"
#include "qualify/viscositycurve.h"
#include "review/openedtest.h"
#include "store/storeerror.h"
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace store;

namespace review {

QualificationTab::QualificationTab(QWidget *parent)
    : QWidget(parent),
      m_chart(new QChartView(this)),
      m_verdict(new QLabel(this)),
      m_figures(new QLabel(this)),
      m_message(new QLabel(this)),
      m_form(new qualify::RequirementForm(this)),
      m_save(new QPushButton(tr("Save Requirement"), this))
{
    setObjectName(QStringLiteral("qualificationTab"));
    m_chart->setObjectName(QStringLiteral("qualificationChart"));
    m_chart->setRenderHint(QPainter::Antialiasing);
    m_verdict->setObjectName(QStringLiteral("lblVerdict"));
    QFont bold = m_verdict->font();
    bold.setBold(true);
    m_verdict->setFont(bold);
    m_figures->setObjectName(QStringLiteral("lblQualificationFigures"));
    m_figures->setWordWrap(true);
    m_message->setObjectName(QStringLiteral("lblRequirementMessage"));
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: #b00020"));
    m_save->setObjectName(QStringLiteral("cmdSaveRequirement"));
    m_save->setAutoDefault(false);
    connect(m_save, &QPushButton::clicked, this, &QualificationTab::saveRequirement);

    auto *side = new QVBoxLayout;
    side->addWidget(m_verdict);
    side->addWidget(m_figures);
    side->addWidget(m_form);
    side->addWidget(m_save);
    side->addWidget(m_message);
    side->addStretch(1);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_chart, 1);
    layout->addLayout(side);
    // Draws the empty state at once: "No test open" and a chart titled at the default
    // requirement's rate.
    clear();
}

void QualificationTab::clear()
{
    m_connection = nullptr;
    m_test = nullptr;
    m_requirement.reset();
    m_qualification.reset();
    // The form falls back to a default-constructed requirement, the same one draw() uses for its
    // rate when nothing is stored.
    m_form->setRequirement(qualify::Requirement{});
    m_message->clear();
    draw();
}

void QualificationTab::showTest(DatabaseConnection *connection, const OpenedTest &test)
{
    // A test that is not open leaves the tab exactly as clear() does, dropping the previous test's
    // pointer and connection.
    if (!test.isOpen()) {
        clear();
        return;
    }
    m_connection = connection;
    m_test = &test;
    m_message->clear();
    // Reset before the read, so a failed read cannot leave the previous test's requirement in
    // place; the form then shows defaults and judge() gives no verdict.
    m_requirement.reset();
    try {
        m_requirement = qualify::storedRequirement(connection, test.testId());
    } catch (const StoreError &e) {
        // A read failure is only reported; the tab still shows the test's curve, at the default
        // rate.
        showMessage(tr("The requirement of this test could not be read: %1").arg(e.text()));
    }
    m_form->setRequirement(m_requirement.value_or(qualify::Requirement{}));
    judge();
}

bool QualificationTab::saveRequirement()
{
    // Both the pointer and isOpen() are checked: the tab may hold no test, or one that is no
    // longer open.
    if (!m_test || !m_test->isOpen()) {
        showMessage(tr("Open a saved test first."));
        return false;
    }
    const qualify::ParsedRequirement parsed = m_form->read();
    // A form that does not parse leaves both m_requirement and the stored requirement untouched;
    // the parser's own problem text is shown.
    if (!parsed.requirement) {
        showMessage(parsed.problem);
        return false;
    }
    try {
        // The requirement is part of what an approval vouches for.
        if (const QString refusal = audit::changeRefusal(*m_connection, m_test->name(), audit::TestChange::Edit);
            !refusal.isEmpty()) {
            showMessage(refusal);
            return false;
        }
        qualify::saveRequirement(m_connection, m_test->testId(), *parsed.requirement);
    } catch (const StoreError &e) {
        showMessage(tr("The requirement was not saved: %1").arg(e.text()));
        return false;
    }
    // The parsed requirement is adopted only after the store succeeded, so the shown requirement
    // is one that was stored.
    m_message->clear();
    m_requirement = parsed.requirement;
    judge();
    emit requirementSaved();
    return true;
}

void QualificationTab::judge()
{
    // Reset first, so a missing requirement or test leaves no verdict from an earlier judgement;
    // draw() runs in every case.
    m_qualification.reset();
    if (m_requirement && m_test)
        m_qualification = qualify::qualifySamples(*m_requirement, m_test->samples);
    draw();
}

void QualificationTab::draw()
{
    const qualify::Requirement shown = m_requirement.value_or(qualify::Requirement{});
    qualify::ViscosityChart chart;
    if (m_test)
        chart.addCurve(m_test->name(), qualify::viscosityCurve(m_test->samples, shown.rate));
    if (m_requirement && m_qualification)
        chart.markRequirement(*m_requirement, *m_qualification);
    chart.setTitle(tr("Viscosity at %1 1/s").arg(qualify::rateText(shown.rate)));
    // QChartView::setChart releases its previous chart without deleting it, so the old chart is
    // taken first and deleted once the new one is in place.
    QChart *old = m_chart->chart();
    m_chart->setChart(chart.take());
    delete old;

    if (!m_test) {
        m_verdict->setText(tr("No test open"));
        m_figures->clear();
    } else if (!m_qualification) {
        m_verdict->setText(tr("No requirement stored with this test"));
        m_figures->setText(tr("Enter the job's requirement and save it to judge the test."));
    } else {
        const QStringList f = qualify::fields(m_test->name(), *m_requirement, *m_qualification);
        const QStringList h = qualify::tableHeader();
        m_verdict->setText(QStringLiteral("%1: %2").arg(qualify::verdictText(*m_qualification),
                                                        qualify::progressText(*m_requirement, *m_qualification)));
        QStringList lines;
        // Relies on fields() and tableHeader() matching index by index; fields 4 up to the last
        // but one are listed, so with 10 fields lines come from indices 4 to 8, and an empty field
        // reads "none".
        for (int i = 4; i < f.size() - 1; ++i)
            lines << QStringLiteral("%1: %2").arg(h.at(i), f.at(i).isEmpty() ? tr("none") : f.at(i));
        m_figures->setText(lines.join(QLatin1Char('\n')));
    }
}

void QualificationTab::showMessage(const QString &text)
{
    m_message->setText(text);
}

} // namespace review
