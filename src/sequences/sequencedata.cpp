/*
 * Maps grid column numbers to the six text fields of one step, for both reading and writing. Also
 * formats stored numbers as editor text.
 */
#include "sequencedata.h"

namespace sequences {

QString SequenceStep::cell(int column) const
{
    switch (column) {
    case ElapseTimeColumn:
        return elapseTime;
    case TempColumn:
        return temp;
    case TempErrorColumn:
        return tempError;
    case ShearRateColumn:
        return shearRate;
    case RunRampColumn:
        return runRamp;
    case RecordRateColumn:
        return recordRate;
    // StepNoColumn and any unknown column give an empty text; the step number comes from the row
    // position instead.
    default:
        return {};
    }
}

void SequenceStep::setCell(int column, const QString &text)
{
    switch (column) {
    case ElapseTimeColumn:
        elapseTime = text;
        break;
    case TempColumn:
        temp = text;
        break;
    case TempErrorColumn:
        tempError = text;
        break;
    case ShearRateColumn:
        shearRate = text;
        break;
    case RunRampColumn:
        runRamp = text;
        break;
    case RecordRateColumn:
        recordRate = text;
        break;
    // Writes to StepNoColumn or to an unknown column are ignored.
    default:
        break;
    }
}

QString numberText(double value)
{
    // Fifteen significant digits in 'g' form leave no trailing zeros, so 20.0 shows as "20" and
    // 0.1 as "0.1".
    return QString::number(value, 'g', 15);
}

} // namespace sequences
