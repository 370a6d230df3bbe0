#pragma once
#include "sequencedata.h"
#include <QString>
#include <QVector>

namespace sequences {

// The checks and conversions a sequence goes through before it is stored.
namespace SequenceRules {

inline constexpr int MaxSteps = 98;
inline constexpr int MaxRampSteps = 40;
inline constexpr double MaxSaveTemperature = 200; // °F
inline constexpr int MaxNameLength = 40;

QString invalidTemperatureMessage(); // "Invalid input for temperature.  Can not save."
QString rampNeededMessage();         // "Need at least one input for ramp sequence define."
QString intervalTooSmallMessage();   // ends with a blank

// The ranges the header fields' tool tips state.
inline constexpr double MinTimeBeforeRead = 20; // s
inline constexpr double MaxTimeBeforeRead = 200;
inline constexpr double MinSamplesAveraged = 1;
inline constexpr double MaxSamplesAveraged = 20;

// The first save check that fails, in order (step temperatures, first ramp
// cell, header numbers, sampling interval), or an empty text when the
// sequence may be saved. With stored, a header value equal to the stored one
// is not checked again: a sequence stored before (or by other means) with a
// value outside a range can still be edited and saved.
QString saveProblem(const SequenceData &sequence, const SequenceHeader *stored = nullptr);

// The header numbers: wait before reading (20 to 200 s) and samples
// averaged (1 to 20) in range, the recording interval a number.
QString headerProblem(const SequenceHeader &header, const SequenceHeader *stored = nullptr);

// A cell counts as empty when it holds nothing but blanks.
bool isEmptyCell(const QString &text);

// One SEQUENCE_RAMP row to store.
struct StepRow
{
    double rampNo = 0;
    double elapseTime = 0;
    double temp = 0;
    double tempError = 0;
    double shearRate = 0;
    double runRamp = 0;
    double recordRate = 0;
};
// Every step, numbered by position, each cell by its leading number.
QVector<StepRow> stepRowsToStore(const QVector<SequenceStep> &steps);

// One SEQUENCE_RAMP_DEFINE row to store.
struct RampRow
{
    int stepNo = 0;
    double shearRate = 0;
};
// The staircase: cells from the first up to the first empty one, at most
// 40. With the first cell empty, one step of 100 1/s.
QVector<RampRow> rampRowsToStore(const QStringList &cells);

// Whether one more step may be inserted into a sequence of stepCount steps.
inline bool canInsertStep(int stepCount)
{
    return stepCount < MaxSteps;
}
QString tooManyStepsTitle();   // "Too Many Test Steps."
QString tooManyStepsMessage(); // "Operation not allowed.  Maximum step is 98."

// Sequence names for New and Copy As: blanks around the name are dropped.
QString cleanName(const QString &typed);
// Why a cleaned name cannot be used (only blanks, a control, direction or
// zero-width character, too long, already stored), or an empty text.
QString nameProblem(const QString &name, bool alreadyStored);

} // namespace SequenceRules

} // namespace sequences
