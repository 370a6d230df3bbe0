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
    TestInfoTable test;
    test.connectTo(connection);
    test.setRow(info);
    test.insert();
    const qint64 id = qint64(test.testId());

    const int key = connection->beginTransaction();
    TestAdditiveTable additive;
    additive.connectTo(connection);
    for (const TestAdditiveRow &a : additives) {
        additive.setTestId(double(id));
        additive.setAdditiveName(a.additiveName);
        additive.setConcentration(a.concentration);
        additive.setUnit(a.unit);
        additive.setLotNo(a.lotNo);
        additive.insert();
    }
    TestResultTable result;
    result.connectTo(connection);
    for (TestResultRow s : samples) {
        s.testId = double(id);
        result.setRow(s);
        result.insert();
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
