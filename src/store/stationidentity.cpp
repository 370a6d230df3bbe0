/*
 * Reads, or makes once, the random identity stored in a station folder. readIdentity gives an
 * empty string for a missing file and throws StoreError(Identity) for an unreadable or unparsable
 * one. read() only reads. of() reads first; when no file is there, it writes a new UUID to a
 * temporary file, hard-links that file to the final name, and reads the result back. Because the
 * link never replaces an existing file, two programs racing in the same folder both end up with
 * whichever identity was linked first.
 */
#include "stationidentity.h"
#include "storeerror.h"
#include <QDir>
#include <QFile>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace store {

namespace {

StoreError identityError(const QString &text)
{
    return StoreError(StoreError::Code::Identity, -1, text);
}

// Empty when the file is missing; throws when it is there but unusable.
QString readIdentity(const QString &path)
{
    QFile f(path);
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly))
        throw identityError(QStringLiteral("The station identity file %1 cannot be read: %2")
                                .arg(QDir::toNativeSeparators(path), f.errorString()));
    // At most 200 bytes are read, and trimmed() removes the newline that of() writes after the
    // UUID.
    const QString text = QString::fromLatin1(f.read(200)).trimmed();
    const QUuid id = QUuid::fromString(text);
    // Text that does not parse also gives a null UUID, so unparsable text counts as a damaged file
    // here.
    if (id.isNull())
        throw identityError(QStringLiteral("The station identity file %1 is damaged. Restore it from a backup of the "
                                           "station folder; without it this folder counts as a new station, which "
                                           "cannot resume the tests it started before.")
                                .arg(QDir::toNativeSeparators(path)));
    // Returned without braces, the same form of() writes, so both functions return identical text
    // for the same file.
    return id.toString(QUuid::WithoutBraces);
}

} // namespace

QString StationIdentity::read(const QString &folder)
{
    // An empty folder argument means the process's current directory.
    const QDir dir(folder.isEmpty() ? QDir::currentPath() : folder);
    return readIdentity(dir.absoluteFilePath(fileName()));
}

QString StationIdentity::of(const QString &folder)
{
    const QDir dir(folder.isEmpty() ? QDir::currentPath() : folder);
    const QString path = dir.absoluteFilePath(fileName());
    if (const QString existing = readIdentity(path); !existing.isEmpty())
        return existing;

    // Written whole to a file of its own, then linked into place: link()
    // never replaces a file, so of two programs making it at once the first
    // one's identity stands and both use it.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The temporary name carries the first 8 characters of the new id, so two racing programs use
    // different files. O_EXCL makes open() fail rather than reuse a file that is already there.
    const QString temp = dir.absoluteFilePath(fileName() + QStringLiteral(".%1.tmp").arg(id.left(8)));
    const QByteArray tempName = QFile::encodeName(temp);
    const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw identityError(
            QStringLiteral("The station identity file cannot be made in %1: %2")
                .arg(QDir::toNativeSeparators(dir.absolutePath()), QString::fromLocal8Bit(std::strerror(errno))));
    const QByteArray line = id.toLatin1() + '\n';
    // A short write and a failed fsync both count as not written. errno is saved here, before
    // close() can change it.
    const bool written = ::write(fd, line.constData(), size_t(line.size())) == line.size() && ::fsync(fd) == 0;
    const int writeErrno = errno;
    ::close(fd);
    int linkErrno = 0;
    // EEXIST means another program linked its file first; that is not treated as an error.
    if (written && ::link(tempName.constData(), QFile::encodeName(path).constData()) != 0)
        linkErrno = errno;
    ::unlink(tempName.constData());
    if (!written || (linkErrno != 0 && linkErrno != EEXIST))
        throw identityError(QStringLiteral("The station identity file %1 cannot be made: %2")
                                .arg(QDir::toNativeSeparators(path),
                                     QString::fromLocal8Bit(std::strerror(written ? linkErrno : writeErrno))));
    // The file is read back instead of returning id, so a program that lost the race returns the
    // winner's identity, and the stored text is validated on the way.
    return readIdentity(path);
}

} // namespace store
