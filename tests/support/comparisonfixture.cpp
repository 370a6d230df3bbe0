/*
 * Builds saved tests for the comparison tests: their information, additives and samples in one
 * transaction per test, and a job requirement per test. storeThreeTests combines these into three
 * tests, one of them made from the ramp fixture. crosslinkedGel only builds sample rows, and a
 * caller stores them with storeTest.
 */
#include "comparisonfixture.h"
#include "rampfixture.h"
#include "store/jobrequirements.h"
#include "store/testadditivetable.h"
#include "store/testinfotable.h"
#include "store/testresulttable.h"
#include <cmath>

using namespace store;

namespace comparisonfixture {

TestResultRow sample(double seconds, double viscosity, double rate)
{
    TestResultRow s;
    s.resultTime = seconds;
    s.shearRate = rate;
    // Stress is viscosity · rate / 100, so the apparent viscosity, stress · 100 / rate, returns
    // the given value. For example, 300 at 170 1/s gives stress 510.
    s.shearStress = viscosity * rate / 100;
    return s;
}

qint64 storeTest(DatabaseConnection *connection, const TestSpec &test)
{
    qint64 id = 0;
    // The test row, its additives and its samples commit together or not at all. The key is set
    // inside the transaction, and 0 is returned if the transaction never ran the body.
    connection->runInTransaction([&] {
        TestInfoRow info;
        info.testName = test.name;
        info.fluidId = test.fluid;
        info.researcherName = test.researcher;
        info.testTime = test.time;
        info.bobRadius = test.bobRadius;
        id = TestInfoTable(connection).insert(info);
        TestAdditiveTable adds(connection);
        for (const QString &a : test.additives) {
            TestAdditiveRow additive;
            additive.testId = id;
            additive.additiveName = a;
            adds.insert(additive);
        }
        TestResultTable results(connection);
        // Each sample is copied so that the test's key can be set without changing the spec.
        for (TestResultRow s : test.samples) {
            s.testId = double(id);
            results.insert(s);
        }
    });
    return id;
}

void storeRequirement(DatabaseConnection *connection, qint64 testId, double minViscosity, double minutes,
                      std::optional<double> breakLevel)
{
    JobRequirementRow row;
    row.testId = testId;
    row.minViscosity = minViscosity;
    row.requiredMinutes = minutes;
    row.breakViscosity = breakLevel;
    JobRequirements(connection).save(row);
}

void storeThreeTests(DatabaseConnection *connection)
{
    std::vector<TestResultRow> base, breaker;
    // Minutes 0 to 60 give 61 samples per test. The breaker test drops from 300 to 80 from minute
    // 21 on.
    for (int m = 0; m <= 60; ++m) {
        base.push_back(sample(m * 60, 300));
        breaker.push_back(sample(m * 60, m <= 20 ? 300 : 80));
    }
    const qint64 baseId =
        storeTest(connection,
                  {kBase, "HPG 35 borate", "Ann Lee", QDateTime(QDate(2026, 3, 2), QTime(9, 0)), {"Borate XL"}, base});
    const qint64 breakerId = storeTest(connection,
                                       {kBreaker,
                                        "HPG 35 borate",
                                        "Bo Ray",
                                        QDateTime(QDate(2026, 3, 5), QTime(14, 0)),
                                        {"Borate XL", "Breaker AP"},
                                        breaker});
    storeTest(connection,
              {kRamps,
               "Linear gel",
               "Ann Lee",
               QDateTime(QDate(2026, 2, 20), QTime(8, 0)),
               {},
               rampfixture::samples(),
               rampfixture::kBobRadius});
    // The first two tests get the same requirement (200, 45 minutes, break level 100). The ramp
    // test gets none.
    storeRequirement(connection, baseId, 200, 45, 100);
    storeRequirement(connection, breakerId, 200, 45, 100);
}

std::vector<TestResultRow> crosslinkedGel(int minutes, double peak, double decayPerHour)
{
    std::vector<TestResultRow> rows;
    for (int m = 0; m <= minutes; ++m) {
        // The build factor rises linearly from 0.35 at minute 0 to 1.0 at minute 15. After that
        // the decay starts, for example exp(-0.5) ≈ 0.61 at minute 75 for decayPerHour 0.5.
        const double build = m < 15 ? 0.35 + 0.65 * m / 15.0 : 1.0;
        const double decay = m < 15 ? 1.0 : std::exp(-decayPerHour * (m - 15) / 60.0);
        // A little wobble, as a real bob shows.
        const double mu = peak * build * decay * (1 + 0.015 * std::sin(m * 1.7));
        TestResultRow s = sample(m * 60.0, mu);
        s.rampNo = m / 30 + 1;
        // The temperature climbs 8 degrees a minute from 80, so minute 14 is at 192, and it holds
        // at 200 from minute 15.
        s.sampleTemp = m < 15 ? 80 + 8 * m : 200;
        rows.push_back(s);
        // The minute sample at 29, 59 and so on closes each 30-minute block with five ramp points.
        if (m % 30 == 29) {
            int step = 0;
            for (double rate : {170.0, 100.0, 75.0, 50.0, 25.0}) {
                // A shear-thinning gel of the viscosity now: n' about 0.45.
                TestResultRow r = sample(m * 60.0 + 6 * ++step, mu * std::pow(rate / 100, -0.55), rate);
                r.rampNo = m / 30 + 1;
                r.rampStepNo = step;
                r.typeId = 1;
                r.sampleTemp = 200;
                rows.push_back(r);
            }
        }
    }
    return rows;
}

} // namespace comparisonfixture
