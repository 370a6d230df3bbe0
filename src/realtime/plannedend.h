#pragma once
#include "runsequence.h"
#include <QDateTime>
#include <QtGlobal>

namespace realtime {

// The planned length of a run in test seconds (the run engine's elapsed
// time), when every step's sample is within its temperature band by the time
// the step is up: the steps' times, each step command's ten seconds, and
// the ramp steps of every shear ramp (the wait before reading plus the
// averaged readings). A step after a shear ramp is timed from the ramp's
// start, as the engine times it.
qint64 plannedTestSeconds(const RunSequence &sequence);

// Where the run engine's schedule stands before one of its ticks, when every
// step's sample is within its band on time and every command is answered.
struct SchedulePosition
{
    bool pastEnd = false; // the schedule ended before that moment
    bool shearRamp = false;
    int step = 1;
    int rampStep = 0;
    int stepTicks = 0;
    int rampTicks = 0;
    qint64 elapsed = 0;   // test seconds at that tick
    qint64 stepStart = 0; // test seconds the step's time counts from
};

// The first tick at or after notBefore test seconds at which no averaging
// window is open: a run taken up there stores exactly the samples the
// uninterrupted schedule stores from then on.
SchedulePosition resumePosition(const RunSequence &sequence, qint64 notBefore);

// Test time of a test taken up at `now`, first started at origin, whose last
// stored sample is at lastSample test seconds (-1: none): the test seconds
// now, never back over a stored sample, and the first test second the
// schedule can be taken up at, after the resume command's ten seconds.
struct ResumeTiming
{
    qint64 elapsedNow = 0;
    qint64 notBefore = 0;
};
ResumeTiming resumeTiming(const QDateTime &origin, const QDateTime &now, double lastSample);

} // namespace realtime
