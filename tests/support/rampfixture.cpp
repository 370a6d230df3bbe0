/*
 * Builds the ramp fixture's samples and stores them under one test with the fixed bob radius.
 * samples() supplies the rows, and store() writes them one insert at a time.
 */
#include "rampfixture.h"
#include "store/testinfotable.h"
#include "store/testresulttable.h"

using namespace store;

namespace rampfixture {

std::vector<TestResultRow> samples()
{
    std::vector<TestResultRow> rows;
    double t = 0;
    auto add = [&](double ramp, double rate, double stress, double type) {
        TestResultRow s;
        s.rampNo = ramp;
        // Each call moves time 30 s forward before use, so the first sample is at 30 s.
        s.resultTime = t += 30;
        s.sampleTemp = 212;
        s.shearRate = rate;
        s.shearStress = stress;
        s.typeId = type;
        s.pH = 8.04;
        rows.push_back(s);
    };
    add(1, 100, 30, 0);
    for (double rate : {20.0, 60.0, 180.0})
        add(1, rate, 4.788 * std::pow(rate, 0.6), 1);
    add(2, 100, 10, 0);
    add(2, 20, 10, 1);
    add(2, 40, 12, 1);
    add(3, 100, 10, 0);
    for (double rate : {2.0, 3.0, 4.0})
        add(3, rate, std::pow(rate, 6), 1);
    return rows;
}

qint64 store(DatabaseConnection *connection, const QString &name)
{
    TestInfoRow info;
    info.testName = name;
    info.bobRadius = kBobRadius;
    const qint64 id = TestInfoTable(connection).insert(info);
    TestResultTable results(connection);
    // Each sample is copied and gets the new test's key. The inserts are not wrapped in a
    // transaction here.
    for (TestResultRow s : samples()) {
        s.testId = double(id);
        results.insert(s);
    }
    return id;
}

} // namespace rampfixture
