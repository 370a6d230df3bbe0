// Rovudaze: the KX720pH viscometer station.
#include "app/ui/mainwindow.h"
#include "store/databaseconnection.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Rovudaze"));
    QApplication::setApplicationVersion(QStringLiteral("1.2.2"));
    Q_INIT_RESOURCE(app);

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
