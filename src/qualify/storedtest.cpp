#include "storedtest.h"
#include "store/jobrequirements.h"
#include "store/testinfotable.h"
#include "store/testresulttable.h"

namespace qualify {

namespace {

constexpr int kTestNameLength = 40;   // longer names cannot be stored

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
    if (name.isEmpty() || name.size() > kTestNameLength)
        return std::nullopt;
    TestInfoTable tests;
    tests.connectTo(connection);
    tests.setTestName(name);
    tests.readDetail();
    if (tests.isEmpty())
        return std::nullopt;
    StoredTest test;
    test.testId = tests.row().testId;
    test.name = tests.row().testName;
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
    return qualifySamples(requirement, TestResultTable::readSamples(connection, double(testId)));
}

} // namespace qualify
