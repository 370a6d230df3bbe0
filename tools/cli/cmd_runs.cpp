// rovudaze-cli runs: the runs of this station, and ending an interrupted one.
#include "command.h"
#include "store/databaseconnection.h"
#include "store/runrecords.h"
#include "store/storeerror.h"
#include <QCommandLineParser>
#include <QFileInfo>
#include <memory>

using namespace store;

namespace {

// The second line of this text is indented so that it lines up under the description column of the
// first line when the usage is printed.
const char kUsage[] = "runs [--interrupted]                                   the runs of this station, newest first:\n"
                      "                            test, unit, start, end, reason, one per line\n"
                      "runs --end --test NAME       end the interrupted test NAME where it stopped (as interrupted)";

QString timeText(const QDateTime &t)
{
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("-");
}

// Checks how the options are combined, opens the station database and then does one of two things:
// it ends one interrupted run, or it lists runs. It returns 2 for misused options, 1 for a
// configuration, connection or store failure, and 0 on success.
int runRuns(const QStringList &arguments)
{
    QCommandLineParser p;
    p.addOptions(
        {{"interrupted", "only interrupted runs"}, {"end", "end an interrupted run"}, {"test", "test name", "NAME"}});
    // The parser treats the first element as the program name, so "runs" is put in front of the
    // arguments. When a stray positional argument is the only problem, the parser has no error
    // text, so the message falls back to "unexpected argument".
    if (!p.parse(QStringList{QStringLiteral("runs")} + arguments) || !p.positionalArguments().isEmpty()) {
        cli::err() << "rovudaze-cli runs: "
                   << (p.errorText().isEmpty() ? QStringLiteral("unexpected argument") : p.errorText())
                   << "\nusage: rovudaze-cli " << kUsage << "\n";
        return 2;
    }
    // An empty value, as in "--end --test ''", is refused just like a missing --test.
    if (p.isSet("end") && p.value("test").isEmpty()) {
        cli::err() << "rovudaze-cli runs: --end needs --test NAME\n";
        return 2;
    }
    // Together with the check above, this means --test and --end can only be used as a pair.
    if (p.isSet("test") && !p.isSet("end")) {
        cli::err() << "rovudaze-cli runs: --test goes with --end\n";
        return 2;
    }
    // Read and written like run does (the record table is created when
    // missing), but a missing database file is not made here.
    QString configError;
    const DatabaseConfig config = DatabaseConfig::fromCurrentDirectory(&configError);
    if (!configError.isEmpty()) {
        cli::err() << "rovudaze-cli runs: " << configError << "\n";
        return 1;
    }
    for (const QString &warning : config.warnings)
        cli::err() << warning << "\n";
    // PostgreSQL configurations skip this check.
    if (!config.isPostgres() && !QFileInfo::exists(config.file)) {
        cli::err() << "rovudaze-cli runs: No database file \"" << config.file << "\" here.\n";
        return 1;
    }
    // The connection is held in a pointer that lives for the whole function, so the catch block
    // below can still call readFailureText on it.
    const auto connection = std::make_unique<DatabaseConnection>(config);
    if (!connection->open()) {
        cli::err() << "rovudaze-cli runs: " << connection->lastError() << "\n";
        return 1;
    }
    RunRecords records(connection.get());
    try {
        if (p.isSet("end")) {
            const QString name = p.value("test");
            const std::optional<RunRecordRow> run = records.interruptedRun(name);
            if (!run) {
                cli::err() << "rovudaze-cli runs: the test \"" << name << "\" has no interrupted run on this station\n";
                return 1;
            }
            // A false result means the run changed between the lookup above and this update. The
            // command reports that nothing was changed and exits with 1.
            if (!records.endInterrupted(*run)) {
                cli::err() << "rovudaze-cli runs: the run of test \"" << name
                           << "\" has just been ended, resumed or shown to go on; nothing was changed\n";
                return 1;
            }
            cli::out() << "Test \"" << name << "\" ended as interrupted.\n";
            return 0;
        }
        // With --interrupted only interrupted runs are listed; without it, all runs are listed.
        const QList<RunRecordRow> rows = p.isSet("interrupted") ? records.interrupted() : records.runs();
        for (const RunRecordRow &r : rows) {
            // A run that ended with reason R and detail D shows "R: D". For an open run this text
            // is replaced by "running" or "interrupted", depending on isRunAlive.
            QString reason = r.endReason;
            if (!r.endDetail.isEmpty())
                reason += QStringLiteral(": ") + r.endDetail;
            if (r.isOpen())
                reason = records.isRunAlive(r) ? QStringLiteral("running") : QStringLiteral("interrupted");
            // A time that is not valid prints as "-", so an open run shows "-" in its end column.
            cli::out() << r.testName << " | unit " << r.unit << " | " << timeText(r.startTime) << " | "
                       << timeText(r.endTime) << " | " << reason << "\n";
        }
    } catch (const StoreError &e) {
        // Identity errors are shown with their own description; every other store error is worded
        // by the connection.
        cli::err() << "rovudaze-cli runs: "
                   << (e.code() == StoreError::Code::Identity ? e.description() : connection->readFailureText(e))
                   << "\n";
        return 1;
    }
    return 0;
}

// Runs during static initialisation; the stored value exists only so that the call is made.
const bool registered = cli::registerCommand({"runs", kUsage, &runRuns});

} // namespace
