#pragma once
#include "store/databaseconfig.h"
#include <QAbstractFileIconProvider>
#include <QString>

class QFileDialog;
class QWidget;

namespace reports::ui {

// Icons and type names from the file name alone. The stock providers read
// a file's first bytes to tell its type; that open and close of
// KX720pH.db (or its -wal/-shm) in this process drops every lock SQLite
// holds on it, and another program may then delete the WAL the station
// still writes into.
class NameOnlyIconProvider : public QAbstractFileIconProvider
{
public:
    using QAbstractFileIconProvider::icon;
    QIcon icon(const QFileInfo &info) const override;
    QString type(const QFileInfo &info) const override;
};

// Where report save dialogs start: a "Reports" folder beside the database
// file (beside database.ini for a server), made when missing; the user's
// documents folder when it cannot be made.
QString reportsFolder(const store::DatabaseConfig &database);

// A save dialog (Qt's own, never the platform's, which sniffs files
// in-process) showing `fileName` in `folder`, with NameOnlyIconProvider.
// Window-modal use: the caller connects its signals and calls open().
QFileDialog *newReportSaveDialog(QWidget *parent, const QString &caption, const QString &folder,
                                 const QString &fileName, const QString &filter);

} // namespace reports::ui
