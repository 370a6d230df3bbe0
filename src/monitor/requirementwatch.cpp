/*
 * Keeps one running qualification per followed test, keyed by test id and fed a little at a time
 * from the store. update() forgets tests that are no longer running and then, for each running
 * one, loads its requirement once and reads only samples keyed past the last one it saw.
 * belowRequirement() only reads the passes' state and never touches the database.
 */
#include "requirementwatch.h"
#include "qualify/qualificationtable.h"
#include "qualify/storedtest.h"
#include "store/testresulttable.h"

using namespace store;

namespace monitor {

void RequirementWatch::update(DatabaseConnection *connection, const QSet<qint64> &runningTests)
{
    // Erasing comes first, so a test that stops running and later shows up again starts a fresh
    // pass from key 0.
    for (auto it = m_tests.begin(); it != m_tests.end();)
        it = runningTests.contains(it.key()) ? std::next(it) : m_tests.erase(it);
    for (qint64 testId : runningTests)
        follow(connection, testId);
}

void RequirementWatch::follow(DatabaseConnection *connection, qint64 testId)
{
    std::shared_ptr<Followed> followed = m_tests.value(testId);
    if (!followed) {
        const std::optional<qualify::Requirement> requirement = qualify::storedRequirement(connection, testId);
        if (!requirement)
            return;
        followed = std::make_shared<Followed>();
        followed->requirement = *requirement;
        followed->pass = std::make_unique<qualify::QualificationPass>(*requirement);
        m_tests.insert(testId, followed);
    }
    // Keys only grow, and the unit judges samples in the order it stores them.
    const std::vector<TestResultRow> samples =
        TestResultTable::readSamplesAfterKey(connection, testId, followed->lastKey);
    // lastKey moves one sample at a time, so each sample added is never fed to the pass twice.
    for (const TestResultRow &sample : samples) {
        followed->pass->add(sample);
        followed->lastKey = qint64(sample.testResultId);
    }
}

QHash<qint64, QString> RequirementWatch::belowRequirement() const
{
    QHash<qint64, QString> below;
    for (auto it = m_tests.cbegin(); it != m_tests.cend(); ++it)
        if (it.value()->pass->belowRequirement())
            below.insert(it.key(), qualify::progressText(it.value()->requirement, it.value()->pass->result(), true));
    return below;
}

} // namespace monitor
