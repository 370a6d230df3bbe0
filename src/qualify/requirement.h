#pragma once
#include <QString>
#include <optional>

namespace qualify {

// What a job asks of a fluid: at least minViscosity cP at the shear rate
// `rate` for requiredMinutes, judged on drops that last persistMinutes; a
// break level, when given, times the break.
struct Requirement
{
    static constexpr double kDefaultRate = 100; // 1/s
    static constexpr double kDefaultPersistMinutes = 5;
    static constexpr double kRateTolerance = 0.05; // a sample counts within ±5 % of the rate

    double rate = kDefaultRate;
    double minViscosity = 0; // cP
    double requiredMinutes = 0;
    std::optional<double> breakViscosity; // cP
    double persistMinutes = kDefaultPersistMinutes;

    // Empty when every field is within its range, else the first field that
    // is not, with the range it accepts. `names` says how the caller calls
    // the fields (options of the command line, labels of a form).
    struct FieldNames
    {
        QString rate, minViscosity, requiredMinutes, breakViscosity, persistMinutes;
    };
    QString problem(const FieldNames &names) const;

    bool operator==(const Requirement &) const = default;
};

// The option names of `rovudaze-cli qualify`.
Requirement::FieldNames qualifyOptionNames();

// "MIN_CP:MINUTES[@RATE]", e.g. "200:120" or "200:120@170": the rest of the
// requirement at its defaults. Either the requirement or what is wrong with
// the text, naming `option` and the accepted form and range.
struct ParsedRequirement
{
    std::optional<Requirement> requirement;
    QString problem;
};
ParsedRequirement parseRequirementSpec(const QString &option, const QString &text);

// A requirement as typed into a form, one text per field; an empty break
// level means none. Either the requirement or the first field that is not a
// number within its range, named as `names` says.
struct RequirementTexts
{
    QString rate, minViscosity, requiredMinutes, breakViscosity, persistMinutes;
};
ParsedRequirement parseRequirementTexts(const RequirementTexts &texts, const Requirement::FieldNames &names);
// The texts a form shows for a requirement.
RequirementTexts requirementTexts(const Requirement &requirement);

} // namespace qualify
