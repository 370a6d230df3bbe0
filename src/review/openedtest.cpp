/*
 * Loads a saved test by name: its information row, additives, samples, interruptions and ramp
 * evaluation are all gathered in a local OpenedTest, which is moved into the caller's test only
 * after every read has succeeded.
 */
#include "openedtest.h"
#include "store/runrecords.h"
#include "store/testadditivetable.h"
#include "store/testinfotable.h"
#include "store/testresulttable.h"

using namespace store;

namespace review {

namespace {
constexpr int kTestNameLength = 40; // longer names cannot be stored
}

bool findTest(DatabaseConnection *connection, const QString &name, TestInfoRow &info)
{
    // An empty name, or one longer than the stored limit, can match no test, so the table is not
    // queried.
    if (name.isEmpty() || name.size() > kTestNameLength)
        return false;
    std::optional<TestInfoRow> found = TestInfoTable(connection).find(name);
    if (!found)
        return false;
    info = std::move(*found);
    return true;
}

bool loadOpenedTest(DatabaseConnection *connection, const QString &name, OpenedTest &test, const ReadProgress &progress)
{
    // Building into a local means a throwing read leaves the caller's test as it was.
    OpenedTest loaded;
    if (!findTest(connection, name, loaded.info))
        return false;

    loaded.additives = TestAdditiveTable(connection).additivesOf(loaded.info.testId);

    loaded.samples = TestResultTable::readSamples(connection, loaded.info.testId, progress);
    loaded.gaps = RunRecords(connection).gaps(loaded.info.testId);
    // The evaluation uses the samples just read, so it must come after them.
    loaded.evaluation = rheology::EvaluateRamps(loaded.info, loaded.samples);
    test = std::move(loaded);
    return true;
}

} // namespace review
