/*
 * Checks and parses job requirements. Requirement::problem validates a built requirement field by
 * field. parseRequirementSpec reads the compact option text, and parseRequirementTexts reads one
 * text per form field. Both parsers check every field with FieldChecks::numberProblem before
 * converting any, and the later dereferences of fullNumber rely on that pass. requirementTexts
 * goes the other way, and all three paths share the range helpers below, so they agree on what is
 * accepted.
 */
#include "requirement.h"
#include "sequences/fieldchecks.h"
#include <cmath>

using namespace sequences;

namespace qualify {

namespace {

// NaN and infinities fail even where a range would contain them. The value is printed to 17
// significant digits so the message shows the exact double refused, e.g. 0.1 appears as
// 0.10000000000000001.
QString rangeProblem(const QString &field, double value, const FieldChecks::Range &range)
{
    if (std::isfinite(value) && range.contains(value))
        return {};
    return QStringLiteral("%1: expected a number %2, not %3").arg(field, range.text(), QString::number(value, 'g', 17));
}

// Makes the low end exclusive, so above(0) refuses 0 itself, while minutesRange, built on
// atLeast(0), accepts it.
FieldChecks::Range above(double low)
{
    FieldChecks::Range r = FieldChecks::atLeast(low);
    r.lowIncluded = false;
    return r;
}

// The ranges of the fields, in the order rate, minimum, minutes, break, persistence.
const FieldChecks::Range &rateRange()
{
    // Built once on first call and returned by reference, which parseRequirementTexts relies on
    // when each part holds a reference to its range.
    static const FieldChecks::Range r = above(0);
    return r;
}
const FieldChecks::Range &viscosityRange()
{
    static const FieldChecks::Range r = above(0);
    return r;
}
const FieldChecks::Range &minutesRange()
{
    static const FieldChecks::Range r = FieldChecks::atLeast(0);
    return r;
}

// Twelve significant digits in 'g' form keep typed values short, so 170 shows as "170" rather than
// a long binary expansion.
QString formText(double value)
{
    return QString::number(value, 'g', 12);
}

} // namespace

QString Requirement::problem(const FieldNames &names) const
{
    // All five checks are built before the loop looks at any, and the first non-empty one in field
    // order wins. An absent break level gives an empty string and is passed over.
    for (const QString &p :
         {rangeProblem(names.rate, rate, rateRange()), rangeProblem(names.minViscosity, minViscosity, viscosityRange()),
          rangeProblem(names.requiredMinutes, requiredMinutes, minutesRange()),
          breakViscosity ? rangeProblem(names.breakViscosity, *breakViscosity, viscosityRange()) : QString(),
          rangeProblem(names.persistMinutes, persistMinutes, minutesRange())})
        if (!p.isEmpty())
            return p;
    return {};
}

Requirement::FieldNames qualifyOptionNames()
{
    return {QStringLiteral("--rate"), QStringLiteral("--min-viscosity"), QStringLiteral("--for"),
            QStringLiteral("--break-below"), QStringLiteral("--persist")};
}

ParsedRequirement parseRequirementSpec(const QString &option, const QString &text)
{
    ParsedRequirement parsed;
    const QString form = QStringLiteral("%1: expected MIN_CP:MINUTES[@RATE] such as 200:120 or 200:120@170, not \"%2\"")
                             .arg(option, text);
    // Exactly one colon and at most one '@' are accepted, so "200:120:5" or "200:120@1@2" get the
    // form message.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0 || text.count(QLatin1Char(':')) != 1 || text.count(QLatin1Char('@')) > 1) {
        parsed.problem = form;
        return parsed;
    }
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    // An '@' before the colon, as in "200@170:120", would put the rate inside MIN_CP, so it is
    // refused.
    if (at >= 0 && at < colon) {
        parsed.problem = form;
        return parsed;
    }
    const QString minText = text.left(colon);
    const QString minutesText = at < 0 ? text.mid(colon + 1) : text.mid(colon + 1, at - colon - 1);
    const struct
    {
        QString field, text, example;
        FieldChecks::Range range;
    } parts[] = {
        {option + QStringLiteral(" MIN_CP"), minText, QStringLiteral("200"), above(0)},
        {option + QStringLiteral(" MINUTES"), minutesText, QStringLiteral("120"), FieldChecks::atLeast(0)},
        {option + QStringLiteral(" RATE"), at < 0 ? QStringLiteral("100") : text.mid(at + 1), QStringLiteral("100"),
         above(0)},
    };
    // Without "@RATE", the rate part is checked against the text "100", and the result keeps
    // kDefaultRate along with the other defaults.
    for (const auto &part : parts)
        if (const QString p = FieldChecks::numberProblem(part.field, part.text, part.range, part.example);
            !p.isEmpty()) {
            parsed.problem = p;
            return parsed;
        }
    Requirement r;
    r.minViscosity = *FieldChecks::fullNumber(minText);
    r.requiredMinutes = *FieldChecks::fullNumber(minutesText);
    if (at >= 0)
        r.rate = *FieldChecks::fullNumber(text.mid(at + 1));
    parsed.requirement = r;
    return parsed;
}

ParsedRequirement parseRequirementTexts(const RequirementTexts &texts, const Requirement::FieldNames &names)
{
    ParsedRequirement parsed;
    // A blank or whitespace-only break level means none: its part is skipped in the checks and
    // breakViscosity stays empty.
    const bool hasBreak = !texts.breakViscosity.trimmed().isEmpty();
    const struct
    {
        QString field, text, example;
        const FieldChecks::Range &range;
        bool given;
    } parts[] = {
        {names.rate, texts.rate, QStringLiteral("100"), rateRange(), true},
        {names.minViscosity, texts.minViscosity, QStringLiteral("200"), viscosityRange(), true},
        {names.requiredMinutes, texts.requiredMinutes, QStringLiteral("120"), minutesRange(), true},
        {names.breakViscosity, texts.breakViscosity, QStringLiteral("50"), viscosityRange(), hasBreak},
        {names.persistMinutes, texts.persistMinutes, QStringLiteral("5"), minutesRange(), true},
    };
    // Same field order as Requirement::problem, so both report the first bad field alike.
    for (const auto &part : parts)
        if (part.given)
            if (const QString p = FieldChecks::numberProblem(part.field, part.text, part.range, part.example);
                !p.isEmpty()) {
                parsed.problem = p;
                return parsed;
            }
    Requirement r;
    r.rate = *FieldChecks::fullNumber(texts.rate);
    r.minViscosity = *FieldChecks::fullNumber(texts.minViscosity);
    r.requiredMinutes = *FieldChecks::fullNumber(texts.requiredMinutes);
    if (hasBreak)
        r.breakViscosity = *FieldChecks::fullNumber(texts.breakViscosity);
    r.persistMinutes = *FieldChecks::fullNumber(texts.persistMinutes);
    parsed.requirement = r;
    return parsed;
}

// An absent break level becomes an empty text, which parseRequirementTexts reads back as none.
RequirementTexts requirementTexts(const Requirement &requirement)
{
    return {formText(requirement.rate), formText(requirement.minViscosity), formText(requirement.requiredMinutes),
            requirement.breakViscosity ? formText(*requirement.breakViscosity) : QString(),
            formText(requirement.persistMinutes)};
}

} // namespace qualify
