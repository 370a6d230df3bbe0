// rovudaze-cli audit, approve, unapprove, delete: the audit trail and the
// changes an auditor looks for.
#include "command.h"
#include "audit/audittrail.h"
#include "audit/testapproval.h"
#include "reports/reportdata.h"
#include "store/databaseconnection.h"
#include "store/storeerror.h"
#include "testinfo/testinfostore.h"
#include <QCommandLineParser>
#include <QFileInfo>
#include <functional>
#include <memory>

using namespace store;
using namespace testinfo;

namespace {

// Each usage text is used both in this file's error messages and in the command's registration
// below.
const char kAuditUsage[] =
    "audit [--test NAME] [--since DATE]                     the audit trail, one record per line "
    "(DATE: yyyy-MM-dd or ISO 8601 time)";
const char kApproveUsage[] = "approve --test NAME --by NAME --meaning TEXT           approve a test: it cannot be "
                             "edited or deleted until withdrawn";
const char kUnapproveUsage[] = "unapprove --test NAME --reason TEXT                    withdraw a test's approval";
const char kDeleteUsage[] = "delete --test NAME --reason TEXT                       delete an unapproved test with its "
                            "samples and additives";

// Parses the options; every one named is required. Exit code 2 on a mistake, else -1.
int parse(QCommandLineParser &p, const char *command, const char *usage, const QStringList &arguments,
          const QStringList &required)
{
    // The command name is put first because QCommandLineParser treats the first element as the
    // program name. When parsing succeeds but positional arguments are left, errorText() is empty,
    // so "unexpected argument" is shown instead.
    if (!p.parse(QStringList{QString::fromLatin1(command)} + arguments) || !p.positionalArguments().isEmpty()) {
        cli::err() << "rovudaze-cli " << command << ": "
                   << (p.errorText().isEmpty() ? QStringLiteral("unexpected argument") : p.errorText())
                   << "\nusage: rovudaze-cli " << usage << "\n";
        return 2;
    }
    for (const QString &option : required) {
        // Trimmed, so an option given with only blanks counts as missing, the same as an option
        // never set.
        if (p.value(option).trimmed().isEmpty()) {
            cli::err() << "rovudaze-cli " << command << ": --" << option << " is needed\nusage: rovudaze-cli " << usage
                       << "\n";
            return 2;
        }
    }
    // -1 means "go on"; every caller returns as soon as the result is 0 or more.
    return -1;
}

// The station's database opened for writing; a missing file is not made.
std::unique_ptr<DatabaseConnection> openForWriting(const char *command)
{
    QString configError;
    const DatabaseConfig config = DatabaseConfig::fromCurrentDirectory(&configError);
    if (!configError.isEmpty()) {
        cli::err() << "rovudaze-cli " << command << ": " << configError << "\n";
        return nullptr;
    }
    for (const QString &warning : config.warnings)
        cli::err() << warning << "\n";
    // A Postgres configuration has no file to check. For a file database, the check runs before
    // open().
    if (!config.isPostgres() && !QFileInfo::exists(config.file)) {
        cli::err() << "rovudaze-cli " << command << ": No database file \"" << config.file << "\" here.\n";
        return nullptr;
    }
    auto connection = std::make_unique<DatabaseConnection>(config);
    if (!connection->open()) {
        cli::err() << "rovudaze-cli " << command << ": " << connection->lastError() << "\n";
        return nullptr;
    }
    return connection;
}

// Returns 0 after printing the work's message, or 1 when the database will not open or the work
// throws a StoreError. The connection is released on every return.
int writeCommand(const char *command, const std::function<QString(DatabaseConnection &)> &work)
{
    const std::unique_ptr<DatabaseConnection> connection = openForWriting(command);
    if (!connection)
        return 1;
    try {
        cli::out() << work(*connection) << "\n";
        return 0;
    } catch (const StoreError &e) {
        cli::err() << "rovudaze-cli " << command << ": " << e.description() << "\n";
        return 1;
    }
}

int runAudit(const QStringList &arguments)
{
    QCommandLineParser p;
    p.addOptions({{"test", "test or sequence name", "NAME"}, {"since", "first day or time", "DATE"}});
    if (const int rc = parse(p, "audit", kAuditUsage, arguments, {}); rc >= 0)
        return rc;
    audit::AuditTrail::Filter filter;
    filter.subject = p.value("test");
    if (p.isSet("since")) {
        const QString text = p.value("since");
        // A full ISO 8601 time is tried first. A plain yyyy-MM-dd date is then taken from the
        // start of that day, in local time.
        filter.since = QDateTime::fromString(text, Qt::ISODate);
        if (!filter.since.isValid())
            filter.since = QDate::fromString(text, Qt::ISODate).startOfDay();
        if (!filter.since.isValid()) {
            cli::err() << "rovudaze-cli audit: --since: \"" << text
                       << "\" is not a date (yyyy-MM-dd) or an ISO 8601 time (yyyy-MM-ddTHH:mm:ss)\n";
            return 2;
        }
    }
    QString error;
    // The audit opens the database with reports::openStationDatabase, a different opener from the
    // one the write commands use.
    const std::unique_ptr<DatabaseConnection> connection = reports::openStationDatabase(&error);
    if (!connection) {
        cli::err() << "rovudaze-cli audit: " << error << "\n";
        return 1;
    }
    try {
        for (const audit::AuditRecord &record : audit::AuditTrail(*connection).records(filter))
            cli::out() << record.line() << "\n";
    } catch (const StoreError &e) {
        // Read failures are worded by the connection's readFailureText rather than by the raw
        // error.
        cli::err() << "rovudaze-cli audit: " << connection->readFailureText(e) << "\n";
        return 1;
    }
    return 0;
}

int runApprove(const QStringList &arguments)
{
    QCommandLineParser p;
    p.addOptions({{"test", "test name", "NAME"}, {"by", "who approves", "NAME"}, {"meaning", "what it means", "TEXT"}});
    if (const int rc = parse(p, "approve", kApproveUsage, arguments, {"test", "by", "meaning"}); rc >= 0)
        return rc;
    // The lambda holds p by reference; this is fine because writeCommand runs it before returning.
    return writeCommand("approve", [&](DatabaseConnection &c) {
        audit::approve(c, p.value("test"), p.value("by"), p.value("meaning"));
        // The printed state comes from reading the approval back after it is written.
        return QStringLiteral("Test \"%1\" %2.").arg(p.value("test"), audit::approvalOf(c, p.value("test"))->text());
    });
}

int runUnapprove(const QStringList &arguments)
{
    QCommandLineParser p;
    p.addOptions({{"test", "test name", "NAME"}, {"reason", "why", "TEXT"}});
    if (const int rc = parse(p, "unapprove", kUnapproveUsage, arguments, {"test", "reason"}); rc >= 0)
        return rc;
    return writeCommand("unapprove", [&](DatabaseConnection &c) {
        audit::withdrawApproval(c, p.value("test"), p.value("reason"));
        return QStringLiteral("The approval of test \"%1\" is withdrawn.").arg(p.value("test"));
    });
}

int runDelete(const QStringList &arguments)
{
    QCommandLineParser p;
    p.addOptions({{"test", "test name", "NAME"}, {"reason", "why", "TEXT"}});
    if (const int rc = parse(p, "delete", kDeleteUsage, arguments, {"test", "reason"}); rc >= 0)
        return rc;
    return writeCommand("delete", [&](DatabaseConnection &c) {
        // remove() returning false means no test has that name. It is thrown as a Constraint
        // StoreError so that writeCommand reports it and exits with 1.
        if (!TestInfoStore(&c).remove(p.value("test"), p.value("reason").trimmed()))
            throw StoreError(StoreError::Code::Constraint, -1,
                             QStringLiteral("The test \"%1\" is not stored.").arg(p.value("test")));
        return QStringLiteral("Test \"%1\" deleted.").arg(p.value("test"));
    });
}

// Registration runs during static initialisation. && stops at the first registration that returns
// false, so the later commands are not registered.
const bool registered = cli::registerCommand({"audit", kAuditUsage, &runAudit})
    && cli::registerCommand({"approve", kApproveUsage, &runApprove})
    && cli::registerCommand({"unapprove", kUnapproveUsage, &runUnapprove})
    && cli::registerCommand({"delete", kDeleteUsage, &runDelete});

} // namespace
