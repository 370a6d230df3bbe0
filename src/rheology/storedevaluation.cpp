#include "storedevaluation.h"
#include "store/testinfotable.h"
#include "store/testresulttable.h"

namespace rheology {

namespace {
constexpr int kTestNameLength = 40;   // longer names cannot be stored
}

StoredTestEvaluation EvaluateStoredTest(DatabaseConnection *connection, const QString &testName)
{
    StoredTestEvaluation stored;
    if (testName.isEmpty() || testName.size() > kTestNameLength)
        return stored;
    TestInfoTable tests;
    tests.connectTo(connection);
    tests.setTestName(testName);
    tests.readDetail();
    if (tests.isEmpty())
        return stored;
    stored.found = true;
    stored.info = tests.row();
    stored.evaluation = EvaluateRamps(stored.info, TestResultTable::readSamples(connection, stored.info.testId));
    return stored;
}

RampEvaluation EvaluateRamps(DatabaseConnection *connection, qint64 testId)
{
    TestInfoTable tests;
    tests.connectTo(connection);
    tests.readDetailById(testId);
    if (tests.isEmpty())
        return {};
    return EvaluateRamps(tests.row(), TestResultTable::readSamples(connection, testId));
}

} // namespace rheology
