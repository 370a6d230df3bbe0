#include "outputtargetcheck.h"
#include "databaseconnection.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

// The files of a station folder besides its database. Their own classes
// (StationSettings, PortMap, CalibrationSchedule, AuditSettings, the error log) read them
// from the same folder under these names.
struct StationFile
{
    const char *name;
    const char *what;
};
constexpr StationFile kStationFiles[] = {
    {"initial.txt", "the station settings file"},
    {"ports.ini", "the station's port mapping"},
    {"database.ini", "the station's database settings"},
    {"calibration.ini", "the station's calibration settings"},
    {"audit.ini", "the station's audit settings"},
    {"CorvaErr.log", "the station's error log"},
    {"station.id", "the station's identity"},
};

struct FileId
{
    dev_t device;
    ino_t inode;
    bool operator==(const FileId &other) const { return device == other.device && inode == other.inode; }
};

// The file behind path, links followed; none when there is none yet.
std::optional<FileId> fileId(const QString &path)
{
    struct stat st
    {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

// Where a write to path would land: symbolic links are followed one by one,
// also to a target that does not exist yet (a write would create it there),
// then the folder is made canonical.
QString landingPath(const QString &path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hops = 0; hops < 40; ++hops) {
        const QByteArray encoded = QFile::encodeName(current);
        struct stat st
        {};
        if (::lstat(encoded.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        QByteArray target(4096, '\0');
        const ssize_t n = ::readlink(encoded.constData(), target.data(), size_t(target.size()));
        if (n <= 0)
            break;
        target.truncate(int(n));
        current = QDir(QFileInfo(current).absolutePath()).absoluteFilePath(QFile::decodeName(target));
    }
    const QFileInfo info(current);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(current) : QDir(folder).filePath(info.fileName());
}

} // namespace

OutputTargetCheck::OutputTargetCheck(const QString &stationFolder, const DatabaseConfig &config)
{
    const QDir folder(stationFolder);
    // The folder's own database file even when database.ini points elsewhere:
    // it is still somebody's data.
    guardDatabase(folder.absoluteFilePath(DatabaseConfig().file));
    if (!config.isPostgres())
        guardDatabase(folder.absoluteFilePath(config.file));
    for (const QString &open : DatabaseConnection::openDatabaseFiles())
        guardDatabase(open);
    for (const StationFile &file : kStationFiles)
        guard(folder.absoluteFilePath(QLatin1String(file.name)), QLatin1String(file.what));
    if (!config.passFile.isEmpty())
        guard(folder.absoluteFilePath(config.passFile), QStringLiteral("the database password file"));
    if (!config.sslRootCert.isEmpty())
        guard(folder.absoluteFilePath(config.sslRootCert), QStringLiteral("the lab's root certificate"));
}

OutputTargetCheck OutputTargetCheck::forCurrentStation()
{
    return OutputTargetCheck(QDir::currentPath(), DatabaseConfig::fromCurrentDirectory());
}

void OutputTargetCheck::guard(const QString &path, const QString &what)
{
    m_files.append({landingPath(path), what});
}

void OutputTargetCheck::guardDatabase(const QString &file)
{
    guard(file, QStringLiteral("the database itself"));
    guard(file + QStringLiteral("-wal"), QStringLiteral("the database's write-ahead log"));
    guard(file + QStringLiteral("-shm"), QStringLiteral("the database's shared-memory file"));
    guard(file + QStringLiteral("-journal"), QStringLiteral("the database's rollback journal"));
}

QString OutputTargetCheck::refusal(const QString &fileName) const
{
    if (fileName.isEmpty())
        return QStringLiteral("No output file name was given.");
    const QString shown = QFileInfo(fileName).absoluteFilePath();
    const QString landing = landingPath(fileName);
    if (fileName.endsWith(QLatin1Char('/')) || QFileInfo(fileName).isDir() || QFileInfo(landing).isDir())
        return QStringLiteral("\"%1\" is a folder; choose a file name.").arg(shown);
    const std::optional<FileId> id = fileId(fileName);
    for (const Guarded &file : m_files) {
        const bool sameFile = landing == file.path || (id && fileId(file.path) == id);
        if (!sameFile)
            continue;
        if (QDir::cleanPath(shown) == file.path)
            return QStringLiteral("\"%1\" is %2; choose another file name.").arg(shown, file.what);
        return QStringLiteral("\"%1\" leads to %2, %3; choose another file name.").arg(shown, file.path, file.what);
    }
    return {};
}

} // namespace store
