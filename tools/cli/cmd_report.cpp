// rovudaze-cli report brief|excel|data: the reports of a saved test as files.
#include "command.h"
#include "reports/briefreport.h"
#include "reports/excelreport.h"
#include "reports/reportblocks.h"
#include "reports/paint/datareportpainter.h"
#include "reports/paint/textreportpainter.h"
#include "store/databaseconnection.h"
#include "store/runrecords.h"
#include "store/storeerror.h"
#include <QCommandLineParser>

using namespace store;

namespace {

// Usage text for all three report kinds; it is shown when the kind is missing or unknown.
const char kUsage[] = "report brief --test NAME (--pdf FILE | --text FILE)   brief report of a saved test\n"
                      "  report excel --test NAME --out FILE.xlsx               spreadsheet detail report\n"
                      "  report data --test NAME --pdf FILE                     printed data report as PDF";

// Every failure, whether a bad option, a load error or a write error, gives exit status 1 and a
// message on standard error.
int fail(const QString &message)
{
    cli::err() << "rovudaze-cli report: " << message << "\n";
    return 1;
}

// Turns a writer's status into the exit code, printing "Wrote FILE" on standard output only on
// success.
int finish(const reports::ReportStatus &status, const QString &fileName)
{
    if (!status.ok())
        return fail(status.detail);
    cli::out() << "Wrote " << fileName << "\n";
    return 0;
}

// runReport has already made sure that exactly one of pdf or text is non-empty; the PDF is chosen
// when it is set, and the text file otherwise.
int runBrief(DatabaseConnection *connection, const QString &test, const QString &pdf, const QString &text)
{
    reports::TestReportData data;
    const reports::ReportStatus loaded = reports::loadTestReportData(connection, test, data);
    if (!loaded.ok())
        return fail(loaded.detail);
    // The page lines are built once and used by either writer.
    const QStringList lines = reports::briefReportPageLines(data);
    if (!pdf.isEmpty())
        return finish(reports::writeTextReportPdf(pdf, lines, test), pdf);
    return finish(reports::writeTextReportFile(text, lines), text);
}

// The loader also fills samples with the test's rows, and the workbook writer takes them through a
// VectorSampleSource.
int runExcel(DatabaseConnection *connection, const QString &test, const QString &out)
{
    reports::TestReportData data;
    std::vector<TestResultRow> samples;
    const reports::ReportStatus loaded = reports::loadTestReportData(connection, test, data, &samples);
    if (!loaded.ok())
        return fail(loaded.detail);
    reports::VectorSampleSource source(samples);
    return finish(reports::writeExcelDetailReport(out, data, source), out);
}

// The test information is read first to get the test id; the gaps, the record and the samples all
// use that id.
int runData(DatabaseConnection *connection, const QString &test, const QString &pdf)
{
    TestInfoRow info;
    const reports::ReportStatus loaded = reports::loadTestInfo(connection, test, info);
    if (!loaded.ok())
        return fail(loaded.detail);
    try {
        const QList<RunGap> gaps = RunRecords(connection).gaps(info.testId);
        const QVector<reports::LabelledValue> record = reports::readDataReportRecord(connection, info.testId);
        // The samples are read from the database in ramp-step then time order rather than gathered
        // beforehand.
        reports::DatabaseSampleSource source(connection, info.testId,
                                             reports::DatabaseSampleSource::Order::ByRampStepTime);
        return finish(reports::writeDataReportPdf(pdf, info, source, {}, gaps, record), pdf);
    } catch (const StoreError &e) {
        return fail(connection->readFailureText(e));
    }
}

int runReport(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("kind"), QStringLiteral("brief, excel or data"));
    parser.addOption({QStringLiteral("test"), QStringLiteral("Name of the saved test."), QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("pdf"), QStringLiteral("Write a PDF file."), QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("text"), QStringLiteral("Write a plain text file."), QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("Write the .xlsx workbook."), QStringLiteral("FILE")});
    // The parser treats the first entry as the program name, so "report" is put in front.
    if (!parser.parse(QStringList{QStringLiteral("report")} + arguments))
        return fail(parser.errorText());

    const QStringList kinds = parser.positionalArguments();
    // value(0) returns an empty string when no kind is given, so the check below refuses both a
    // missing kind and extra positional words.
    const QString kind = kinds.value(0);
    const QString test = parser.value(QStringLiteral("test"));
    const QString pdf = parser.value(QStringLiteral("pdf"));
    const QString text = parser.value(QStringLiteral("text"));
    const QString out = parser.value(QStringLiteral("out"));
    if (kinds.size() != 1
        || (kind != QLatin1String("brief") && kind != QLatin1String("excel") && kind != QLatin1String("data")))
        return fail(QStringLiteral("say which report: brief, excel or data.\nusage: %1").arg(QLatin1String(kUsage)));
    if (test.isEmpty())
        return fail(QStringLiteral("--test NAME is required."));
    // True both when both files are given and when neither is, and both cases are refused.
    if (kind == QLatin1String("brief") && pdf.isEmpty() == text.isEmpty())
        return fail(QStringLiteral("the brief report needs exactly one of --pdf FILE or --text FILE."));
    if (kind == QLatin1String("excel") && out.isEmpty())
        return fail(QStringLiteral("--out FILE.xlsx is required."));
    if (kind == QLatin1String("data") && pdf.isEmpty())
        return fail(QStringLiteral("--pdf FILE is required."));

    // Said before the test is read; the writer checks again as it starts.
    const QString target = kind == QLatin1String("excel") ? out : (pdf.isEmpty() ? text : pdf);
    if (const reports::ReportStatus refused = reports::checkOutputFile(target); !refused.ok())
        return fail(refused.detail);

    QString error;
    QStringList warnings;
    // Warnings are printed whether or not the open succeeds; a null result comes with the error
    // text filled in.
    const std::unique_ptr<DatabaseConnection> connection = reports::openStationDatabase(&error, &warnings);
    for (const QString &warning : warnings)
        cli::err() << warning << "\n";
    if (!connection)
        return fail(error);
    if (kind == QLatin1String("brief"))
        return runBrief(connection.get(), test, pdf, text);
    if (kind == QLatin1String("excel"))
        return runExcel(connection.get(), test, out);
    return runData(connection.get(), test, pdf);
}

const bool registered = cli::registerCommand({"report", kUsage, &runReport, true});

} // namespace
