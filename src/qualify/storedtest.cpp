/*
 * Connects qualification to the store. It looks up a test by name, copies job requirement rows to
 * and from Requirement field by field, and streams a test's samples through a QualificationPass.
 * findStoredTest fills in the requirement through storedRequirement, so a found test carries its
 * stored requirement or none.
 */
#include "storedtest.h"
#include "store/jobrequirements.h"
#include "store/testinfotable.h"
#include "store/testresulttable.h"

using namespace store;

namespace qualify {

namespace {

constexpr int kTestNameLength = 40; // longer names cannot be stored

Requirement fromRow(const JobRequirementRow &row)
{
    Requirement r;
    r.rate = row.shearRate;
    r.minViscosity = row.minViscosity;
    r.requiredMinutes = row.requiredMinutes;
    r.breakViscosity = row.breakViscosity;
    r.persistMinutes = row.persistMinutes;
    return r;
}

} // namespace

std::optional<StoredTest> findStoredTest(DatabaseConnection *connection, const QString &name)
{
    // Empty names and names over kTestNameLength characters give none without a query.
    if (name.isEmpty() || name.size() > kTestNameLength)
        return std::nullopt;
    const std::optional<TestInfoRow> info = TestInfoTable(connection).find(name);
    if (!info)
        return std::nullopt;
    StoredTest test;
    test.testId = info->testId;
    test.name = info->testName;
    test.requirement = storedRequirement(connection, test.testId);
    return test;
}

std::optional<Requirement> storedRequirement(DatabaseConnection *connection, qint64 testId)
{
    const std::optional<JobRequirementRow> row = JobRequirements(connection).read(testId);
    if (!row)
        return std::nullopt;
    return fromRow(*row);
}

void saveRequirement(DatabaseConnection *connection, qint64 testId, const Requirement &requirement)
{
    JobRequirementRow row;
    row.testId = testId;
    row.shearRate = requirement.rate;
    row.minViscosity = requirement.minViscosity;
    row.requiredMinutes = requirement.requiredMinutes;
    row.breakViscosity = requirement.breakViscosity;
    row.persistMinutes = requirement.persistMinutes;
    JobRequirements(connection).save(row);
}

Qualification qualifyStoredTest(DatabaseConnection *connection, qint64 testId, const Requirement &requirement)
{
    // One pass in time order; no sample is kept, so a long test costs no memory.
    QualificationPass pass(requirement);
    // Rows are read one at a time into the reused row and added in time order. result() is read
    // only once the stream is exhausted.
    TestResultStream samples(connection, testId, TestResultStream::Order::ByTime);
    TestResultRow row;
    while (samples.next(row))
        pass.add(row);
    return pass.result();
}

} // namespace qualify
