/*
 * Evaluates a stored test's shear ramps by loading its information row and its samples from the
 * database and handing both to the in-memory EvaluateRamps. The name lookup reports whether the
 * test was found. The id lookup returns an empty evaluation when no test has that id.
 */
#include "storedevaluation.h"
#include "store/testinfotable.h"
#include "store/testresulttable.h"

using namespace store;

namespace rheology {

namespace {
constexpr int kTestNameLength = 40; // longer names cannot be stored
}

StoredTestEvaluation EvaluateStoredTest(DatabaseConnection *connection, const QString &testName)
{
    StoredTestEvaluation stored;
    // An empty name, or one over 40 characters, returns with found false and never queries the
    // store.
    if (testName.isEmpty() || testName.size() > kTestNameLength)
        return stored;
    std::optional<TestInfoRow> info = TestInfoTable(connection).find(testName);
    if (!info)
        return stored;
    stored.found = true;
    stored.info = std::move(*info);
    // The samples are read by the found row's testId, not by the name.
    stored.evaluation = EvaluateRamps(stored.info, TestResultTable::readSamples(connection, stored.info.testId));
    return stored;
}

RampEvaluation EvaluateRamps(DatabaseConnection *connection, qint64 testId)
{
    const std::optional<TestInfoRow> info = TestInfoTable(connection).findById(testId);
    if (!info)
        return {};
    return EvaluateRamps(*info, TestResultTable::readSamples(connection, testId));
}

} // namespace rheology
