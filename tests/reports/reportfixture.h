/*
 * Stores a whole test for the report tests: the information row goes in first to get its id, and
 * then the additives and samples are written under that id inside one transaction. makeSample
 * builds a result row from the fields the report tests vary.
 */
#pragma once
// Samples and whole stored tests (information, additives, samples) for the
// report tests.
#include "store/databaseconnection.h"
#include "store/testadditivetable.h"
#include "store/testinfotable.h"
#include "store/testresulttable.h"
#include <QVector>
#include <vector>

inline qint64 storeTest(store::DatabaseConnection *connection, const store::TestInfoRow &info,
                        const QVector<store::TestAdditiveRow> &additives,
                        const std::vector<store::TestResultRow> &samples)
{
    // The new id from this insert, made outside the transaction, is stamped on every additive and
    // sample below.
    const qint64 id = store::TestInfoTable(connection).insert(info);

    const int key = connection->beginTransaction();
    store::TestAdditiveTable additive(connection);
    // Rows are taken by value, so the caller's vectors keep their own test ids; the result rows
    // store the id as a double.
    for (store::TestAdditiveRow a : additives) {
        a.testId = id;
        additive.insert(a);
    }
    store::TestResultTable result(connection);
    for (store::TestResultRow s : samples) {
        s.testId = double(id);
        result.insert(s);
    }
    connection->commitTransaction(key);
    return id;
}

inline store::TestResultRow makeSample(double ramp, double step, double seconds, double temp, double rate,
                                       double stress, double type, double pH)
{
    store::TestResultRow s;
    s.rampNo = ramp;
    s.rampStepNo = step;
    s.resultTime = seconds;
    s.sampleTemp = temp;
    s.shearRate = rate;
    s.shearStress = stress;
    s.typeId = type;
    s.pH = pH;
    return s;
}
