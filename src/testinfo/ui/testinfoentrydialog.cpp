/*
 * Runs the entry form for a new test. At construction it fills in the entry defaults and reads the
 * names of the stored tests. At OK it checks the texts against those names and the rotor/bob
 * rules, then reads the optional job requirement before accepting. Nothing is stored here.
 */
#include "testinfoentrydialog.h"
#include "qualify/ui/requirementform.h"
#include "testinfo/testinfostore.h"
#include <QGroupBox>
#include <QVBoxLayout>
#include <QLocale>
#include <QTableWidget>
#include <exception>

using namespace store;
using namespace testinfo;

TestInfoEntryDialog::TestInfoEntryDialog(DatabaseConnection *connection, QWidget *parent)
    : TestInfoForm(QStringLiteral("&OK"), QStringLiteral("&Cancel"), parent),
      m_connection(connection)
{
    setObjectName(QStringLiteral("TestInfoEntryDialog"));
    setWindowTitle(QStringLiteral("Input Test Information"));
    // Filled by loadUsedNames alongside m_usedNames but never shown.
    m_usedNamesGrid = new QTableWidget(0, 3, this);
    m_usedNamesGrid->setObjectName(QStringLiteral("MSFlexGrid2"));
    m_usedNamesGrid->hide();
    m_requirementBox = new QGroupBox(tr("Job requirement"), this);
    m_requirementBox->setObjectName(QStringLiteral("grpRequirement"));
    m_requirementBox->setCheckable(true);
    m_requirementBox->setChecked(false);
    m_requirementForm = new qualify::RequirementForm(m_requirementBox);
    (new QVBoxLayout(m_requirementBox))->addWidget(m_requirementForm);
    // Folded away until the operator asks for it: most tests have no job.
    m_requirementForm->hide();
    // Ticking the box shows the requirement form, and unticking it folds the form away again.
    connect(m_requirementBox, &QGroupBox::toggled, m_requirementForm, &QWidget::setVisible);
    // Above the buttons, the last row of the form.
    if (auto *column = qobject_cast<QVBoxLayout *>(layout()))
        column->insertWidget(column->count() - 1, m_requirementBox);
    setFieldTexts(TestInfoEntry::entryDefaults());
    loadUsedNames();
}

void TestInfoEntryDialog::loadUsedNames()
{
    QVector<SavedTestListing> list;
    try {
        // Uses a temporary store on the same connection; any std::exception from the read counts
        // as a failed read.
        list = TestInfoStore(m_connection).list();
    } catch (const std::exception &) {
        // Read again at OK; until then no name can be checked.
        m_usedNames.reset();
        return;
    }
    QStringList names;
    m_usedNamesGrid->setRowCount(int(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        const SavedTestListing &t = list.at(i);
        names.append(t.name);
        m_usedNamesGrid->setItem(i, 0, new QTableWidgetItem(t.name));
        m_usedNamesGrid->setItem(i, 1, new QTableWidgetItem(QLocale().toString(t.time, QLocale::ShortFormat)));
        m_usedNamesGrid->setItem(i, 2, new QTableWidgetItem(t.researcher));
    }
    if (!list.isEmpty())
        m_usedNamesGrid->setCurrentCell(0, 0);
    // Set only after every row has been read, so a failed read never leaves a partial name list.
    m_usedNames = names;
}

void TestInfoEntryDialog::okClicked()
{
    try {
        // A read that failed at construction is tried again here. If it fails again, m_usedNames
        // stays empty and checkEntry has no names to check against.
        if (!m_usedNames)
            loadUsedNames();
        const TestInfoEntry::EntryCheck check = TestInfoEntry::checkEntry(texts(), m_usedNames);
        // Kept even when the check below refuses this OK, as rotorBob() promises.
        if (check.rotorBob)
            m_rotorBob = check.rotorBob;
        if (!check.accepted()) {
            showMessage(check.message());
            return;
        }
        std::optional<qualify::Requirement> requirement;
        if (m_requirementBox->isChecked()) {
            const qualify::ParsedRequirement parsed = m_requirementForm->read();
            if (!parsed.requirement) {
                showMessage(parsed.problem);
                return;
            }
            requirement = parsed.requirement;
        }
        // Assigned only after every check has passed. An unticked box assigns nothing, which
        // replaces any requirement from an earlier OK.
        m_requirement = requirement;
        acceptEntry();
    } catch (...) {
        showMessage(TestInfoEntry::message(TestInfoEntry::Refusal::InputError));
    }
}
