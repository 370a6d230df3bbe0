#pragma once
// Samples and whole stored tests (information, additives, samples) for the
// report tests.
#include "store/databaseconnection.h"
#include "store/testadditivetable.h"
#include "store/testinfotable.h"
#include "store/testresulttable.h"
#include <QVector>
#include <vector>

inline qint64 storeTest(DatabaseConnection *connection, const TestInfoRow &info, const QVector<TestAdditiveRow> &additives,
                        const std::vector<TestResultRow> &samples)
{
    const qint64 id = TestInfoTable(connection).insert(info);

    const int key = connection->beginTransaction();
    TestAdditiveTable additive(connection);
    for (TestAdditiveRow a : additives) {
        a.testId = id;
        additive.insert(a);
    }
    TestResultTable result(connection);
    for (TestResultRow s : samples) {
        s.testId = double(id);
        result.insert(s);
    }
    connection->commitTransaction(key);
    return id;
}

inline TestResultRow makeSample(double ramp, double step, double seconds, double temp, double rate, double stress,
                                double type, double pH)
{
    TestResultRow s;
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
