// rovudaze-console: opens the real-time console directly on the station of
// the current directory, until the main window opens it itself.
#include "app/errorlog.h"
#include "audit/auditrecorder.h"
#include "realtime/ui/realtimeconsole.h"
#include "rheology/vectorstate.h"
#include "store/databaseconnection.h"
#include <QApplication>
#include <QMessageBox>
#include <QTextStream>

using namespace store;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    installStationErrorLog();
    // Every change the program writes is recorded in the audit trail.
    audit::AuditRecorder::install();
    rheology::clearUpperVectorStateOnEveryWake();
    QApplication::setApplicationName(QStringLiteral("rovudaze-console"));

    // An unusable database.ini is refused by open().
    const DatabaseConfig config = DatabaseConfig::fromCurrentDirectory();
    for (const QString &warning : config.warnings)
        QTextStream(stderr) << "rovudaze-console: " << warning << "\n";
    DatabaseConnection connection(config);
    if (!connection.open()) {
        QTextStream(stderr) << "rovudaze-console: " << connection.lastError() << "\n";
        QMessageBox::critical(nullptr, QStringLiteral("KX720pH Real Time Test & Monitoring"), connection.lastError());
        return 1;
    }
    RealTimeConsole console(&connection);
    console.show();
    return app.exec();
}
