#include "examplesequences.h"
#include "store/databaseconnection.h"
#include "store/sequenceinfotable.h"
#include "store/sequenceramptable.h"
#include "store/sequencerampdefinetable.h"

namespace {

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
    d.steps.append({5, setPoint, 5, 511, 0, 30});   // shear history
    for (int i = 0; i < halfHours; ++i)
        d.steps.append({30, setPoint, 5, 100, 1, 60});
    d.rampRates = {100, 75, 50, 25, 50, 75, 100};
    return d;
}

const QVector<SequenceDefinition> &examples()
{
    static const QVector<SequenceDefinition> list = {
        {QStringLiteral("Quick demo"), 5, 2, 2, 20, 0, 10, {{0.5, 80, 10, 100, 1, 10}}, {100, 170, 40}},
        {QStringLiteral("Linear gel 2 h at 150F"), 20, 2, 5, 20, 0, 60,
         {{30, 150, 3, 511, 1, 60}, {30, 150, 3, 100, 1, 60}, {30, 150, 3, 100, 1, 60}, {30, 150, 3, 100, 1, 60}},
         {511, 340, 170, 100, 40}},
        {QStringLiteral("Borate crosslink 200F shut-down"), 20, 5, 3, 10, 50, 60,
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
    connection->runInTransaction([&] {
        SequenceInfoTable info;
        info.connectTo(connection);
        info.setSequenceName(e.name);
        info.setTimeBeforeRead(e.timeBeforeRead);
        info.setRampSampleRate(e.rampSampleRate);
        info.setSamplePointsAverage(e.samplePointsAverage);
        info.setShutDownTime(e.shutDownMinutes);
        info.setShutDownViscosity(e.shutDownViscosity);
        info.setSampleInterval(e.sampleInterval);
        info.insert();
        SequenceRampTable steps;
        steps.connectTo(connection);
        int no = 0;
        for (const auto &s : e.steps) {
            steps.setSequenceId(info.sequenceId());
            steps.setRampNo(++no);
            steps.setRampElapseTime(s.minutes);
            steps.setRampTemp(s.setPoint);
            steps.setRampStartError(s.tolerance);
            steps.setShearRate(s.shearRate);
            steps.setRunRamp(s.runRamp);
            steps.setRecordRate(s.recordRate);
            steps.insert();
        }
        SequenceRampDefineTable ramp;
        ramp.connectTo(connection);
        no = 0;
        for (double rate : e.rampRates) {
            ramp.setSequenceId(info.sequenceId());
            ramp.setRampStepNo(++no);
            ramp.setRampShearRate(rate);
            ramp.insert();
        }
    });
}

QStringList seedExampleSequences(DatabaseConnection *connection)
{
    QStringList added;
    SequenceInfoTable info;
    info.connectTo(connection);
    for (const SequenceDefinition &e : examples()) {
        if (info.exists(e.name))
            continue;
        storeSequenceDefinition(connection, e);
        added << e.name;
    }
    return added;
}
