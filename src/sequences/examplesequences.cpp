/*
 * Holds the built-in example test sequences and writes any sequence definition into the three
 * sequence tables. The info row is inserted first, and its new id ties the numbered step rows and
 * ramp-rate rows to it, all inside one transaction. Seeding skips names already stored, so running
 * it again adds only the examples still missing.
 */
#include "examplesequences.h"
#include "store/databaseconnection.h"
#include "store/sequenceinfotable.h"
#include "store/sequenceramptable.h"
#include "store/sequencerampdefinetable.h"

using namespace store;

namespace sequences {

namespace {

// Builds one 5-minute step at 511 1/s with runRamp 0, then halfHours 30-minute steps at 100 1/s
// with runRamp 1, all at setPoint with tolerance 5. For example, halfHours 4 gives five steps
// lasting 2 h 5 min.
SequenceDefinition crosslinkedAtReferenceRate(const QString &name, double setPoint, int halfHours)
{
    SequenceDefinition d;
    d.name = name;
    d.timeBeforeRead = 20;
    d.rampSampleRate = 2;
    d.samplePointsAverage = 5;
    d.shutDownMinutes = 20;
    d.shutDownViscosity = 0;
    d.sampleInterval = 60;
    d.steps.append({5, setPoint, 5, 511, 0, 30}); // shear history
    for (int i = 0; i < halfHours; ++i)
        d.steps.append({30, setPoint, 5, 100, 1, 60});
    // Seven rates that step down from 100 to 25 and back up to 100.
    d.rampRates = {100, 75, 50, 25, 50, 75, 100};
    return d;
}

const QVector<SequenceDefinition> &examples()
{
    // Each brace entry follows SequenceDefinition's member order: name, timeBeforeRead,
    // rampSampleRate, samplePointsAverage, shutDownMinutes, shutDownViscosity, sampleInterval,
    // steps, rampRates. Each step follows Step's order: minutes, setPoint, tolerance, shearRate,
    // runRamp, recordRate. The static list is built once, at the first call.
    static const QVector<SequenceDefinition> list = {
        {QStringLiteral("Quick demo"), 5, 2, 2, 20, 0, 10, {{0.5, 80, 10, 100, 1, 10}}, {100, 170, 40}},
        {QStringLiteral("Linear gel 2 h at 150F"),
         20,
         2,
         5,
         20,
         0,
         60,
         {{30, 150, 3, 511, 1, 60}, {30, 150, 3, 100, 1, 60}, {30, 150, 3, 100, 1, 60}, {30, 150, 3, 100, 1, 60}},
         {511, 340, 170, 100, 40}},
        {QStringLiteral("Borate crosslink 200F shut-down"),
         20,
         5,
         3,
         10,
         50,
         60,
         {{20, 200, 5, 100, 1, 60}, {60, 200, 5, 100, 1, 60}, {60, 200, 5, 100, 1, 60}},
         {170, 100, 70, 40}},
        // Crosslinked fluids judged at 100 1/s: a few minutes at a high rate
        // as the fluid sees in the tubing, then 100 1/s with a shear ramp at
        // the end of every half hour.
        crosslinkedAtReferenceRate(QStringLiteral("Crosslinked 150F 100/s ramps 2 h"), 150, 4),
        crosslinkedAtReferenceRate(QStringLiteral("Crosslinked 200F 100/s ramps 4 h"), 200, 8),
    };
    return list;
}

} // namespace

void storeSequenceDefinition(DatabaseConnection *connection, const SequenceDefinition &e)
{
    // All three tables are written in one transaction, so an insert that throws does not leave a
    // sequence with only part of its rows committed.
    connection->runInTransaction([&] {
        SequenceInfoRow info;
        info.sequenceName = e.name;
        info.timeBeforeRead = e.timeBeforeRead;
        info.rampSampleRate = e.rampSampleRate;
        info.samplePointsAverage = e.samplePointsAverage;
        // The definition's shutDownMinutes goes into the row's shutDownTime.
        info.shutDownTime = e.shutDownMinutes;
        info.shutDownViscosity = e.shutDownViscosity;
        // sampleInterval passes through wholeSeconds, while the other header values are copied as
        // given.
        info.sampleInterval = SequenceInfoTable::wholeSeconds(e.sampleInterval);
        // The generated id is what links the steps and the rates, so this insert must come first.
        const qint64 id = SequenceInfoTable(connection).insert(info);
        SequenceRampTable steps(connection);
        int no = 0;
        for (const auto &s : e.steps) {
            SequenceStepRow step;
            step.sequenceId = id;
            // Steps are numbered from 1 in vector order, and the ramp rates restart their own
            // count at 1 below.
            step.rampNo = ++no;
            step.rampElapseTime = s.minutes;
            step.rampTemp = s.setPoint;
            step.rampStartError = s.tolerance;
            step.shearRate = s.shearRate;
            step.runRamp = s.runRamp;
            step.recordRate = s.recordRate;
            steps.insert(step);
        }
        SequenceRampDefineTable ramp(connection);
        no = 0;
        for (double rate : e.rampRates) {
            SequenceRampRateRow step;
            step.sequenceId = id;
            step.rampStepNo = ++no;
            step.rampShearRate = rate;
            ramp.insert(step);
        }
    });
}

QStringList seedExampleSequences(DatabaseConnection *connection)
{
    QStringList added;
    SequenceInfoTable info(connection);
    for (const SequenceDefinition &e : examples()) {
        // Only the name is compared; a stored sequence of that name is kept as it is, even if its
        // content differs.
        if (info.exists(e.name))
            continue;
        storeSequenceDefinition(connection, e);
        added << e.name;
    }
    return added;
}

} // namespace sequences
