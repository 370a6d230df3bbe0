#include "reportfiledialog.h"
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

using namespace store;

namespace reports::ui {

QIcon NameOnlyIconProvider::icon(const QFileInfo &info) const
{
    if (info.isRoot())
        return icon(Drive);
    return icon(info.isDir() ? Folder : File);
}

QString NameOnlyIconProvider::type(const QFileInfo &info) const
{
    if (info.isRoot())
        return QStringLiteral("Drive");
    if (info.isDir())
        return QStringLiteral("Folder");
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? QStringLiteral("File") : suffix.toUpper() + QStringLiteral(" File");
}

QString reportsFolder(const DatabaseConfig &database)
{
    const QDir beside = database.isPostgres() ? QDir::current() : QFileInfo(database.file).absoluteDir();
    const QString folder = beside.absoluteFilePath(QStringLiteral("Reports"));
    if (QDir().mkpath(folder))
        return folder;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QFileDialog *newReportSaveDialog(QWidget *parent, const QString &caption, const QString &folder,
                                 const QString &fileName, const QString &filter)
{
    // Stateless, so one provider serves every dialog (and their gatherer threads).
    static NameOnlyIconProvider provider;
    // Constructed on the folder itself: an empty one would list the current
    // (station) folder before the provider is in place.
    auto *dialog = new QFileDialog(parent, caption, folder, filter);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setIconProvider(&provider);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->selectFile(QDir(folder).filePath(fileName));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
}

} // namespace reports::ui
