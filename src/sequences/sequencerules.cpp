/*
 * Checks a sequence before it is saved and turns its typed texts into the numeric rows the store
 * writes. saveProblem runs its checks in a fixed order, calls headerProblem along the way, and
 * returns the first message. The row conversions read each cell through leadingNumber, so any text
 * after a number is dropped here. A name goes through the shared field checks first, then the
 * length test, then the duplicate test.
 */
#include "sequencerules.h"
#include "fieldchecks.h"
#include "leadingnumber.h"

namespace sequences {

namespace SequenceRules {

QString invalidTemperatureMessage()
{
    return QStringLiteral("Invalid input for temperature.  Can not save.");
}

QString rampNeededMessage()
{
    return QStringLiteral("Need at least one input for ramp sequence define.");
}

QString intervalTooSmallMessage()
{
    return QStringLiteral("Sampling interval between ramps is too small. "
                          "At least need be (Number of Sample)*(Sample Rate)+1 ");
}

QString tooManyStepsTitle()
{
    return QStringLiteral("Too Many Test Steps.");
}

QString tooManyStepsMessage()
{
    return QStringLiteral("Operation not allowed.  Maximum step is 98.");
}

bool isEmptyCell(const QString &text)
{
    return text.trimmed().isEmpty();
}

QString headerProblem(const SequenceHeader &h, const SequenceHeader *stored)
{
    // Each entry pairs a pointer to a header member with its label, range and example, so one loop
    // checks every field. Sample rate and the two shut-down fields are not in the table.
    struct Checked
    {
        QString SequenceHeader::*field;
        const char *label;
        FieldChecks::Range range;
        const char *example;
    };
    const Checked checked[] = {
        {&SequenceHeader::timeBeforeRead, "Wait time before reading in each ramp step (sec)",
         FieldChecks::closed(MinTimeBeforeRead, MaxTimeBeforeRead), "20"},
        // Its lower end is the sampling rule below.
        {&SequenceHeader::sampleInterval, "Data recording interval between ramps (sec)", FieldChecks::atLeast(0), "60"},
        {&SequenceHeader::samplePointsAverage, "Number of Samples to Average for one data",
         FieldChecks::closed(MinSamplesAveraged, MaxSamplesAveraged), "5"},
    };
    for (const Checked &c : checked) {
        const QString &text = h.*(c.field);
        // With a stored header, an unchanged text is skipped. For example, a stored wait of "10",
        // below the 20 s minimum, still saves as long as it is left unedited.
        if (stored && text == (*stored).*(c.field))
            continue;
        const QString problem =
            FieldChecks::numberProblem(QString::fromUtf8(c.label), text, c.range, QString::fromLatin1(c.example));
        if (!problem.isEmpty())
            return problem;
    }
    return {};
}

QString saveProblem(const SequenceData &sequence, const SequenceHeader *stored)
{
    for (const SequenceStep &step : sequence.steps) {
        // Only the leading number counts, so "250abc" fails at 250 °F while "abc" reads as 0 and
        // passes.
        if (leadingNumber(step.temp) > MaxSaveTemperature)
            return invalidTemperatureMessage();
    }
    // A blank-only first cell would store no ramp at all; treat it as empty.
    if (sequence.rampCells.isEmpty() || isEmptyCell(sequence.rampCells.first()))
        return rampNeededMessage();
    // The header check comes before the interval rule, so a bad sample count is reported as itself
    // rather than as a small interval.
    if (const QString problem = headerProblem(sequence.header, stored); !problem.isEmpty())
        return problem;
    const SequenceHeader &h = sequence.header;
    const double samples = leadingNumber(h.samplePointsAverage);
    const double rate = leadingNumber(h.sampleRate);
    const double interval = leadingNumber(h.sampleInterval);
    // For example, 5 samples at rate 2 need an interval of at least 11. The defaults 5, 2 and 60
    // pass, while an interval of 10 fails.
    if (samples * rate + 1 > interval)
        return intervalTooSmallMessage();
    return {};
}

QVector<StepRow> stepRowsToStore(const QVector<SequenceStep> &steps)
{
    QVector<StepRow> rows;
    rows.reserve(steps.size());
    for (int i = 0; i < steps.size(); ++i) {
        const SequenceStep &s = steps.at(i);
        StepRow row;
        // The stored step number is the 1-based position in the list.
        row.rampNo = i + 1;
        row.elapseTime = leadingNumber(s.elapseTime);
        row.temp = leadingNumber(s.temp);
        row.tempError = leadingNumber(s.tempError);
        row.shearRate = leadingNumber(s.shearRate);
        row.runRamp = leadingNumber(s.runRamp);
        row.recordRate = leadingNumber(s.recordRate);
        rows.append(row);
    }
    return rows;
}

QVector<RampRow> rampRowsToStore(const QStringList &cells)
{
    QVector<RampRow> rows;
    // An empty or blank first cell still yields one row, step 1 at 100 1/s, so every write stores
    // at least one ramp step.
    if (cells.isEmpty() || isEmptyCell(cells.first())) {
        rows.append({1, 100});
        return rows;
    }
    for (int i = 0; i < cells.size() && i < MaxRampSteps; ++i) {
        // Rows stop at the first blank cell or after 40 cells. For example, cells "50", "", "80"
        // store only step 1 at 50.
        if (isEmptyCell(cells.at(i)))
            break;
        rows.append({i + 1, leadingNumber(cells.at(i))});
    }
    return rows;
}

QString cleanName(const QString &typed)
{
    return typed.trimmed();
}

QString nameProblem(const QString &name, bool alreadyStored)
{
    if (const QString problem = FieldChecks::nameProblem(QStringLiteral("Test sequence name"), name);
        !problem.isEmpty())
        return problem;
    // The length is counted in UTF-16 code units of the cleaned name, so a 41-unit name fails.
    if (name.size() > MaxNameLength)
        return QStringLiteral("The test sequence name \"%1\" is too long. "
                              "Please use at most %2 characters.")
            .arg(name)
            .arg(MaxNameLength);
    // The duplicate test comes last, so a name that is blank or too long is reported as such even
    // when it matches a stored one.
    if (alreadyStored)
        return QStringLiteral("A test sequence named \"%1\" already exists. "
                              "Please choose a different name.")
            .arg(name);
    return {};
}

} // namespace SequenceRules

} // namespace sequences
