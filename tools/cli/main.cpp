/*
 * Runs the rovudaze-cli program. Each command file adds itself to a shared registry while static
 * objects are initialised, before main starts. Before the application object exists,
 * makeApplication looks up the command named in argv[1] to choose between a GUI and a core
 * application. main then handles --help and --version itself, finds the command, passes it the
 * remaining arguments and returns its exit code. Usage mistakes give 2, help and version give 0.
 */
#include "command.h"
#include "app/errorlog.h"
#include "audit/auditrecorder.h"
#include "app/version.h"
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMap>
#include <cstdio>
#include <memory>

namespace cli {

// A function-local static is built on first use, so command files may register in any
// static-initialisation order.
static QMap<QString, Command> &registry()
{
    static QMap<QString, Command> commands;
    return commands;
}

bool registerCommand(const Command &command)
{
    // A second command with the same name replaces the first. QMap keeps its keys sorted, so
    // printUsage lists the commands alphabetically.
    registry().insert(QString::fromLatin1(command.name), command);
    return true;
}

QTextStream &out()
{
    // Commands and main share these two streams; main flushes both after the command returns.
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

} // namespace cli

// Asked for (--help) on standard output, after a mistake on standard error.
static void printUsage(QTextStream &stream)
{
    stream << "usage: rovudaze-cli <command> [options]\n"
              "       rovudaze-cli --help | --version\n\n"
              "Works on the station of the current folder (its database or database.ini, initial.txt, ports.ini).\n\n"
              "commands:\n";
    for (const cli::Command &c : cli::registry())
        stream << "  " << c.usage << "\n";
    stream.flush();
}

// Commands that draw pages get a GUI application for fonts; it never needs a
// display.
static std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv)
{
    // argv is read raw here because the type of application to create depends on the command name.
    const auto it = argc > 1 ? cli::registry().constFind(QString::fromLocal8Bit(argv[1])) : cli::registry().constEnd();
    if (it != cli::registry().constEnd() && it->drawsPages) {
        // A platform the user has already set is left alone.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<QGuiApplication>(argc, argv);
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

int main(int argc, char **argv)
{
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("rovudaze-cli"));
    installStationErrorLog();
    // Every change the program writes is recorded in the audit trail.
    audit::AuditRecorder::install();
    // mid(1) drops the program name.
    QStringList args = app->arguments().mid(1);
    if (args.isEmpty()) {
        printUsage(cli::err());
        return 2;
    }
    if (args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        printUsage(cli::out());
        return 0;
    }
    if (args.first() == QLatin1String("--version")) {
        cli::out() << "rovudaze-cli " << ROVUDAZE_VERSION << "\n";
        cli::out().flush();
        return 0;
    }
    // After takeFirst, args holds only the command's own options.
    const QString name = args.takeFirst();
    const auto it = cli::registry().constFind(name);
    if (it == cli::registry().constEnd()) {
        cli::err() << "rovudaze-cli: unknown command \"" << name << "\"\n";
        printUsage(cli::err());
        return 2;
    }
    const int rc = it->run(args);
    // The streams buffer their output, so they are flushed before the exit code is returned.
    cli::out().flush();
    cli::err().flush();
    return rc;
}
