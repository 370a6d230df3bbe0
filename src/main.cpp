// Rovudaze: the KX720pH viscometer station.
#include "app/errorlog.h"
#include "audit/auditrecorder.h"
#include "app/stationfolder.h"
#include "app/ui/mainwindow.h"
#include "app/version.h"
#include "rheology/vectorstate.h"
#include "store/databaseconnection.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <cstring>

using namespace store;

namespace {

const QCommandLineOption
    stationOption(QStringLiteral("station"),
                  QStringLiteral("Work in the station folder <dir> (created with an empty station when new)."),
                  QStringLiteral("dir"));
const QCommandLineOption
    desktopOption(QStringLiteral("desktop"),
                  QStringLiteral("Started from the desktop menu: work in the station folder ~/Rovudaze "
                                 "(created with an empty station on first start)."));

void describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("KX720pH viscometer station: runs test sequences on up to eight instruments, reviews, charts "
                       "and reports saved tests.\nWithout --station or --desktop the current folder is the station."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(stationOption);
    parser.addOption(desktopOption);
}

// --help and --version are answered before any window system is needed, so
// they work on a machine without a display.
bool asksHelpOrVersion(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        for (const char *option : {"-h", "--help", "-?", "--help-all", "-v", "--version"}) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (asksHelpOrVersion(argc, argv)) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("rovudaze"));
        QCoreApplication::setApplicationVersion(QStringLiteral(ROVUDAZE_VERSION));
        QCommandLineParser parser;
        describe(parser);
        parser.process(app); // prints and exits
        return 0;
    }

    QApplication app(argc, argv);
    installStationErrorLog();
    // Every change the program writes is recorded in the audit trail.
    audit::AuditRecorder::install();
    rheology::clearUpperVectorStateOnEveryWake();
    QApplication::setApplicationName(QStringLiteral("Rovudaze"));
    QApplication::setApplicationVersion(QStringLiteral(ROVUDAZE_VERSION));
    // The installed icon (theme hicolor) for the window and task bar.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.rovudaze.Rovudaze"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.rovudaze.Rovudaze")));
    Q_INIT_RESOURCE(app);

    QCommandLineParser parser;
    describe(parser);
    parser.process(app);

    // Every station file is found relative to the current folder: a chosen
    // station folder becomes it.
    const StationFolder station = StationFolder::choose(parser.value(stationOption), parser.isSet(desktopOption),
                                                        QDir::homePath(), QDir::currentPath());
    QString stationError;
    if (!station.prepare(&stationError) || !QDir::setCurrent(station.path)) {
        if (stationError.isEmpty())
            stationError =
                QStringLiteral("Cannot open the station folder %1.").arg(QDir::toNativeSeparators(station.path));
        QMessageBox::critical(nullptr, QStringLiteral("Rovudaze"), stationError);
        return 1;
    }

    // The one connection of the station, opened before any window needs it.
    // An unusable database.ini opens nothing (open() refuses it): data must
    // not go to another database than the one the station is set up for.
    const DatabaseConfig config = DatabaseConfig::fromCurrentDirectory();
    for (const QString &warning : config.warnings)
        QMessageBox::warning(nullptr, QStringLiteral("Rovudaze"), warning);
    DatabaseConnection connection(config);
    if (!connection.open() && connection.errorNeedsMessage())
        QMessageBox::critical(nullptr, QStringLiteral("Rovudaze"), connection.lastError(), QMessageBox::Ok);

    MainWindow window(&connection);
    window.show();
    if (!window.settingsNote().isEmpty())
        QMessageBox::information(&window, QStringLiteral("Station settings"), window.settingsNote());
    return app.exec();
}
