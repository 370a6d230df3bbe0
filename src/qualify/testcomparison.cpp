/*
 * Holds the tests chosen for comparison and turns them into per-test figures, curves and ramp
 * results, then into table rows and CSV. compare reads each chosen test's info and either the
 * entered requirement or its stored one, and picks a rate for tests that have none. It then reads
 * each test's samples once and derives the qualification, a thinned viscosity curve and the first
 * and last ramp. comparisonFields and comparisonCsv format those results and blank the requirement
 * columns for a test judged without one.
 */
#include "testcomparison.h"
#include "qualificationtable.h"
#include "viscositycurve.h"
#include "review/decimation.h"
#include "rheology/resultstablemodel.h"
#include "sequences/unitsystem.h"
#include "store/testinfotable.h"
#include "store/testresulttable.h"
#include "storedtest.h"

using namespace sequences;
using namespace store;

namespace qualify {

namespace {

// Columns of qualify's figures that need a requirement: min, required,
// reached, held, break, verdict.
constexpr int kRequirementColumns[] = {2, 3, 6, 7, 8, 9};

// Tests without a requirement are skipped. For example, 170, none, 170 gives 170, while 170, 100
// gives none, and so does an all-empty list.
std::optional<double> commonStoredRate(const QList<std::optional<Requirement>> &stored)
{
    std::optional<double> rate;
    for (const auto &r : stored) {
        if (!r)
            continue;
        if (rate && *rate != r->rate)
            return std::nullopt;
        rate = r->rate;
    }
    return rate;
}

// Quotes only cells holding a comma, quote or line break, doubling inner quotes: a"b,c becomes
// "a""b,c".
QString csvCell(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void appendRamp(QStringList &fields, const std::optional<rheology::RampResult> &ramp)
{
    // Two empty cells keep the n' and K' columns aligned for a test without ramps.
    if (!ramp) {
        fields << QString() << QString();
        return;
    }
    // Fixed digits whatever the station's units, as the CGS results table.
    rheology::ResultsTableModel::RowCells cells;
    rheology::ResultsTableModel::fillRow(cells, *ramp, UnitSystem::CGS);
    fields << cells[rheology::ResultsTableModel::ColNPrime] << cells[rheology::ResultsTableModel::ColKPrime];
}

} // namespace

QString TestComparison::choose(const CandidateTest &test)
{
    // An already chosen test is accepted without a second copy, so the limit counts distinct
    // tests.
    if (isChosen(test.testId))
        return {};
    if (m_chosen.size() >= kMaxTests)
        return QObject::tr("At most %1 tests can be compared: remove one before adding \"%2\".")
            .arg(kMaxTests)
            .arg(test.name);
    m_chosen.append(test);
    return {};
}

void TestComparison::remove(qint64 testId)
{
    m_chosen.removeIf([testId](const CandidateTest &t) { return t.testId == testId; });
}

bool TestComparison::isChosen(qint64 testId) const
{
    return std::any_of(m_chosen.cbegin(), m_chosen.cend(),
                       [testId](const CandidateTest &t) { return t.testId == testId; });
}

QList<ComparedTest> TestComparison::compare(DatabaseConnection *connection, QString *problem) const
{
    QList<std::optional<Requirement>> stored;
    QList<TestInfoRow> infos;
    for (const CandidateTest &t : m_chosen) {
        const std::optional<TestInfoRow> info = TestInfoTable(connection).findById(t.testId);
        if (!info) {
            if (problem)
                *problem = QObject::tr("The test \"%1\" is no longer stored.").arg(t.name);
            return {};
        }
        infos.append(*info);
        // With an entered requirement, stored ones are not read, so fallbackRate comes out as
        // kDefaultRate; every test then takes the entered rate anyway.
        stored.append(m_entered ? std::nullopt : storedRequirement(connection, t.testId));
    }
    // A test without a requirement is drawn at the rate the others share.
    const double fallbackRate = commonStoredRate(stored).value_or(Requirement::kDefaultRate);

    QList<ComparedTest> compared;
    for (qsizetype i = 0; i < m_chosen.size(); ++i) {
        ComparedTest c;
        c.testId = m_chosen[i].testId;
        c.name = infos[i].testName;
        c.requirement = m_entered ? m_entered : stored[i];
        c.rate = c.requirement ? c.requirement->rate : fallbackRate;
        // One read of the samples serves the curve, the figures and the ramps.
        const std::vector<TestResultRow> samples = TestResultTable::readSamples(connection, c.testId);
        // A test without a requirement is qualified against a default Requirement at its rate,
        // with minViscosity 0 and no break level. Its requirement columns are blanked later.
        Requirement judged;
        judged.rate = c.rate;
        c.qualification = qualifySamples(c.requirement.value_or(judged), samples);
        c.curve = review::decimateMinMax(viscosityCurve(samples, c.rate), kDrawBuckets);
        const rheology::RampEvaluation ramps = rheology::EvaluateRamps(infos[i], samples);
        // When no ramp is evaluated, both ramps stay empty and their n' and K' cells come out
        // empty.
        if (!ramps.results.isEmpty()) {
            c.firstRamp = ramps.results.first();
            c.lastRamp = ramps.results.last();
        }
        compared.append(c);
    }
    // Cleared only on success; the early return for a deleted test leaves its message there
    // instead.
    if (problem)
        problem->clear();
    return compared;
}

std::optional<Requirement> sharedRequirement(const QList<ComparedTest> &tests)
{
    std::optional<Requirement> shared;
    for (const ComparedTest &t : tests) {
        // One test without a requirement, or any two that differ, gives none, and so does an empty
        // list.
        if (!t.requirement || (shared && !(*shared == *t.requirement)))
            return std::nullopt;
        shared = t.requirement;
    }
    return shared;
}

QStringList comparisonCsvHeader()
{
    return csvHeader()
        + QStringList{QStringLiteral("first_n_prime"), QStringLiteral("first_k_prime"), QStringLiteral("last_n_prime"),
                      QStringLiteral("last_k_prime")};
}

QStringList comparisonHeader()
{
    return tableHeader()
        + QStringList{QStringLiteral("First n'"), QStringLiteral("First K'\n(lbf·s^n/100ft²)"),
                      QStringLiteral("Last n'"), QStringLiteral("Last K'\n(lbf·s^n/100ft²)")};
}

QStringList comparisonFields(const ComparedTest &test)
{
    Requirement shown;
    shown.rate = test.rate;
    QStringList f = fields(test.name, test.requirement.value_or(shown), test.qualification);
    // Cleared after formatting, so fields() still gets a full Requirement. The indices in
    // kRequirementColumns must match csvHeader's column order.
    if (!test.requirement)
        for (int column : kRequirementColumns)
            f[column].clear();
    appendRamp(f, test.firstRamp);
    appendRamp(f, test.lastRamp);
    return f;
}

QByteArray comparisonCsv(const QList<ComparedTest> &tests)
{
    QList<QStringList> lines{comparisonCsvHeader()};
    for (const ComparedTest &t : tests)
        lines.append(comparisonFields(t));
    QByteArray out;
    for (const QStringList &cells : lines) {
        QStringList quoted;
        for (const QString &cell : cells)
            quoted << csvCell(cell);
        // Each line, header first, is UTF-8 and ends with a single '\n'.
        out += quoted.join(QLatin1Char(',')).toUtf8() + '\n';
    }
    return out;
}

} // namespace qualify
