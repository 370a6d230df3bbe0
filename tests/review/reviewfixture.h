#pragma once
// Stored tests for the review tests: a few steps of ordinary samples, each
// followed by a shear ramp of power-law samples.
#include "store/databaseconnection.h"
#include "store/runrecords.h"
#include "store/testadditivetable.h"
#include "store/testinfotable.h"
#include "store/testresulttable.h"
#include <QSqlQuery>
#include <QVector>
#include <cmath>
#include <vector>

namespace reviewfixture {

struct RunShape
{
    int steps = 3;
    int ordinaryPerStep = 5;
    int rampPoints = 6;      // 0: no ramps
    double baseStress = 40;  // dyn/cm² of the ordinary samples
    double timeStep = 30;    // s between samples
    double rampThinning = 0; // fraction K falls by from one ramp to the next
};

// Samples in time order. Step k carries RAMP_NO k; its ramp runs the shear
// rates 300, 250, ... with stress = K · rate^n (K = 4.788 dyn·s^n/cm², n = 0.6;
// with rampThinning, ramp k has K · (1 - rampThinning · (k - 1))).
inline std::vector<store::TestResultRow> makeRun(const RunShape &shape = {})
{
    std::vector<store::TestResultRow> rows;
    double t = 0;
    for (int step = 1; step <= shape.steps; ++step) {
        for (int i = 0; i < shape.ordinaryPerStep; ++i) {
            store::TestResultRow r;
            r.rampNo = step;
            r.resultTime = t += shape.timeStep;
            r.sampleTemp = 60 + 20 * step + i;
            r.shearRate = 100;
            r.shearStress = shape.baseStress + step + 0.5 * i;
            r.pH = 7 + 0.1 * i;
            rows.push_back(r);
        }
        for (int j = 0; j < shape.rampPoints; ++j) {
            store::TestResultRow r;
            r.rampNo = step;
            r.rampStepNo = j + 1;
            r.typeId = 1;
            r.resultTime = t += shape.timeStep;
            r.sampleTemp = 60 + 20 * step;
            r.shearRate = 300 - 50 * j;
            r.shearStress = 4.788 * (1 - shape.rampThinning * (step - 1)) * std::pow(r.shearRate, 0.6);
            r.pH = 6.5;
            rows.push_back(r);
        }
    }
    return rows;
}

inline qint64 storeTest(store::DatabaseConnection *connection, const QString &name,
                        const std::vector<store::TestResultRow> &samples,
                        const QVector<store::TestAdditiveRow> &additives = {}, double bobRadius = 1.7245)
{
    store::TestInfoRow info;
    info.testName = name;
    info.testTime = QDateTime::currentDateTime();
    info.fluidId = QStringLiteral("Fluid of ") + name;
    info.bobRadius = bobRadius;
    const qint64 id = store::TestInfoTable(connection).insert(info);

    const int key = connection->beginTransaction();
    store::TestResultTable results(connection);
    for (store::TestResultRow r : samples) {
        r.testId = double(id);
        results.insert(r);
    }
    store::TestAdditiveTable add(connection);
    for (store::TestAdditiveRow a : additives) {
        a.testId = id;
        add.insert(a);
    }
    connection->commitTransaction(key);
    return id;
}

// Records the test as run from 2026-03-02 08:00:00, cut off after `from` s
// of test time and resumed at `to` s: one gap.
inline void recordGap(store::DatabaseConnection *connection, qint64 testId, double from, double to)
{
    store::RunRecords records(connection);
    const QDateTime start(QDate(2026, 3, 2), QTime(8, 0, 0));
    store::RunRecordRow first;
    first.testId = testId;
    first.unit = 1;
    first.sequenceName = QStringLiteral("Seq");
    first.startTime = start;
    records.begin(first);
    records.end(first.runId, start.addSecs(qint64(from)), QStringLiteral("interrupted"));
    store::RunRecordRow resumed = first;
    resumed.startTime = start.addSecs(qint64(to) - 10);
    resumed.gapFrom = from;
    resumed.gapTo = to;
    records.begin(resumed);
    records.end(resumed.runId, start.addSecs(7200), QStringLiteral("completed"));
}

inline store::TestAdditiveRow additive(const QString &name, double concentration, const QString &unit,
                                       const QString &lot)
{
    store::TestAdditiveRow a;
    a.additiveName = name;
    a.concentration = concentration;
    a.unit = unit;
    a.lotNo = lot;
    return a;
}

inline int countRamp(const std::vector<store::TestResultRow> &rows)
{
    int n = 0;
    for (const store::TestResultRow &r : rows)
        n += r.typeId != 0;
    return n;
}

} // namespace reviewfixture
