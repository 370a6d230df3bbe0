/*
 * Finds what a serial path really points to: the canonical device node, its device number and, for
 * USB adapters, the vendor, product and serial read from sysfs. Two identities compare field by
 * field, so a re-plugged adapter that lands on another node or another adapter shows up as
 * different.
 */
#include "deviceidentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace realtime {

namespace {

QString readSysfsValue(const QDir &dir, const QString &name)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A missing file, such as serial on adapters that have none, yields an empty string.
    return QString::fromUtf8(file.readAll()).trimmed();
}

} // namespace

DeviceIdentity DeviceIdentity::of(const QString &path, const QString &sysfsRoot)
{
    DeviceIdentity identity;
    const QString resolved = QFileInfo(path).canonicalFilePath();
    struct stat st
    {};
    // canonicalFilePath is empty when the path or a link target does not exist, and such a path
    // leaves the identity unknown.
    if (resolved.isEmpty() || ::stat(QFile::encodeName(resolved).constData(), &st) != 0)
        return identity;
    identity.resolvedPath = resolved;
    identity.deviceNumber = quint64(st.st_rdev);
    readUsbIds(QFileInfo(resolved).fileName(), sysfsRoot, identity);
    return identity;
}

void DeviceIdentity::readUsbIds(const QString &ttyName, const QString &sysfsRoot, DeviceIdentity &identity)
{
    // The sysfs device link is resolved to its real directory so that cdUp climbs the USB device
    // tree.
    const QString device =
        QFileInfo(QDir(sysfsRoot).filePath(QStringLiteral("class/tty/%1/device").arg(ttyName))).canonicalFilePath();
    if (device.isEmpty())
        return;
    // ttyUSB sits below its interface, ttyACM at it; the ids belong to the
    // USB device one or two levels up.
    QDir dir(device);
    // The search starts at the device directory itself and climbs at most four levels; if no
    // idVendor turns up by then, the fields stay empty.
    for (int level = 0; level < 4; ++level) {
        if (dir.exists(QStringLiteral("idVendor"))) {
            identity.usbVendor = readSysfsValue(dir, QStringLiteral("idVendor"));
            identity.usbProduct = readSysfsValue(dir, QStringLiteral("idProduct"));
            identity.usbSerial = readSysfsValue(dir, QStringLiteral("serial"));
            return;
        }
        if (!dir.cdUp())
            return;
    }
}

} // namespace realtime
