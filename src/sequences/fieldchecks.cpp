/*
 * Checks operator entries: it parses numbers strictly, tests them against ranges with open or
 * closed ends, and scans names for invisible characters. numberProblem and nameProblem turn these
 * checks into messages that name the field, and return empty text when the entry is accepted.
 */
#include "fieldchecks.h"
#include <cmath>
#include <limits>

namespace sequences {

namespace FieldChecks {

std::optional<double> fullNumber(QStringView text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool Range::contains(double value) const
{
    // NaN and the infinities fall outside every range, including the open infinite end of atLeast.
    if (!std::isfinite(value))
        return false;
    const bool aboveLow = lowIncluded ? value >= low : value > low;
    const bool belowHigh = highIncluded ? value <= high : value < high;
    return aboveLow && belowHigh;
}

QString Range::text() const
{
    // With 15 significant digits, 7.2 prints as "7.2" and not with a long binary tail.
    const QString lo = QString::number(low, 'g', 15);
    const QString hi = QString::number(high, 'g', 15);
    // An infinite high end prints only the low end: atLeast(0) gives "0 or more".
    if (std::isinf(high))
        return lowIncluded ? QStringLiteral("%1 or more").arg(lo) : QStringLiteral("above %1").arg(lo);
    if (lowIncluded && highIncluded)
        return QStringLiteral("from %1 to %2").arg(lo, hi);
    // The remaining cases combine both ends; for example, low 0 and high 6300, both excluded, give
    // "above 0 and below 6300".
    return QStringLiteral("%1 %2 and %3 %4")
        .arg(lowIncluded ? QStringLiteral("at least") : QStringLiteral("above"), lo,
             highIncluded ? QStringLiteral("at most") : QStringLiteral("below"), hi);
}

Range closed(double low, double high)
{
    return Range{low, high, true, true};
}

Range atLeast(double low)
{
    return Range{low, std::numeric_limits<double>::infinity(), true, false};
}

QString numberProblem(const QString &field, const QString &text, const Range &range, const QString &example)
{
    const std::optional<double> value = fullNumber(text);
    if (value && range.contains(*value))
        return {};
    QString problem =
        QStringLiteral("%1: expected a number %2, such as %3, not \"%4\"").arg(field, range.text(), example, text);
    // "2,5" would otherwise read as 2 somewhere else; say what is meant.
    if (!value && text.contains(QLatin1Char(',')))
        problem += QStringLiteral(" (write decimals with a point)");
    return problem;
}

std::optional<char16_t> hiddenCharacter(QStringView name)
{
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // control covers C0, DEL, C1, and the line and paragraph separators U+2028 and U+2029.
        const bool control = u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
        const bool bidi =
            (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F || u == 0x061C;
        const bool zeroWidth = (u >= 0x200B && u <= 0x200D) || u == 0x2060 || u == 0xFEFF;
        if (control || bidi || zeroWidth)
            return u;
    }
    return std::nullopt;
}

QString nameProblem(const QString &field, const QString &name)
{
    // Checked before hidden characters, so a name made only of tabs trims to empty and is reported
    // as blanks.
    if (name.trimmed().isEmpty())
        return QStringLiteral("%1: a name is needed, not only blanks").arg(field);
    if (const std::optional<char16_t> c = hiddenCharacter(name))
        return QStringLiteral("%1: the name holds the invisible or control character U+%2; line breaks, tabs, "
                              "direction marks and zero-width characters are not allowed in a name")
            .arg(field, QStringLiteral("%1").arg(uint(*c), 4, 16, QLatin1Char('0')).toUpper());
    return {};
}

} // namespace FieldChecks

} // namespace sequences
