#pragma once
#include "records.h"
#include <QString>
#include <deque>

namespace store {

struct DatabaseConfig;

// Samples the database would not take before the program had to go are
// written here instead: a CSV file with the TEST_RESULT columns beside the
// database (the station folder for a server database), one file per test
// and exit, never overwritten.
namespace recovery {

struct Outcome
{
    QString path;  // the file written; empty when nothing was written
    int count = 0; // samples in it
    QString error; // why the file could not be written
    bool ok() const { return error.isEmpty(); }
};

// The folder the recovery files of this database go to.
QString folderFor(const DatabaseConfig &config);

// Writes rows (in order) to a new file named after the test and the time.
// Nothing is written for no rows.
Outcome writeUnsavedSamples(const QString &folder, const QString &testName, const std::deque<TestResultRow> &rows);

} // namespace recovery

} // namespace store
