#pragma once
#include <QString>
#include <QStringView>
#include <optional>

namespace sequences {

// The checks an operator's entry goes through, the same in the windows and on
// the command line: numbers written out in full and within their range, and
// names that print as what they are.
namespace FieldChecks {

// A number written out in full: "3,5", "12abc", "inf", "nan" and an empty
// text are not numbers. Blanks around it are allowed.
std::optional<double> fullNumber(QStringView text);

// The values a field accepts; each end included or not.
struct Range
{
    double low = 0;
    double high = 0;
    bool lowIncluded = true;
    bool highIncluded = true;

    bool contains(double value) const;
    // "from 0 to 14", "above 0 and below 6300", "0 or more", "above 0".
    QString text() const;
};
Range closed(double low, double high);
Range atLeast(double low);

// Empty when text is a number within range, else what is wrong, naming the
// field and the accepted range, e.g. "Pre-Test pH: expected a number from 0
// to 14, such as 7.2, not "abc"".
QString numberProblem(const QString &field, const QString &text, const Range &range, const QString &example);

// The first character a name must not hold: control characters (C0, DEL,
// C1, line and paragraph separators), bidirectional marks, embeddings,
// overrides and isolates, and zero-width characters. A newline in a name
// would forge a line in a listing; an override shows another name than the
// stored one.
std::optional<char16_t> hiddenCharacter(QStringView name);

// Empty when the name is usable, else why not, naming the field: a name of
// only blanks, or one with a hidden character (given as U+XXXX).
QString nameProblem(const QString &field, const QString &name);

} // namespace FieldChecks

} // namespace sequences
