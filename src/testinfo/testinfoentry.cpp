/*
 * Converts between the test-information dialog texts and stored rows, and decides whether an entry
 * or an edit may be accepted. Typed numbers become doubles by their leading number on the way into
 * the store and come back as text of up to 15 significant digits. Additives count only from the
 * first grid row down to the first unnamed one, a rule that additiveRows, fitsStore and
 * fieldProblem keep alike. checkEntry and checkEdit run their checks in a fixed order and stop at
 * the first refusal; its text comes from message() unless fieldProblem gave a detail.
 */
#include "testinfoentry.h"
#include "sequences/fieldchecks.h"
#include "sequences/leadingnumber.h"
#include <QDate>
#include <QLocale>

using namespace sequences;
using namespace store;

namespace testinfo {

namespace TestInfoEntry {

namespace {
QString shortDate(const QDate &date)
{
    // QLocale() is the application's default locale, so the date text follows that locale and may
    // differ between machines.
    return QLocale().toString(date, QLocale::ShortFormat);
}
} // namespace

Texts entryDefaults()
{
    Texts t;
    t.testDate = shortDate(QDate::currentDate());
    t.researcherName = QStringLiteral("Unknown");
    t.rotorNo = QStringLiteral("R1");
    t.bobNo = QStringLiteral("B1");
    t.bobRadius = QStringLiteral("1.7245");
    t.bobLength = QStringLiteral("3.8");
    t.preTestPH = QStringLiteral("7.0");
    t.postTestPH = QStringLiteral("7.0");
    // Ten empty rows, one for each data row of the grid.
    t.additives.resize(AdditiveRows);
    return t;
}

QVector<TestAdditiveRow> additiveRows(const QVector<AdditiveCells> &cells, qint64 testId)
{
    QVector<TestAdditiveRow> rows;
    // Never reads past the given cells or the ten grid rows, whichever ends first.
    const int last = std::min<int>(AdditiveRows, int(cells.size()));
    for (int i = 0; i < last; ++i) {
        const AdditiveCells &c = cells.at(i);
        // The first unnamed row ends the list, so rows below it are dropped even when filled:
        // names in rows 1, 2 and 4 store only rows 1 and 2.
        if (c.name.isEmpty())
            break;
        TestAdditiveRow row;
        row.testId = testId;
        row.additiveName = c.name;
        row.concentration = leadingNumber(c.concentration);
        row.unit = c.unit;
        row.lotNo = c.lotNo;
        rows.append(row);
    }
    return rows;
}

TestInfoRow infoRow(const Texts &t)
{
    TestInfoRow row;
    // Left invalid so that createTest sets the current time.
    row.testTime = QDateTime();
    row.testName = t.testName;
    row.fluidId = t.fluidId;
    row.researcherName = t.researcherName;
    row.rotorNo = t.rotorNo;
    row.bobNo = t.bobNo;
    row.bobRadius = leadingNumber(t.bobRadius);
    row.bobEffLength = leadingNumber(t.bobLength);
    row.pretestPH = leadingNumber(t.preTestPH);
    row.posttestPH = leadingNumber(t.postTestPH);
    row.safety = t.safety;
    return row;
}

QString message(Refusal refusal)
{
    switch (refusal) {
    case Refusal::None:
        return {};
    case Refusal::RotorBobKey:
        return QStringLiteral("Rotor Bob Input error. Make sure inputs start at first space and correct.");
    case Refusal::DuplicateName:
        return QStringLiteral("Duplicate test name. Please input unique test name.");
    case Refusal::EmptyName:
        return QStringLiteral("Please input a unique test name for valid input.");
    case Refusal::InputError:
        return QStringLiteral("Input error. Please check inputs.");
    // FieldValue is only set together with a detail, which EntryCheck::message shows instead of
    // this text.
    case Refusal::FieldValue:
        return QStringLiteral("Input error. Please check inputs.");
    }
    return {};
}

bool fitsStore(const Texts &t)
{
    for (const QString *text : {&t.testName, &t.fluidId, &t.researcherName, &t.rotorNo, &t.bobNo}) {
        // Character counts against the column widths: a 41-character test name fails.
        if (text->size() > TextColumnWidth)
            return false;
    }
    if (t.safety.size() > NotesColumnWidth)
        return false;
    // Only the rows that will be stored matter.
    for (const TestAdditiveRow &row : additiveRows(t.additives)) {
        // Only the rows additiveRows keeps are checked, built with testId 0 since only lengths
        // matter here.
        if (row.additiveName.size() > TextColumnWidth || row.unit.size() > TextColumnWidth
            || row.lotNo.size() > TextColumnWidth)
            return false;
    }
    return true;
}

EntryCheck checkEntry(const Texts &texts, const std::optional<QStringList> &usedNames)
{
    EntryCheck check;
    check.rotorBob = RotorBobRules::combinationFor(texts.rotorNo, texts.bobNo);
    // An unknown rotor/bob pair is refused before the names are looked at, so it takes precedence
    // over a duplicate or empty name.
    if (!check.rotorBob) {
        check.refusal = Refusal::RotorBobKey;
        return check;
    }
    // When the stored names could not be read, the entry is refused instead of risking a
    // duplicate.
    if (!usedNames) {
        check.refusal = Refusal::InputError;
        return check;
    }
    // Checked before emptiness, so an empty name that is already among the stored names reports
    // DuplicateName.
    if (usedNames->contains(texts.testName, Qt::CaseSensitive)) {
        check.refusal = Refusal::DuplicateName;
        return check;
    }
    if (texts.testName.isEmpty()) {
        check.refusal = Refusal::EmptyName;
        return check;
    }
    // The test name is checked once more here, by FieldChecks::nameProblem, along with pH and
    // concentrations.
    check.detail = fieldProblem(texts, true);
    if (!check.detail.isEmpty()) {
        check.refusal = Refusal::FieldValue;
        return check;
    }
    // Lengths are checked last, so a text that is both too long and holds a bad value reports the
    // value.
    if (!fitsStore(texts))
        check.refusal = Refusal::InputError;
    return check;
}

EntryCheck checkEdit(const Texts &texts)
{
    EntryCheck check;
    // Rotor/bob and the used names are not checked on an edit, and fieldProblem passes over the
    // name.
    if (texts.testName.isEmpty()) {
        check.refusal = Refusal::EmptyName;
        return check;
    }
    check.detail = fieldProblem(texts, false);
    if (!check.detail.isEmpty())
        check.refusal = Refusal::FieldValue;
    else if (!fitsStore(texts))
        check.refusal = Refusal::InputError;
    return check;
}

QString fieldProblem(const Texts &texts, bool checkName)
{
    if (checkName) {
        if (QString problem = FieldChecks::nameProblem(QStringLiteral("Test Name"), texts.testName); !problem.isEmpty())
            return problem;
    }
    // Both pH fields share the closed range 0 to 14, so 0 and 14 themselves pass.
    const FieldChecks::Range pH = FieldChecks::closed(MinPH, MaxPH);
    const QString pHExample = QStringLiteral("7.2");
    if (QString problem = FieldChecks::numberProblem(QStringLiteral("Pre-Test pH"), texts.preTestPH, pH, pHExample);
        !problem.isEmpty())
        return problem;
    if (QString problem = FieldChecks::numberProblem(QStringLiteral("Post-Test pH"), texts.postTestPH, pH, pHExample);
        !problem.isEmpty())
        return problem;
    // Only the rows that will be stored: from the first down to the first without a name.
    const int last = std::min<int>(AdditiveRows, int(texts.additives.size()));
    // Stops at the first unnamed row, as additiveRows does, so a bad concentration in a row that
    // will not be stored is never reported.
    for (int i = 0; i < last && !texts.additives.at(i).name.isEmpty(); ++i) {
        const QString problem = FieldChecks::numberProblem(
            QStringLiteral("Concentration of additive %1 (%2)").arg(i + 1).arg(texts.additives.at(i).name),
            texts.additives.at(i).concentration, FieldChecks::atLeast(0), QStringLiteral("2.5"));
        if (!problem.isEmpty())
            return problem;
    }
    return {};
}

QString numberText(double value)
{
    // Fifteen significant digits with no trailing zeros: 7.0 becomes "7", and 1.7245 stays
    // "1.7245".
    return QString::number(value, 'g', 15);
}

Texts textsOf(const TestInfoRow &info, const QVector<TestAdditiveRow> &additives)
{
    Texts t;
    t.testName = info.testName;
    t.fluidId = info.fluidId;
    t.testDate = shortDate(info.testTime.date());
    t.researcherName = info.researcherName;
    t.rotorNo = info.rotorNo;
    t.bobNo = info.bobNo;
    t.bobRadius = numberText(info.bobRadius);
    t.bobLength = numberText(info.bobEffLength);
    t.preTestPH = numberText(info.pretestPH);
    t.postTestPH = numberText(info.posttestPH);
    t.safety = info.safety;
    // Always ten rows, filled in order from the stored additives: stored rows past ten are
    // dropped, and missing ones stay empty.
    t.additives.resize(AdditiveRows);
    for (int i = 0; i < std::min<int>(AdditiveRows, int(additives.size())); ++i) {
        const TestAdditiveRow &a = additives.at(i);
        t.additives[i] = AdditiveCells{a.additiveName, numberText(a.concentration), a.unit, a.lotNo};
    }
    return t;
}

} // namespace TestInfoEntry

} // namespace testinfo
