/*
 * Decides which folder a station works in and readies it. choose() picks the path from the
 * --station option, a desktop start or the current folder, and prepare() then makes that folder
 * and, when it lacks one, a default settings file. When choose() marks the current folder,
 * prepare() touches nothing.
 */
#include "stationfolder.h"
#include "sequences/stationsettings.h"
#include <QDir>
#include <QFileInfo>

using namespace sequences;

QString StationFolder::defaultPath(const QString &homePath)
{
    return QDir::cleanPath(QDir(homePath).filePath(QStringLiteral("Rovudaze")));
}

StationFolder StationFolder::choose(const QString &stationOption, bool desktopStart, const QString &homePath,
                                    const QString &currentPath)
{
    StationFolder folder;
    if (!stationOption.isEmpty())
        folder.path = QDir::cleanPath(QDir(currentPath).absoluteFilePath(stationOption));
    else if (desktopStart)
        folder.path = defaultPath(homePath);
    else {
        folder.path = QDir::cleanPath(QDir(currentPath).absolutePath());
        folder.isCurrentFolder = true;
    }
    return folder;
}

bool StationFolder::prepare(QString *error) const
{
    if (isCurrentFolder)
        return true;
    const QFileInfo info(path);
    if (info.exists() && !info.isDir()) {
        if (error)
            *error =
                QStringLiteral("The station folder %1 is a file, not a folder.").arg(QDir::toNativeSeparators(path));
        return false;
    }
    // mkpath also returns true when the folder already exists, so only a failed creation stops
    // here.
    if (!QDir().mkpath(path)) {
        if (error)
            *error = QStringLiteral("Cannot create the station folder %1.").arg(QDir::toNativeSeparators(path));
        return false;
    }
    // A file that is there but short or unreadable stays for the user to see.
    const QString settingsPath = QDir(path).filePath(StationSettings::fileName());
    if (QFileInfo::exists(settingsPath))
        return true;
    return StationSettings().write(settingsPath, error);
}
