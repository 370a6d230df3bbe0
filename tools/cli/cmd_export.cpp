// rovudaze-cli export csv: every sample of a saved test for other tools.
#include "command.h"
#include "reports/csvexport.h"
#include "store/databaseconnection.h"
#include "store/storeerror.h"
#include <QCommandLineParser>

using namespace store;

namespace {

// Writes every sample of one saved test to a CSV file in time order. runExport checks the format
// word and the two required options, then checks the output path before reading the database. It
// then opens the station database, looks the test up by name, passes its samples to the CSV writer
// and prints how many were written. Every failure, usage errors included, exits 1 through fail.
const char kUsage[] = "export csv --test NAME --out FILE                     all samples of a saved test as CSV";

int fail(const QString &message)
{
    cli::err() << "rovudaze-cli export: " << message << "\n";
    return 1;
}

int runExport(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("format"), QStringLiteral("csv"));
    parser.addOption({QStringLiteral("test"), QStringLiteral("Name of the saved test."), QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("Output file."), QStringLiteral("FILE")});
    if (!parser.parse(QStringList{QStringLiteral("export")} + arguments))
        return fail(parser.errorText());
    // The positional arguments must be exactly the single word csv; none, another word or extra
    // words are refused.
    if (parser.positionalArguments() != QStringList{QStringLiteral("csv")})
        return fail(QStringLiteral("the only export format is csv.\nusage: %1").arg(QLatin1String(kUsage)));
    const QString test = parser.value(QStringLiteral("test"));
    const QString out = parser.value(QStringLiteral("out"));
    // An unset option gives an empty value, so this one test covers both a missing and an empty
    // option.
    if (test.isEmpty() || out.isEmpty())
        return fail(QStringLiteral("--test NAME and --out FILE are required."));

    // Said before the test is read; the writer checks again as it starts.
    if (const reports::ReportStatus refused = reports::checkOutputFile(out); !refused.ok())
        return fail(refused.detail);

    QString error;
    QStringList warnings;
    const std::unique_ptr<DatabaseConnection> connection = reports::openStationDatabase(&error, &warnings);
    for (const QString &warning : warnings)
        cli::err() << warning << "\n";
    if (!connection)
        return fail(error);
    TestInfoRow info;
    const reports::ReportStatus found = reports::loadTestInfo(connection.get(), test, info);
    if (!found.ok())
        return fail(found.detail);
    try {
        // Samples are read in time order.
        reports::DatabaseSampleSource samples(connection.get(), info.testId,
                                              reports::DatabaseSampleSource::Order::ByTime);
        const reports::ReportStatus written = reports::writeSamplesCsv(out, samples);
        if (!written.ok())
            return fail(written.detail);
        // The count is read after writing, once the source has been consumed by the writer.
        cli::out() << "Wrote " << out << " (" << samples.count() << " samples)\n";
    } catch (const StoreError &e) {
        // A store error while the samples are read is reported as the connection's read-failure
        // text, with exit 1.
        return fail(connection->readFailureText(e));
    }
    return 0;
}

const bool registered = cli::registerCommand({"export", kUsage, &runExport});

} // namespace
