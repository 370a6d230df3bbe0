#pragma once
#include "rheology/rampanalysis.h"
#include "store/records.h"
#include "store/runrecords.h"
#include "store/testresulttable.h"
#include <QString>
#include <QVector>
#include <vector>

namespace store {
class DatabaseConnection;
}
namespace review {

// Everything the review keeps of the open test: its information row, its
// additives, every sample in stored order (the charts, results and reports
// all work from these) and the evaluation of its ramps.
struct OpenedTest
{
    store::TestInfoRow info;
    QVector<store::TestAdditiveRow> additives;
    std::vector<store::TestResultRow> samples;
    rheology::RampEvaluation evaluation;
    // Where the test was interrupted and later resumed, in time order.
    QList<store::RunGap> gaps;

    bool isOpen() const { return !info.testName.isEmpty(); }
    QString name() const { return info.testName; }
    qint64 testId() const { return info.testId; }
};

// Reads the test stored under exactly this name (the whole text must match)
// with its interruptions, and evaluates its ramps. False, with `test`
// untouched, when no such test is stored. Database failures throw
// StoreError, and so does a read that progress stops (Cancelled), with
// `test` untouched.
bool loadOpenedTest(store::DatabaseConnection *connection, const QString &name, OpenedTest &test,
                    const store::ReadProgress &progress = {});

// Information row of a stored test; false when no test has this name.
bool findTest(store::DatabaseConnection *connection, const QString &name, store::TestInfoRow &info);

} // namespace review
