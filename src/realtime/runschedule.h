#pragma once
#include "plannedend.h"
#include "runsequence.h"

namespace realtime {

// Where a run's sequence stands, tick by tick: which command a tick sends,
// whether it takes a reading, when a step or a ramp step ends. No clock, port
// or database: the engine hands in the test time and what it measured.
class RunSchedule
{
public:
    RunSchedule() = default;
    // At the start of step 1, before its first tick.
    explicit RunSchedule(const RunSequence &sequence) : m_sequence(sequence) {}

    const RunSequence &sequence() const { return m_sequence; }
    bool inRamp() const { return m_inRamp; }
    int step() const { return m_step; }
    int rampStep() const { return m_rampStep; }
    int stepTicks() const { return m_stepTicks; }    // ticks since the step (or its ramp) began
    int rampTicks() const { return m_rampTicks; }    // ticks since the ramp step began
    qint64 stepStart() const { return m_stepStart; } // test second the step's time counts from
    bool isValidStep() const { return m_step >= 1 && m_step <= m_sequence.steps.size(); }

    // Aims at a step or ramp step whose command is still to go out (resume).
    void aimAt(const SchedulePosition &position);
    // Stands exactly where the position says, ticks included.
    void takeUp(const SchedulePosition &position);

    // Moves one tick on; true when this tick sends the step's or ramp step's
    // command (its first tick).
    bool advance();
    // The tick right after the command, where its answer is due.
    bool isCommandTick() const { return m_inRamp ? m_rampTicks == 1 : m_stepTicks == 1; }
    // Unanswered or lost: the command goes out again on the next tick.
    void repeatCommand();
    // The shear rate and set-point the current command asks for.
    double commandShearRate() const;
    double setPointF() const;

    // Whether this tick takes a reading into the average.
    bool readsNow() const;
    // Whether the readings averaged so far make a sample.
    bool isAverageComplete(int readings) const { return readings == m_sequence.samplePointsAverage; }

    // A normal step ends once its time is up and the sample is within its band.
    bool stepEnds(double temperature, qint64 elapsed) const;
    // Time up, but the sample outside its band.
    bool waitsForTemperature(double temperature, qint64 elapsed) const;
    // Ends the normal step at that test second: into its shear ramp or the
    // next step. False when it was the last step: the sequence is done.
    bool endStep(qint64 elapsed);
    // Ends the ramp step whose sample was made. False when it was the last
    // ramp step of the last step.
    bool endRampStep();

private:
    bool timeUp(qint64 elapsed) const;
    bool withinBand(double temperature) const;
    bool nextStep();

    RunSequence m_sequence;
    bool m_inRamp = false;
    int m_step = 1;
    int m_rampStep = 0;
    int m_stepTicks = 0;
    int m_rampTicks = 0;
    qint64 m_stepStart = 0;
};

} // namespace realtime
