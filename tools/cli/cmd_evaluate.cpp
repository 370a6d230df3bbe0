// rovudaze-cli evaluate: the ramp results table of a saved test.
#include "command.h"
#include "rheology/flowmodelstablemodel.h"
#include "rheology/resultstablemodel.h"
#include "rheology/storedevaluation.h"
#include "sequences/stationsettings.h"
#include "store/databaseconnection.h"
#include "store/storeerror.h"
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

using namespace sequences;
using namespace store;

namespace {

using rheology::FlowModelKind;
using rheology::ResultsTableModel;

// Prints the ramp results of one saved test: either the power-law results grid, or a Bingham or
// Herschel-Bulkley flow-model table, as aligned text or as CSV. runEvaluate checks the options and
// takes the unit system from --units or the station settings file. It then opens the database
// read-only, evaluates the stored test and turns the result into rows, header first. The row
// builders only produce text cells; printCsv and printAligned decide quoting and alignment. Both
// formats therefore carry the same content, except that the flow-model table adds units to its
// headers and names the reason for a failed fit.
const char kUsage[] =
    "evaluate --test NAME [--units cgs|ei|si] [--format table|csv] [--model power-law|bingham|herschel-bulkley]"
    "   ramp results table of a saved test";

// The default code 1 is for failures at run time; callers pass 2 for usage errors.
int fail(const QString &message, int code = 1)
{
    cli::err() << "rovudaze-cli evaluate: " << message << "\n";
    return code;
}

// The station's unit system from initial.txt, CGS without the file. A file
// that is there but cannot be read is refused (problem set): its numbers
// would otherwise be printed in units the station does not use.
int stationUnitSystem(QString *problem)
{
    // On a failed read, settings still holds defaults or partial values and its unitSystem is
    // returned, so the caller must check problem before using the result.
    StationSettings settings;
    if (!QFileInfo::exists(StationSettings::fileName()))
        return UnitSystem::CGS;
    const StationSettings::ReadResult read = StationSettings::read(StationSettings::fileName(), settings);
    if (!read.ok)
        *problem =
            read.message.section(QStringLiteral(". "), 0, 0) + QStringLiteral(". Mend it, or give --units cgs|ei|si.");
    return settings.unitSystem;
}

// Header lines on one line: "Time  (Min)" becomes "Time (Min)".
QString headerCell(const ResultsTableModel &table, int column)
{
    return table.headerLines(column).join(QLatin1Char(' ')).simplified();
}

QString csvCell(const QString &text)
{
    // Quoting follows the usual CSV rule: a cell is quoted only when it contains a comma, a quote,
    // CR or LF, and inner quotes are doubled, so a"b becomes "a""b".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QList<QStringList> tableLines(const ResultsTableModel &table)
{
    QList<QStringList> lines;
    QStringList header;
    for (int c = 0; c < ResultsTableModel::ColumnCount; ++c)
        header << headerCell(table, c);
    lines << header;
    // Ramp rows are read from 1 through rampRowCount inclusive, and each row gets all ColumnCount
    // cells, so every line is as long as the header.
    for (int k = 1; k <= table.rampRowCount(); ++k) {
        QStringList cells;
        for (int c = 0; c < ResultsTableModel::ColumnCount; ++c)
            cells << table.cellText(k, c);
        lines << cells;
    }
    return lines;
}

void printCsv(const QList<QStringList> &lines)
{
    for (const QStringList &cells : lines) {
        QStringList quoted;
        for (const QString &cell : cells)
            quoted << csvCell(cell);
        cli::out() << quoted.join(QLatin1Char(',')) << "\n";
    }
}

// One line per ramp with a result. The CSV keeps bare column names and
// leaves a failed fit's fields empty; the table adds the units and says
// why a fit failed.
QList<QStringList> flowModelLines(const rheology::RampEvaluation &evaluation, FlowModelKind model, int units,
                                  bool forTable)
{
    QList<QStringList> lines;
    QStringList header = rheology::flowModelCsvHeader(model);
    if (forTable) {
        const QStringList unitNames = rheology::flowModelCsvUnits(model, units);
        // unitNames is one shorter than the header: unitNames[c - 1] labels header[c], and the
        // first column gets no unit; an empty unit name leaves its column header bare.
        for (int c = 1; c < header.size(); ++c)
            if (!unitNames[c - 1].isEmpty())
                header[c] += QStringLiteral(" (%1)").arg(unitNames[c - 1]);
    }
    lines << header;
    for (const rheology::RampResult &r : evaluation.results) {
        QStringList fields = rheology::flowModelCsvFields(r, model, units);
        const rheology::FlowFitStatus status =
            model == FlowModelKind::Bingham ? r.flowModels.bingham.status : r.flowModels.herschelBulkley.status;
        if (forTable && status != rheology::FlowFitStatus::Fitted)
            fields[1] = QString::fromLatin1(rheology::flowFitStatusText(status));
        lines << fields;
    }
    return lines;
}

void printAligned(const QList<QStringList> &lines)
{
    QList<int> widths;
    for (const QStringList &cells : lines)
        for (int c = 0; c < cells.size(); ++c) {
            // Rows may differ in length, so the widths list grows as longer rows appear; each
            // width ends as the longest cell in its column across all lines.
            if (c >= widths.size())
                widths << 0;
            widths[c] = qMax(widths[c], int(cells[c].size()));
        }
    for (const QStringList &cells : lines) {
        QString line;
        for (int c = 0; c < cells.size(); ++c) {
            // The last cell is padded too; the trailing spaces are trimmed below.
            line += cells[c].leftJustified(widths[c]);
            if (c + 1 < cells.size())
                line += QLatin1String("  ");
        }
        // A row without a result stays an empty line.
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        cli::out() << line << "\n";
    }
}

int runEvaluate(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("test"), QStringLiteral("Name of the saved test."), QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("units"), QStringLiteral("cgs, ei or si."), QStringLiteral("SYSTEM")});
    parser.addOption({QStringLiteral("format"), QStringLiteral("table or csv."), QStringLiteral("FORMAT")});
    parser.addOption(
        {QStringLiteral("model"), QStringLiteral("power-law, bingham or herschel-bulkley."), QStringLiteral("MODEL")});
    // "evaluate" stands in as the program name that QCommandLineParser expects first.
    if (!parser.parse(QStringList{QStringLiteral("evaluate")} + arguments))
        return fail(parser.errorText(), 2);
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()), 2);
    const QString testName = parser.value(QStringLiteral("test"));
    // An option given with an empty value is refused like a missing one.
    if (!parser.isSet(QStringLiteral("test")) || testName.isEmpty())
        return fail(QStringLiteral("--test NAME is required\nusage: rovudaze-cli %1").arg(QLatin1String(kUsage)), 2);

    int units = UnitSystem::CGS;
    // Without --units the station settings decide, and an unreadable settings file ends the
    // command with code 2.
    if (!parser.isSet(QStringLiteral("units"))) {
        QString problem;
        units = stationUnitSystem(&problem);
        if (!problem.isEmpty())
            return fail(problem, 2);
    } else {
        // Lower-cased, so "CGS" and "cgs" both match.
        const QString u = parser.value(QStringLiteral("units")).toLower();
        if (u == QLatin1String("cgs"))
            units = UnitSystem::CGS;
        else if (u == QLatin1String("ei"))
            units = UnitSystem::EI;
        else if (u == QLatin1String("si"))
            units = UnitSystem::SI;
        else
            return fail(QStringLiteral("unknown unit system \"%1\" (use cgs, ei or si)").arg(u), 2);
    }
    // Format and model are lower-cased and default to table and power-law.
    const QString format = parser.isSet(QStringLiteral("format")) ? parser.value(QStringLiteral("format")).toLower()
                                                                  : QStringLiteral("table");
    if (format != QLatin1String("table") && format != QLatin1String("csv"))
        return fail(QStringLiteral("unknown format \"%1\" (use table or csv)").arg(format), 2);
    const QString model = parser.isSet(QStringLiteral("model")) ? parser.value(QStringLiteral("model")).toLower()
                                                                : QStringLiteral("power-law");
    if (model != QLatin1String("power-law") && model != QLatin1String("bingham")
        && model != QLatin1String("herschel-bulkley"))
        return fail(QStringLiteral("unknown model \"%1\" (use power-law, bingham or herschel-bulkley)").arg(model), 2);

    QString configError;
    DatabaseConfig config = DatabaseConfig::fromCurrentDirectory(&configError);
    if (!configError.isEmpty())
        return fail(configError);
    for (const QString &warning : config.warnings)
        cli::err() << warning << "\n";
    // Only reads: works on a read-only folder and never removes another
    // process's WAL on closing.
    config.readOnly = true;
    // Reading must not leave a new empty database behind in a wrong directory.
    if (!config.isPostgres() && !QFileInfo::exists(QDir::current().absoluteFilePath(config.file)))
        return fail(QStringLiteral("no database \"%1\" in %2").arg(config.file, QDir::currentPath()));

    DatabaseConnection connection(config);
    if (!connection.open())
        return fail(connection.lastError());
    try {
        // A name that is not found is reported with the database description, so a wrong directory
        // is easy to see.
        const rheology::StoredTestEvaluation stored = rheology::EvaluateStoredTest(&connection, testName);
        if (!stored.found)
            return fail(QStringLiteral("no test named \"%1\" in %2").arg(testName, config.describe()));
        QList<QStringList> lines;
        if (model == QLatin1String("power-law")) {
            ResultsTableModel table;
            // The grid header is set for the unit system and the model reset to it before
            // showEvaluation fills in the ramps.
            table.setResultsGridHeader(units);
            table.resetToHeader();
            table.showEvaluation(stored.evaluation, units);
            lines = tableLines(table);
        } else {
            lines = flowModelLines(stored.evaluation,
                                   model == QLatin1String("bingham") ? FlowModelKind::Bingham
                                                                     : FlowModelKind::HerschelBulkley,
                                   units, format == QLatin1String("table"));
        }
        if (format == QLatin1String("csv"))
            printCsv(lines);
        else
            printAligned(lines);
    } catch (const StoreError &e) {
        // StoreError is caught before std::exception so that it gets the connection's read-failure
        // text.
        return fail(connection.readFailureText(e));
    } catch (const std::exception &e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
    return 0;
}

const bool registered = cli::registerCommand({"evaluate", kUsage, &runEvaluate});

} // namespace
