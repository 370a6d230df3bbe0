/*
 * Builds the texts of the printed data report: the labelled information block of a test, one
 * labelled entry per interruption, the fixed column labels and the nine formatted texts of each
 * sample. Times arrive in seconds and are shown in minutes. Viscosity is derived from stress and
 * rate with a small offset on the rate, so a zero rate still yields a number, shown in scientific
 * notation when large.
 */
#include "datareport.h"
#include "reportdata.h"
#include <cmath>

using namespace store;

namespace reports {

QVector<LabelledValue> dataReportInformation(const TestInfoRow &info)
{
    return {
        {QStringLiteral("TEST NAME:"), info.testName},
        {QStringLiteral("FLUID ID:"), info.fluidId},
        {QStringLiteral("TEST_TIME:"), generalDateTime(info.testTime)},
        {QStringLiteral("RESEARCHER:"), info.researcherName},
        {QStringLiteral("ROTOR NO:"), info.rotorNo},
        {QStringLiteral("BOB_NO:"), info.bobNo},
        {QStringLiteral("BOB RAD(CM):"), shortestNumber(info.bobRadius)},
        {QStringLiteral("BOB EFFECTIVE LENGTH (CM):"), shortestNumber(info.bobEffLength)},
        {QStringLiteral("PRE-TEST PH:"), shortestNumber(info.pretestPH)},
        {QStringLiteral("POST TEST PH:"), shortestNumber(info.posttestPH)},
        {QStringLiteral("Description:"), info.safety},
    };
}

QVector<LabelledValue> dataReportInterruptions(const QList<RunGap> &gaps)
{
    QVector<LabelledValue> out;
    for (qsizetype i = 0; i < gaps.size(); ++i) {
        const RunGap &g = gaps.at(i);
        // Gap bounds are seconds into the test shown as minutes with two decimals, e.g. from 90 to
        // 150 s reads "1.50 to 2.50 min", followed by the duration text of the gap.
        QString value = QStringLiteral("%1 to %2 min, %3")
                            .arg(QString::number(g.from / 60.0, 'f', 2), QString::number(g.to / 60.0, 'f', 2),
                                 elapsedText(g.seconds()));
        // Clock times are added only when the gap's start time is valid; the end time is not
        // checked separately.
        if (g.fromTime.isValid())
            value += QStringLiteral(" (%1 to %2)").arg(generalDateTime(g.fromTime), generalDateTime(g.toTime));
        out.append({QStringLiteral("INTERRUPTION %1:").arg(i + 1), value});
    }
    return out;
}

const std::array<QString, kDataReportColumns> &dataReportColumnLabels()
{
    // Built once on the first call; the order must match the texts returned by dataReportDetail.
    static const std::array<QString, kDataReportColumns> labels = {
        QStringLiteral("RAMP NO:"),           QStringLiteral("RAMP STEP:"),
        QStringLiteral("RESULT TIME (Min):"), QString::fromUtf8("SAMPLE TEMP (°F):"),
        QStringLiteral("SHEAR RATE (1/S):"),  QStringLiteral("SHEAR STRESS (DYN/CM2):"),
        QStringLiteral("RESULT TYPE:"),       QStringLiteral("Viscosity (cP)"),
        QStringLiteral("Fluid pH"),
    };
    return labels;
}

double dataReportViscosity(const TestResultRow &s)
{
    // E.g. stress 50 and rate 100 give 50 / 100.0000001 * 100, about 50.0 cP; stress 5 with rate 0
    // gives 5 / 1e-7 * 100 = 5e9.
    return s.shearStress / (0.0000001 + s.shearRate) * 100.0;
}

namespace {
QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// Plain digits while they fit the column; very large values (a zero shear
// rate) in scientific notation.
QString viscosityText(double value)
{
    // From 1e7 on, a value like 5e9 reads "5.000e+09" instead of ten plain digits plus a decimal.
    if (std::fabs(value) >= 1e7)
        return QString::number(value, 'e', 3);
    return fixed(value, 1);
}
} // namespace

std::array<QString, kDataReportColumns> dataReportDetail(const TestResultRow &s)
{
    return {
        shortestNumber(s.rampNo),
        shortestNumber(s.rampStepNo),
        fixed(s.resultTime / 60.0, 2),
        fixed(s.sampleTemp, 1),
        fixed(s.shearRate, 2),
        fixed(s.shearStress, 2),
        shortestNumber(s.typeId),
        viscosityText(dataReportViscosity(s)),
        fixed(s.pH, 2),
    };
}

} // namespace reports
