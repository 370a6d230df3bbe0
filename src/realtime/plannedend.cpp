#include "plannedend.h"
#include "instrumentlink.h"
#include "runengine.h"
#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace {
constexpr qint64 kCommandSeconds = 10;   // what a step command adds to the test time
}

qint64 plannedTestSeconds(const RunSequence &sequence)
{
    // Mirrors the engine's tick: the tick that sends a normal step's command
    // does not count, the command adds its ten seconds, the step ends on
    // the first tick whose elapsed time is past its time since the mark.
    const qint64 rampStepSeconds = qint64(std::ceil(sequence.timeBeforeRead))
                                   + qint64(sequence.rampSampleRate) * qint64(std::ceil(sequence.samplePointsAverage))
                                   + kCommandSeconds;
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
    if (!isRunning() || m_mode != Mode::NormalStep || m_step < 1 || m_step > m_sequence.steps.size())
        return false;
    const RunStep &s = m_sequence.steps.at(m_step - 1);
    const double temperature = m_link.latestReading().sampleTemperature;
    return s.elapseMinutes * 60 < m_elapsed - m_stepStart && std::abs(s.setPointF - temperature) > s.tolerance;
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
