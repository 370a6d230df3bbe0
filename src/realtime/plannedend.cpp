#include "plannedend.h"
#include "instrumentlink.h"
#include "runengine.h"
#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace realtime {

namespace {
constexpr qint64 kCommandSeconds = 10; // what a step command adds to the test time
}

qint64 plannedTestSeconds(const RunSequence &sequence)
{
    // Mirrors the engine's tick: the tick that sends a normal step's command
    // does not count, the command adds its ten seconds, the step ends on
    // the first tick whose elapsed time is past its time since the mark.
    const qint64 rampStepSeconds = qint64(std::ceil(sequence.timeBeforeRead))
        + qint64(sequence.rampSampleRate) * qint64(std::ceil(sequence.samplePointsAverage)) + kCommandSeconds;
    qint64 t = 0;
    qint64 mark = 0;
    for (qsizetype k = 0; k < sequence.steps.size(); ++k) {
        const RunStep &step = sequence.steps[k];
        const bool last = k + 1 == sequence.steps.size();
        t += kCommandSeconds;
        t = std::max(t, mark + qint64(std::floor(std::max(0.0, step.elapseMinutes) * 60)) + 1);
        mark = t;
        if (step.runRamp == 1) {
            t += 1 + rampStepSeconds * sequence.rampRates.size();
            // The last ramp step ends the test on its storing tick.
            if (last && !sequence.rampRates.isEmpty())
                t -= 1;
        } else if (!last) {
            t += 1;
        }
    }
    return t;
}

bool RunEngine::isWaitingForTemperature() const
{
    if (!isRunning() || m_schedule.inRamp() || !m_schedule.isValidStep())
        return false;
    return m_schedule.waitsForTemperature(currentValues().sampleTemperature, m_elapsed);
}

bool RunEngine::isPastPlannedEnd() const
{
    return isRunning() && m_elapsed > m_plannedSeconds;
}

QString RunEngine::plannedEndText() const
{
    if (!isPastPlannedEnd())
        return QStringLiteral("planned end %1").arg(m_endText);
    if (isWaitingForTemperature())
        return QStringLiteral("running past the planned end %1 (waiting for temperature)").arg(m_endText);
    return QStringLiteral("running past the planned end %1").arg(m_endText);
}

SchedulePosition resumePosition(const RunSequence &sequence, qint64 notBefore)
{
    // The engine's tick without the instrument: each reading is taken, each
    // band is met, each command adds its ten seconds.
    SchedulePosition at;
    int readings = 0;
    const int perSample = int(std::nearbyint(sequence.samplePointsAverage));
    const int stepCount = int(sequence.steps.size());
    const int rampCount = int(sequence.rampRates.size());
    // A guard against a sequence that never ends (it cannot, but a loop must).
    const qint64 limit = std::max<qint64>(notBefore, plannedTestSeconds(sequence)) + 3600;
    while (at.elapsed <= limit) {
        if (at.elapsed >= notBefore && readings == 0)
            return at;
        if (!at.shearRamp) {
            const RunStep &s = sequence.steps.at(at.step - 1);
            ++at.stepTicks;
            if (at.stepTicks == 1) {
                at.elapsed += kCommandSeconds;
                continue;
            }
            const int period = sequence.recordPeriod(at.step - 1);
            const int m = at.stepTicks % period;
            const int slack = s.recordRate == 0 ? 5 : 2;
            if (m % sequence.rampSampleRate == 0 && m != 0 && at.stepTicks > 2
                && sequence.rampSampleRate * sequence.samplePointsAverage + slack >= m)
                ++readings;
            if (readings == perSample)
                readings = 0;
            if (s.elapseMinutes * 60 < at.elapsed - at.stepStart) {
                readings = 0;
                at.stepStart = at.elapsed;
                if (s.runRamp == 1) {
                    at.shearRamp = true;
                    at.rampStep = 1;
                    at.rampTicks = 0;
                } else {
                    at.rampStep = 0;
                    ++at.step;
                    at.stepTicks = 0;
                    at.rampTicks = 0;
                    if (at.step > stepCount)
                        break;
                }
            }
            ++at.elapsed;
        } else {
            ++at.stepTicks;
            ++at.rampTicks;
            const bool command = at.rampTicks == 1;
            if (at.rampTicks > sequence.timeBeforeRead
                && qint64(std::nearbyint(at.rampTicks - sequence.timeBeforeRead)) % sequence.rampSampleRate == 0)
                ++readings;
            if (readings == perSample) {
                readings = 0;
                ++at.rampStep;
                at.rampTicks = 0;
                if (at.rampStep > rampCount) {
                    at.rampStep = 0;
                    ++at.step;
                    at.stepTicks = 0;
                    at.shearRamp = false;
                    if (at.step > stepCount)
                        break;
                }
            }
            at.elapsed += 1 + (command ? kCommandSeconds : 0);
        }
    }
    at.pastEnd = true;
    return at;
}

ResumeTiming resumeTiming(const QDateTime &origin, const QDateTime &now, double lastSample)
{
    ResumeTiming t;
    t.elapsedNow = std::max<qint64>(origin.secsTo(now), qint64(std::ceil(lastSample)));
    // Never back over a stored sample: elapsedNow is already at or past the
    // last one, and the command's ten seconds take the schedule beyond it.
    t.notBefore = t.elapsedNow + kCommandSeconds;
    return t;
}

} // namespace realtime
