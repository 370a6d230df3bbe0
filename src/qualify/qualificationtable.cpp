#include "qualificationtable.h"

namespace qualify {

namespace {
QString orEmpty(const std::optional<double> &value, QString (*format)(double))
{
    return value ? format(*value) : QString();
}
} // namespace

QStringList csvHeader()
{
    return {QStringLiteral("test"),           QStringLiteral("rate"),     QStringLiteral("min_viscosity"),
            QStringLiteral("required_min"),   QStringLiteral("peak_viscosity"), QStringLiteral("peak_min"),
            QStringLiteral("reached_min"),    QStringLiteral("held_min"), QStringLiteral("break_min"),
            QStringLiteral("verdict")};
}

QStringList tableHeader()
{
    return {QStringLiteral("Test"),          QStringLiteral("Rate (1/s)"),   QStringLiteral("Min (cP)"),
            QStringLiteral("Required (min)"), QStringLiteral("Peak (cP)"),   QStringLiteral("Peak at (min)"),
            QStringLiteral("Reached (min)"), QStringLiteral("Held (min)"),   QStringLiteral("Break (min)"),
            QStringLiteral("Verdict")};
}

QStringList fields(const QString &testName, const Requirement &requirement, const Qualification &q)
{
    return {testName,
            rateText(requirement.rate),
            viscosityText(requirement.minViscosity),
            minutesText(requirement.requiredMinutes),
            orEmpty(q.peakViscosity, viscosityText),
            orEmpty(q.peakMinutes, minutesText),
            orEmpty(q.reachedMinutes, minutesText),
            minutesText(q.heldMinutes),
            orEmpty(q.breakMinutes, minutesText),
            verdictText(q)};
}

QString verdictText(const Qualification &q)
{
    return q.passed ? QStringLiteral("PASS") : QStringLiteral("FAIL");
}

QString viscosityText(double cP)
{
    return QString::number(cP, 'f', 1);
}

QString minutesText(double minutes)
{
    return QString::number(minutes, 'f', 2);
}

QString rateText(double rate)
{
    // As entered: 100, 170.3.
    return QString::number(rate, 'g', 12);
}

} // namespace qualify
