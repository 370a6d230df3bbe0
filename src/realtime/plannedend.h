#pragma once
#include "runsequence.h"
#include <QtGlobal>

// The planned length of a run in test seconds (the run engine's elapsed
// time), when every step's sample is within its temperature band by the time
// the step is up: the steps' times, each step command's ten seconds, and
// the ramp steps of every shear ramp (the wait before reading plus the
// averaged readings). A step after a shear ramp is timed from the ramp's
// start, as the engine times it.
qint64 plannedTestSeconds(const RunSequence &sequence);
