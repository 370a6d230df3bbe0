// rovudaze-cli check: is the station database sound?
#include "command.h"
#include "audit/auditcheck.h"
#include "reports/reportdata.h"
#include "store/databasecheck.h"
#include "store/databaseconnection.h"
#include "store/storeerror.h"
#include <QCommandLineParser>

using namespace store;

namespace {

// Checks the station database in one of two modes. With no options it runs the database's
// integrity and foreign-key checks, adds the audit trail's problems, and prints each problem
// followed by a summary line. With --test and --digest it only compares one test against the
// digest printed on its report. Exit 0 means sound or unchanged, 1 means problems, a difference or
// a read failure, and 2 means a usage error.
const char kUsage[] =
    "check                                                  integrity and foreign-key checks of the "
    "database,\n"
    "                            the audit trail's chain and every test's digest (exit 0 sound, 1 problems)\n"
    "check --test NAME --digest HEX                         whether the test is still as the report "
    "with that digest shows it (exit 0 same, 1 not)";

int runCheck(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOptions({{"test", "test name", "NAME"}, {"digest", "digest printed on the test's report", "HEX"}});
    // "check" is put in front of the arguments as the program name; errorText() is empty when only
    // a positional argument caused the refusal, hence the fallback message.
    if (!parser.parse(QStringList{QStringLiteral("check")} + arguments) || !parser.positionalArguments().isEmpty()) {
        cli::err() << "rovudaze-cli check: "
                   << (parser.errorText().isEmpty() ? QStringLiteral("no arguments expected") : parser.errorText())
                   << "\n";
        return 2;
    }
    // Comparing the two flags refuses either option given alone.
    if (parser.isSet("test") != parser.isSet("digest")) {
        cli::err() << "rovudaze-cli check: --test NAME and --digest HEX go together\n";
        return 2;
    }
    QString error;
    QStringList warnings;
    const std::unique_ptr<DatabaseConnection> connection = reports::openStationDatabase(&error, &warnings);
    for (const QString &warning : warnings)
        cli::err() << warning << "\n";
    if (!connection) {
        cli::err() << "rovudaze-cli check: " << error << "\n";
        return 1;
    }
    // In digest mode the general checks are skipped entirely.
    if (parser.isSet("test")) {
        try {
            QString detail;
            const bool same =
                audit::checkPrintedDigest(*connection, parser.value("test"), parser.value("digest"), &detail);
            cli::out() << detail << "\n";
            return same ? 0 : 1;
        } catch (const StoreError &e) {
            cli::err() << "rovudaze-cli check: " << connection->readFailureText(e) << "\n";
            return 1;
        }
    }
    // An audit store error becomes one more problem instead of ending the command, so the database
    // findings still print and the exit code becomes 1.
    databasecheck::Report report = databasecheck::run(connection.get());
    try {
        report.problems << audit::checkDatabase(*connection);
    } catch (const StoreError &e) {
        report.problems << QStringLiteral("audit: ") + e.description();
    }
    for (const QString &problem : report.problems)
        cli::out() << problem << "\n";
    if (report.ok())
        cli::out() << connection->config().describe() << ": ok\n";
    else
        cli::out() << connection->config().describe() << ": " << report.problems.size() << " problem(s)\n";
    return report.ok() ? 0 : 1;
}

const bool registered = cli::registerCommand({"check", kUsage, &runCheck});

} // namespace
