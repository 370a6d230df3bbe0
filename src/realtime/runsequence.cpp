/*
 * Builds a RunSequence from the sequence tables and checks whether it can run. loadRunSequence
 * reads the sequence row, its steps and its ramp rates, and it widens the sample interval to fit
 * one averaged sample. problem() returns a message for the user about the first setting that would
 * break the schedule's tick arithmetic, or an empty string when there is none. plannedSeconds()
 * and recordPeriod() derive whole seconds from the step settings.
 */
#include "runsequence.h"
#include "store/sequenceinfotable.h"
#include "store/sequenceramptable.h"
#include "store/sequencerampdefinetable.h"
#include <cmath>

using namespace store;

namespace realtime {

qint64 RunSequence::plannedSeconds() const
{
    double total = 0;
    // The total is rounded after each step, so 1.5 and 0.25 minutes give 90, then 105.
    for (const RunStep &s : steps)
        total = std::nearbyint(total + s.elapseMinutes * 60);
    return qint64(total);
}

int RunSequence::recordPeriod(int stepIndex) const
{
    const RunStep &s = steps.at(stepIndex);
    // A record rate of 0 falls back to the sequence's sample interval, which is then rounded, so
    // 2.6 gives 3.
    const double p = s.recordRate == 0 ? sampleInterval : s.recordRate;
    return int(std::nearbyint(p));
}

QString RunSequence::problem() const
{
    if (steps.isEmpty())
        return QStringLiteral("The test sequence \"%1\" has no steps. Add steps in Setup before starting a test.")
            .arg(name);
    // readsNow() takes ticks modulo this rate, so a zero or negative rate cannot be used.
    if (rampSampleRate <= 0)
        return QStringLiteral("The test sequence \"%1\" has a data sampling rate of 0 seconds. "
                              "Set a sampling rate in Setup before starting a test.")
            .arg(name);
    // The negated comparison also rejects NaN. The floor test rejects fractions, since
    // isAverageComplete compares a whole reading count for equality.
    if (!(samplePointsAverage >= 1) || std::floor(samplePointsAverage) != samplePointsAverage)
        return QStringLiteral("The test sequence \"%1\" averages %2 samples per data point. "
                              "Set at least 1 in Setup before starting a test.")
            .arg(name)
            .arg(samplePointsAverage);
    bool anyRamp = false;
    for (int i = 0; i < steps.size(); ++i) {
        // The record period is also a modulus in readsNow(), so one that rounds to 0 must be
        // rejected.
        if (recordPeriod(i) <= 0)
            return QStringLiteral("Step %1 of the test sequence \"%2\" records data every %3 seconds, which rounds "
                                  "to 0. Set a data recording rate of at least 1 second in Setup before starting "
                                  "a test.")
                .arg(i + 1)
                .arg(name)
                .arg(steps.at(i).recordRate == 0 ? sampleInterval : steps.at(i).recordRate);
        anyRamp = anyRamp || steps.at(i).runRamp == 1;
    }
    // commandShearRate() indexes the ramp rates from the first ramp step, so a ramp needs at least
    // one rate.
    if (anyRamp && rampRates.isEmpty())
        return QStringLiteral("The test sequence \"%1\" runs a shear ramp but defines no ramp shear rates. "
                              "Define the ramp in Setup before starting a test.")
            .arg(name);
    return {};
}

RunSequenceLoad loadRunSequence(DatabaseConnection *connection, const QString &name)
{
    RunSequenceLoad out;
    const std::optional<SequenceInfoRow> info = SequenceInfoTable(connection).find(name);
    // For an unknown name, found stays false and the sequence stays default-constructed.
    if (!info)
        return out;
    out.found = true;
    RunSequence &s = out.sequence;
    s.id = info->sequenceId;
    s.name = info->sequenceName;
    s.timeBeforeRead = info->timeBeforeRead;
    // The sampling rate is rounded to whole ticks, so the check in problem() sees the rounded
    // value.
    s.rampSampleRate = int(std::nearbyint(info->rampSampleRate));
    s.samplePointsAverage = info->samplePointsAverage;
    s.shutDownMinutes = info->shutDownTime;
    s.shutDownViscosity = info->shutDownViscosity;
    s.sampleInterval = info->sampleInterval;
    // Widening the interval lets one record period hold every averaged reading: a rate of 2, 5
    // points and an interval of 8 give an interval of 10.
    if (s.rampSampleRate * s.samplePointsAverage > s.sampleInterval)
        s.sampleInterval = s.rampSampleRate * s.samplePointsAverage;

    // Steps are appended in the order stepsOf returns them, which is the order the schedule runs
    // them.
    for (const SequenceStepRow &step : SequenceRampTable(connection).stepsOf(info->sequenceId))
        s.steps.append(
            {step.rampElapseTime, step.rampTemp, step.rampStartError, step.shearRate, step.runRamp, step.recordRate});
    for (const SequenceRampRateRow &rate : SequenceRampDefineTable(connection).rampRatesOf(info->sequenceId))
        s.rampRates.append(rate.rampShearRate);
    return out;
}

} // namespace realtime
