#pragma once
#include <QString>

// The folder a station lives in: its database (or database.ini), initial.txt,
// ports.ini and error log, all found relative to it.
struct StationFolder
{
    QString path;                 // absolute, cleaned
    bool isCurrentFolder = false; // started in a folder: today's behaviour, nothing prepared

    // The folder a desktop start uses when none is given: ~/Rovudaze.
    static QString defaultPath(const QString &homePath);

    // --station DIR wins (relative to the current folder); a desktop start
    // (the menu entry passes --desktop) uses the default folder; otherwise the
    // current folder is the station.
    static StationFolder choose(const QString &stationOption, bool desktopStart, const QString &homePath,
                                const QString &currentPath);

    // Makes a chosen folder a station: creates the folder when missing and,
    // when it has no initial.txt, writes one with no units and CGS, as
    // "rovudaze-cli init" does. The database is created where the connection
    // opens it. The current folder is left as it is. False with *error set when
    // the folder or the file cannot be made.
    bool prepare(QString *error = nullptr) const;
};
