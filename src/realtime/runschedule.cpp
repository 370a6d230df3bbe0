/*
 * Tracks a run's place in its sequence one tick at a time. advance() counts ticks and reports the
 * command tick, and readsNow() picks the reading ticks. stepEnds() and waitsForTemperature() judge
 * a normal step, and endStep(), endRampStep() and nextStep() move through the steps and their ramp
 * rates. Steps and ramp steps are numbered from 1, so every lookup uses the number minus one and
 * needs a valid current step.
 */
#include "runschedule.h"
#include <cmath>

namespace realtime {

void RunSchedule::aimAt(const SchedulePosition &position)
{
    m_inRamp = position.shearRamp;
    m_step = position.step;
    m_rampStep = position.rampStep;
    m_stepStart = position.stepStart;
}

// Unlike aimAt, this also restores both tick counters, so the next advance() carries on counting
// from them.
void RunSchedule::takeUp(const SchedulePosition &position)
{
    aimAt(position);
    m_stepTicks = position.stepTicks;
    m_rampTicks = position.rampTicks;
}

// Step ticks go on counting inside a ramp. The command tick is the one that brings the relevant
// counter to 1: the step counter in a normal step, the ramp counter in a ramp.
bool RunSchedule::advance()
{
    ++m_stepTicks;
    if (!m_inRamp)
        return m_stepTicks == 1;
    ++m_rampTicks;
    return m_rampTicks == 1;
}

// Zeroing the counter makes the next advance() return true again, so that tick sends the command
// once more.
void RunSchedule::repeatCommand()
{
    if (m_inRamp)
        m_rampTicks = 0;
    else
        m_stepTicks = 0;
}

double RunSchedule::commandShearRate() const
{
    // With a ramp step of 0, the step's own shear rate is used instead of a ramp rate.
    if (m_inRamp && m_rampStep >= 1)
        return m_sequence.rampRates.at(m_rampStep - 1);
    return m_sequence.steps.at(m_step - 1).shearRate;
}

double RunSchedule::setPointF() const
{
    return m_sequence.steps.at(m_step - 1).setPointF;
}

bool RunSchedule::readsNow() const
{
    // With timeBeforeRead 5 and rampSampleRate 2, readings fall on ramp ticks 7, 9, 11 and so on.
    if (m_inRamp)
        return m_rampTicks > m_sequence.timeBeforeRead
            && qint64(std::nearbyint(m_rampTicks - m_sequence.timeBeforeRead)) % m_sequence.rampSampleRate == 0;
    // Readings open each record period: samplePointsAverage of them, one
    // every rampSampleRate ticks, with a little slack for a late one.
    const int period = m_sequence.recordPeriod(m_step - 1);
    // With a period of 30, rate 2, 5 averaged points and slack 2, m must be even and at most 12.
    // The first period reads at ticks 4 to 12, because tick 2 is excluded, and later periods read
    // at m = 2 to 12.
    const int m = m_stepTicks % period;
    const int slack = m_sequence.steps.at(m_step - 1).recordRate == 0 ? 5 : 2;
    return m % m_sequence.rampSampleRate == 0 && m != 0 && m_stepTicks > 2
        && m_sequence.rampSampleRate * m_sequence.samplePointsAverage + slack >= m;
}

bool RunSchedule::timeUp(qint64 elapsed) const
{
    // The comparison is strict: a 2-minute step started at second 100 is up from second 221.
    return m_sequence.steps.at(m_step - 1).elapseMinutes * 60 < elapsed - m_stepStart;
}

bool RunSchedule::withinBand(double temperature) const
{
    const RunStep &s = m_sequence.steps.at(m_step - 1);
    return std::abs(s.setPointF - temperature) <= s.tolerance;
}

bool RunSchedule::stepEnds(double temperature, qint64 elapsed) const
{
    return withinBand(temperature) && timeUp(elapsed);
}

bool RunSchedule::waitsForTemperature(double temperature, qint64 elapsed) const
{
    return timeUp(elapsed) && !withinBand(temperature);
}

bool RunSchedule::endStep(qint64 elapsed)
{
    // The ramp and the step after it count their time from this second; endRampStep leaves it
    // unchanged.
    m_stepStart = elapsed;
    if (m_sequence.steps.at(m_step - 1).runRamp == 1) {
        // The ramp's ticks go on counting as the step's.
        m_inRamp = true;
        m_rampStep = 1;
        m_rampTicks = 0;
        return true;
    }
    return nextStep();
}

bool RunSchedule::endRampStep()
{
    ++m_rampStep;
    m_rampTicks = 0;
    // With 3 ramp rates, ramp steps 1 to 3 run, and a 4th means the ramp is over.
    if (m_rampStep <= m_sequence.rampRates.size())
        return true;
    // The next step's time counts from the ramp's start.
    return nextStep();
}

bool RunSchedule::nextStep()
{
    m_inRamp = false;
    m_rampStep = 0;
    ++m_step;
    m_stepTicks = 0;
    m_rampTicks = 0;
    // Past the last step the number is left out of range, and isValidStep() is false.
    return m_step <= m_sequence.steps.size();
}

} // namespace realtime
