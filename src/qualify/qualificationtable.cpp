/*
 * Turns a requirement and its qualification into text. fields() gives one row whose ten cells
 * follow csvHeader() and tableHeader() in the same order. progressText() gives a one-line state
 * for a running test. Empty optionals become empty cells through orEmpty. Viscosities print with
 * one decimal, minutes with two, and rates with up to twelve significant digits.
 */
#include "qualificationtable.h"
#include <cmath>

namespace qualify {

namespace {
QString orEmpty(const std::optional<double> &value, QString (*format)(double))
{
    return value ? format(*value) : QString();
}
} // namespace

QStringList csvHeader()
{
    return {QStringLiteral("test"),         QStringLiteral("rate"),           QStringLiteral("min_viscosity"),
            QStringLiteral("required_min"), QStringLiteral("peak_viscosity"), QStringLiteral("peak_min"),
            QStringLiteral("reached_min"),  QStringLiteral("held_min"),       QStringLiteral("break_min"),
            QStringLiteral("verdict")};
}

QStringList tableHeader()
{
    return {QStringLiteral("Test"),           QStringLiteral("Rate (1/s)"), QStringLiteral("Min (cP)"),
            QStringLiteral("Required (min)"), QStringLiteral("Peak (cP)"),  QStringLiteral("Peak at (min)"),
            QStringLiteral("Reached (min)"),  QStringLiteral("Held (min)"), QStringLiteral("Break (min)"),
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

QString progressText(const Requirement &requirement, const Qualification &q, bool belowNow)
{
    // The minimum viscosity goes through rateText too, so it shows as entered: 100, not 100.0.
    const QString target =
        QStringLiteral("\u2265 %1 cP at %2 1/s").arg(rateText(requirement.minViscosity), rateText(requirement.rate));
    if (!q.reachedMinutes)
        return QStringLiteral("%1: not reached").arg(target);
    // Whole minutes, never rounded up past what was held.
    QString text = QStringLiteral("%1: held %2 of %3 min")
                       .arg(target, QString::number(std::floor(q.heldMinutes + 1e-9), 'f', 0),
                            rateText(requirement.requiredMinutes));
    if (belowNow)
        text += QStringLiteral(", below since %1 min").arg(minutesText(*q.reachedMinutes + q.heldMinutes));
    return text;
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
