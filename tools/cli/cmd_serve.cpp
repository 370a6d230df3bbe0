// rovudaze-cli serve: the read-only lab monitor of this station's database.
#include "command.h"
#include "monitor/alertsconfig.h"
#include "monitor/alertwatcher.h"
#include "monitor/monitorserver.h"
#include "monitor/requestpolicy.h"
#include "monitor/signalpipe.h"
#include "realtime/clock.h"
#include "reports/reportdata.h"
#include "store/databaseconnection.h"
#include <QCommandLineParser>
#include <QCoreApplication>

using namespace realtime;
using namespace store;

namespace {

// The second line is indented to sit under the description column when the program's command list
// is printed.
const char kUsage[] =
    "serve [--listen ADDR:PORT] [--token-file FILE] [--tls-cert FILE --tls-key FILE] [--alerts FILE]\n"
    "                            the lab monitor in the browser (default 127.0.0.1:8720; read-only)";

// Usage mistakes keep the default code 2. Callers pass 1 when the database or the server fails.
int fail(const QString &message, int code = 2)
{
    cli::err() << "rovudaze-cli serve: " << message << "\n";
    return code;
}

// Builds ServerOptions from the listen address, an optional token and optional TLS, then reads
// optional alert settings. It opens the station database, starts the server, optionally starts an
// alert watcher, and runs the event loop until a stop signal arrives.
int runServe(const QStringList &arguments)
{
    QCommandLineParser p;
    p.addOptions({{"listen", "address and port", "ADDR:PORT", "127.0.0.1:8720"},
                  {"token-file", "file holding the access token", "FILE"},
                  {"tls-cert", "PEM certificate (HTTPS only)", "FILE"},
                  {"tls-key", "PEM private key", "FILE"},
                  {"alerts", "alerts settings", "FILE"}});
    // "serve" is put in front because the parser treats the first element as the program name.
    if (!p.parse(QStringList{QStringLiteral("serve")} + arguments) || !p.positionalArguments().isEmpty())
        return fail((p.errorText().isEmpty() ? QStringLiteral("unexpected argument") : p.errorText())
                    + QStringLiteral("\nusage: rovudaze-cli ") + QLatin1String(kUsage));
    QString error;
    // --listen has a default, so it always has a value; parseListenAddress sets error whenever it
    // returns nothing.
    const std::optional<monitor::ListenAddress> listen = monitor::parseListenAddress(p.value("listen"), &error);
    if (!listen)
        return fail(error);
    monitor::ServerOptions options;
    options.address = listen->address;
    options.port = listen->port;
    // Without --token-file the token stays empty, and the banner below then leaves out "(token
    // required)".
    if (p.isSet("token-file")) {
        const std::optional<QByteArray> token = monitor::readTokenFile(p.value("token-file"), &error);
        if (!token)
            return fail(error);
        options.token = *token;
    }
    // Comparing the two isSet results fails only when exactly one of the two options is given.
    if (p.isSet("tls-cert") != p.isSet("tls-key"))
        return fail(QStringLiteral("--tls-cert and --tls-key go together"));
    if (p.isSet("tls-cert")) {
        // A TLS result that tests false means loading failed, and error holds the reason.
        options.tls = monitor::MonitorServer::loadTls(p.value("tls-cert"), p.value("tls-key"), &error);
        if (!options.tls)
            return fail(error);
    }
    std::optional<monitor::AlertsConfig> alerts;
    if (p.isSet("alerts")) {
        alerts = monitor::AlertsConfig::read(p.value("alerts"), &error);
        if (!alerts)
            return fail(error);
    }

    // Read-only: SQLite opened with QSQLITE_OPEN_READONLY, PostgreSQL in
    // read-only transactions as the configured user.
    QStringList warnings;
    // Warnings are printed before the null check, so they appear even when opening fails.
    const std::unique_ptr<DatabaseConnection> connection = reports::openStationDatabase(&error, &warnings);
    for (const QString &warning : warnings)
        cli::err() << warning << "\n";
    if (!connection)
        return fail(error, 1);

    // The server and the optional watcher share this one clock.
    QtClock clock;
    monitor::MonitorServer server(connection.get(), &clock);
    if (!server.start(options, &error))
        return fail(error, 1);
    // Watches on the same connection and clock; it never blocks the server.
    std::unique_ptr<monitor::AlertWatcher> watcher;
    // The watcher exists only with --alerts. It lives until this function returns, which is after
    // the event loop ends.
    if (alerts)
        watcher = std::make_unique<monitor::AlertWatcher>(connection.get(), *alerts, clock);
    monitor::SignalPipe stopSignals;
    // Set to the signal number by the handler; it stays 0 if the loop ends some other way.
    // Capturing it by reference is valid because exec() runs inside this function.
    int stoppedBy = 0;
    QObject::connect(&stopSignals, &monitor::SignalPipe::stopRequested, [&stoppedBy](int number) {
        stoppedBy = number;
        QCoreApplication::quit();
    });
    // IPv6 hosts are put in brackets for the URL, so ::1 is printed as "[::1]".
    const QString host = options.address.protocol() == QAbstractSocket::IPv6Protocol
        ? QStringLiteral("[%1]").arg(options.address.toString())
        : options.address.toString();
    // The port is read from the started server rather than from the options.
    cli::out() << "Serving the lab monitor on " << (options.tls ? "https" : "http") << "://" << host << ":"
               << server.port() << "/" << (options.token.isEmpty() ? "" : " (token required)")
               << (alerts ? ", alerts from " + p.value("alerts") : QString()) << "\n";
    // The banner is flushed now because exec() blocks until the monitor stops.
    cli::out().flush();
    QCoreApplication::exec();
    // When a signal stopped the loop, the line ends "on signal N"; otherwise it is just
    // "Stopped.".
    cli::out() << "Stopped" << (stoppedBy ? QStringLiteral(" on signal %1").arg(stoppedBy) : QString()) << ".\n";
    return 0;
}

// The final true marks this command as drawing pages, so main creates a QGuiApplication for it.
const bool registered = cli::registerCommand({"serve", kUsage, &runServe, true});

} // namespace
