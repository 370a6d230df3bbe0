// rovudaze-cli qualify: saved tests against a job requirement.
#include "command.h"
#include "qualify/qualificationtable.h"
#include "qualify/storedtest.h"
#include "sequences/fieldchecks.h"
#include "store/databaseconnection.h"
#include "store/storeerror.h"
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <limits>

using namespace sequences;
using namespace store;

namespace {

// Usage text: it goes to the command registry and follows parse errors and a missing --test in
// refusals; its last line lists the exit statuses that runQualify returns.
const char kUsage[] =
    "qualify --test NAME [--test NAME...] [--min-viscosity CP --for MINUTES] [--rate R] [--persist MINUTES]\n"
    "          [--break-below CP] [--format table|csv]\n"
    "                            saved tests against a job requirement (without --min-viscosity, each test's\n"
    "                            stored one); exit 0 all pass, 1 any fails, 2 bad options, unknown test or read error";

// Exit statuses.
constexpr int kAllPass = 0;
// Returned only when every option and read succeeded and at least one test's qualification did not
// pass.
constexpr int kSomeFail = 1;
// Returned for every refusal: bad options, an unknown test, a test with no usable requirement, or
// a database error.
constexpr int kRefused = 2;

// Every refusal path goes through here, so each one prints one prefixed message on standard error
// and ends with exit 2.
int refuse(const QString &message)
{
    cli::err() << "rovudaze-cli qualify: " << message << "\n";
    return kRefused;
}

// The two false flags leave both ends open, so above(0) refuses 0 but takes 0.1, and nothing above
// it is refused; the same flags on --max-hours in run mean "above 0".
FieldChecks::Range above(double low)
{
    return FieldChecks::Range{low, std::numeric_limits<double>::infinity(), false, false};
}

// The number options given, each checked against its range.
struct NumberOptions
{
    // Each field stays nullopt unless its option was given and passed its range check in
    // readNumbers.
    std::optional<double> rate, minViscosity, requiredMinutes, breakViscosity, persistMinutes;
};

// Returns the first problem found, or an empty string; the options are checked in the table's
// order, so with a bad --rate and a bad --for only the --rate problem is reported.
QString readNumbers(const QCommandLineParser &p, NumberOptions &numbers)
{
    const struct
    {
        const char *option;
        FieldChecks::Range range;
        const char *example;
        // A pointer to member, so one loop can write each parsed value into its own field of
        // numbers.
        std::optional<double> NumberOptions::*field;
    } options[] = {
        {"rate", above(0), "100", &NumberOptions::rate},
        {"min-viscosity", above(0), "200", &NumberOptions::minViscosity},
        {"for", FieldChecks::atLeast(0), "120", &NumberOptions::requiredMinutes},
        {"break-below", above(0), "50", &NumberOptions::breakViscosity},
        {"persist", FieldChecks::atLeast(0), "5", &NumberOptions::persistMinutes},
    };
    for (const auto &o : options) {
        const QString name = QString::fromLatin1(o.option);
        if (!p.isSet(name))
            continue;
        const QString text = p.value(name);
        // The range check runs before fullNumber, so a value is stored only once it has been
        // accepted.
        if (const QString problem =
                FieldChecks::numberProblem(QStringLiteral("--") + name, text, o.range, QString::fromLatin1(o.example));
            !problem.isEmpty())
            return problem;
        numbers.*o.field = FieldChecks::fullNumber(text);
    }
    // Either both are given or neither: "--min-viscosity 200" alone is refused, and so is "--for
    // 120" alone.
    if (numbers.minViscosity.has_value() != numbers.requiredMinutes.has_value())
        return QStringLiteral("--min-viscosity CP and --for MINUTES go together");
    return {};
}

// The options' requirement, or the test's stored one with the options that
// are given in place of its own.
std::optional<qualify::Requirement> requirementFor(const qualify::StoredTest &test, const NumberOptions &numbers)
{
    // With --min-viscosity the requirement is built fresh and any stored one is ignored; otherwise
    // the stored one is copied, and may be empty.
    std::optional<qualify::Requirement> r;
    if (numbers.minViscosity) {
        r = qualify::Requirement{};
        r->minViscosity = *numbers.minViscosity;
        // Safe to dereference: readNumbers refuses --min-viscosity without --for.
        r->requiredMinutes = *numbers.requiredMinutes;
    } else {
        r = test.requirement;
    }
    // No stored requirement and no --min-viscosity: the empty result makes runQualify refuse the
    // test.
    if (!r)
        return r;
    // --rate, --persist and --break-below override the value in either case, whether the
    // requirement came from the options or was stored.
    if (numbers.rate)
        r->rate = *numbers.rate;
    if (numbers.persistMinutes)
        r->persistMinutes = *numbers.persistMinutes;
    if (numbers.breakViscosity)
        r->breakViscosity = numbers.breakViscosity;
    return r;
}

// Quotes a cell only when it holds a comma, a double quote, CR or LF, and doubles each inner
// quote; for example a"b,c becomes "a""b,c" while plain text passes through unchanged.
QString csvCell(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Writes each row as one line, with every cell quoted by csvCell and joined by commas.
void printCsv(const QList<QStringList> &lines)
{
    for (const QStringList &cells : lines) {
        QStringList quoted;
        for (const QString &cell : cells)
            quoted << csvCell(cell);
        cli::out() << quoted.join(QLatin1Char(',')) << "\n";
    }
}

// Takes the rows by value because it rewrites empty cells; the column count is taken from the
// header row.
void printAligned(QList<QStringList> lines)
{
    QList<int> widths(lines.first().size(), 0);
    for (QStringList &cells : lines)
        for (int c = 0; c < cells.size(); ++c) {
            // An empty cell is printed as "-" and counted as one character wide, so a blank value
            // still shows up as a column.
            if (cells[c].isEmpty())
                cells[c] = QStringLiteral("-");
            // Each column's width is its widest cell: a column holding "pass" and "-" gets width
            // 4, so its cells are padded to 6 characters.
            widths[c] = qMax(widths[c], int(cells[c].size()));
        }
    for (const QStringList &cells : std::as_const(lines)) {
        QString line;
        for (int c = 0; c < cells.size(); ++c)
            line += c + 1 < cells.size() ? cells[c].leftJustified(widths[c] + 2) : cells[c];
        cli::out() << line << "\n";
    }
}

int runQualify(const QStringList &arguments)
{
    QCommandLineParser p;
    p.addOptions({
        {"test", "saved test (repeatable)", "NAME"},
        {"min-viscosity", "minimum viscosity, cP", "CP"},
        {"for", "required minutes at or above it", "MINUTES"},
        {"rate", "reference shear rate, 1/s", "R"},
        {"persist", "minutes a drop must last", "MINUTES"},
        {"break-below", "break level, cP", "CP"},
        {"format", "table or csv", "FORMAT"},
    });
    // The parser treats the first entry as the program name, so "qualify" is put in front to keep
    // the user's first option from being dropped.
    if (!p.parse(QStringList{QStringLiteral("qualify")} + arguments))
        return refuse(p.errorText() + QStringLiteral("\nusage: rovudaze-cli ") + QLatin1String(kUsage));
    if (!p.positionalArguments().isEmpty())
        return refuse(QStringLiteral("unexpected argument \"%1\"").arg(p.positionalArguments().first()));
    const QStringList names = p.values(QStringLiteral("test"));
    // Refuses both a missing --test and an empty one such as --test "".
    if (names.isEmpty() || names.contains(QString()))
        return refuse(QStringLiteral("--test NAME is required\nusage: rovudaze-cli ") + QLatin1String(kUsage));
    // The value is lowercased first, so "CSV" is accepted; the default is table.
    const QString format =
        p.isSet(QStringLiteral("format")) ? p.value(QStringLiteral("format")).toLower() : QStringLiteral("table");
    if (format != QLatin1String("table") && format != QLatin1String("csv"))
        return refuse(QStringLiteral("--format: expected table or csv, not \"%1\"").arg(format));
    NumberOptions numbers;
    if (const QString problem = readNumbers(p, numbers); !problem.isEmpty())
        return refuse(problem);

    QString configError;
    // The database settings come from the working directory; warnings are printed, but only an
    // error text refuses.
    DatabaseConfig config = DatabaseConfig::fromCurrentDirectory(&configError);
    if (!configError.isEmpty())
        return refuse(configError);
    for (const QString &warning : config.warnings)
        cli::err() << warning << "\n";
    // Only reads: works on a read-only copy and never disturbs a running station.
    config.readOnly = true;
    // A file database must already exist in the current directory, so nothing is created by
    // opening it; Postgres settings skip this check.
    if (!config.isPostgres() && !QFileInfo::exists(QDir::current().absoluteFilePath(config.file)))
        return refuse(QStringLiteral("no database \"%1\" in %2").arg(config.file, QDir::currentPath()));
    DatabaseConnection connection(config);
    if (!connection.open())
        return refuse(connection.lastError());

    // Every test is read and judged before anything is printed: an error
    // leaves standard output empty.
    QList<QStringList> lines{format == QLatin1String("csv") ? qualify::csvHeader() : qualify::tableHeader()};
    bool allPass = true;
    for (const QString &name : names) {
        try {
            // findStoredTest and qualifyStoredTest can throw StoreError, which is caught below and
            // refuses the whole run.
            const std::optional<qualify::StoredTest> test = qualify::findStoredTest(&connection, name);
            if (!test)
                return refuse(QStringLiteral("--test: no test named \"%1\" in %2").arg(name, config.describe()));
            const std::optional<qualify::Requirement> requirement = requirementFor(*test, numbers);
            if (!requirement)
                return refuse(QStringLiteral("test \"%1\" has no job requirement stored; give --min-viscosity CP "
                                             "--for MINUTES")
                                  .arg(name));
            // Checks the requirement as combined: a stored one with an override such as --rate can
            // still be refused here.
            if (const QString problem = requirement->problem(qualify::qualifyOptionNames()); !problem.isEmpty())
                return refuse(QStringLiteral("test \"%1\": %2").arg(name, problem));
            const qualify::Qualification q = qualify::qualifyStoredTest(&connection, test->testId, *requirement);
            // A failing test still gets its row and the loop goes on; allPass only records that at
            // least one test failed.
            allPass = allPass && q.passed;
            lines << qualify::fields(test->name, *requirement, q);
        } catch (const StoreError &e) {
            // A read failure on any test discards every row gathered so far.
            return refuse(QStringLiteral("test \"%1\": %2").arg(name, connection.readFailureText(e)));
        }
    }
    if (format == QLatin1String("csv"))
        printCsv(lines);
    else
        printAligned(lines);
    return allPass ? kAllPass : kSomeFail;
}

// Registers the command during static initialization; the bool exists only so the call has
// somewhere to run.
const bool registered = cli::registerCommand({"qualify", kUsage, &runQualify});

} // namespace
