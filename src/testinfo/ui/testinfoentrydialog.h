#pragma once
#include "testinfo/rotorbobrules.h"
#include "qualify/requirement.h"
#include "testinfoform.h"
#include <QStringList>
#include <optional>

namespace store {
class DatabaseConnection;
}
class QGroupBox;
class QTableWidget;
namespace qualify {
class RequirementForm;
}

// The test information entered when a unit starts a test. The dialog checks
// the rotor/bob combination and the name and stores nothing: after a
// successful OK the opener reads acceptedTexts() and rotorBob() and stores
// the test with TestInfoStore::createTest.
class TestInfoEntryDialog : public TestInfoForm
{
    Q_OBJECT
public:
    explicit TestInfoEntryDialog(store::DatabaseConnection *connection, QWidget *parent = nullptr);

    // The combination of the last OK whose rotor/bob key was valid, also when
    // a later check refused that OK; nothing before such an OK.
    std::optional<testinfo::RotorBobRules::Combination> rotorBob() const { return m_rotorBob; }
    // The job requirement of the last successful OK when its box was
    // ticked; nothing without one.
    std::optional<qualify::Requirement> acceptedRequirement() const
    {
        return acceptedTexts() ? m_requirement : std::nullopt;
    }

protected:
    void okClicked() override;

private:
    void loadUsedNames();

    store::DatabaseConnection *m_connection;
    // Stored tests (name, time, researcher), newest first; kept hidden.
    QTableWidget *m_usedNamesGrid;
    std::optional<QStringList> m_usedNames; // nothing when they could not be read
    std::optional<testinfo::RotorBobRules::Combination> m_rotorBob;
    QGroupBox *m_requirementBox; // ticked: the test is run for a job requirement
    qualify::RequirementForm *m_requirementForm;
    std::optional<qualify::Requirement> m_requirement;
};
