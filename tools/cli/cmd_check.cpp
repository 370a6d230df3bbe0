// rovudaze-cli check: is the station database sound?
#include "command.h"
#include "reports/reportdata.h"
#include "store/databasecheck.h"
#include "store/databaseconnection.h"
#include <QCommandLineParser>

namespace {

const char kUsage[] = "check                                                  integrity and foreign-key checks of the "
                      "database (exit 0 sound, 1 problems)";

int runCheck(const QStringList &arguments)
{
    QCommandLineParser parser;
    if (!parser.parse(QStringList{QStringLiteral("check")} + arguments) || !parser.positionalArguments().isEmpty()) {
        cli::err() << "rovudaze-cli check: " << (parser.errorText().isEmpty() ? QStringLiteral("no arguments expected")
                                                                               : parser.errorText())
                   << "\n";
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
    const databasecheck::Report report = databasecheck::run(connection.get());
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
