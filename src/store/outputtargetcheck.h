#pragma once
#include "databaseconfig.h"
#include <QList>
#include <QString>

namespace store {

// Decides whether a report, export or certificate may be written to a file
// name the user gave. The station's database (with its -wal, -shm and
// -journal), every SQLite file this process has open, and the station's
// settings files are never replaced: not by name, not through a symbolic
// link (also one whose target does not exist yet), and not through a hard
// link or any other name of the same file (device and inode). A folder is
// never a target either.
class OutputTargetCheck
{
public:
    // The station living in stationFolder with the database of config.
    OutputTargetCheck(const QString &stationFolder, const DatabaseConfig &config);
    // The station of the current folder (database.ini, or KX720pH.db there).
    static OutputTargetCheck forCurrentStation();

    // Empty when fileName may be written; otherwise why not, naming the
    // target and the station file it is or leads to. Call it for every file
    // a writer creates, a temporary one beside the target included.
    QString refusal(const QString &fileName) const;

private:
    struct Guarded
    {
        QString path; // where a write would land (links followed)
        QString what; // what the file is to the station
    };
    void guard(const QString &path, const QString &what);
    void guardDatabase(const QString &file);

    QList<Guarded> m_files;
};

} // namespace store
