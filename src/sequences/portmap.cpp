/*
 * Keeps a device override for each port on top of a platform default, and stores the overrides in
 * an INI file under a [ports] group. setDevice drops any entry that equals the default, so the map
 * and the saved file hold only real overrides. load checks the file line by line through problemOf
 * only when the caller asks for a problem text.
 */
#include "portmap.h"
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace sequences {

QString PortMap::defaultDevice(int port)
{
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(port);
#else
    // Port numbers start at 1 and ttyS devices at 0, so port 1 maps to /dev/ttyS0.
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
#endif
}

QString PortMap::device(int port) const
{
    // A port without an override falls back to its default, so every port number gets some path.
    return m_devices.value(port, defaultDevice(port));
}

void PortMap::setDevice(int port, const QString &path)
{
    // The path is trimmed before the comparison. On Windows, " COM3 " for port 3 therefore counts
    // as the default and is removed rather than stored.
    if (path.trimmed().isEmpty() || path.trimmed() == defaultDevice(port))
        m_devices.remove(port);
    else
        m_devices.insert(port, path.trimmed());
}

QString PortMap::problemOf(const QString &path)
{
    if (!QFile::exists(path))
        return {};
    const QString name = QFileInfo(path).absoluteFilePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("The port file %1 cannot be read: %2").arg(name, file.errorString());
    const QByteArray content = file.readAll();
    // A NUL byte anywhere rejects the file as binary before any line is parsed.
    if (content.contains('\0'))
        return QStringLiteral("The port file %1 is not a settings file.").arg(name);
    // A garbled file must not quietly leave a unit on its default device.
    const QList<QByteArray> lines = content.split('\n');
    QString section;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines.at(i)).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Every line needs an '=' after a non-empty key, whatever its section. The port range and
        // the device check apply only under [ports].
        bool portOk = equals > 0;
        if (portOk && section == QLatin1String("ports")) {
            const int port = line.left(equals).trimmed().toInt(&portOk);
            // For example, "13=/dev/ttyUSB0" and "2=" fail under [ports], while "2=/dev/ttyS5"
            // passes.
            portOk = portOk && port >= 1 && port <= 12 && !line.mid(equals + 1).trimmed().isEmpty();
        }
        if (!portOk)
            return QStringLiteral("The port file %1 is not usable: line %2 (\"%3\") is not PORT=DEVICE with PORT "
                                  "1 to 12 under [ports], such as 1=/dev/ttyUSB0.")
                .arg(name)
                .arg(i + 1)
                .arg(line.left(60));
    }
    return {};
}

PortMap PortMap::load(const QString &path, QString *problem)
{
    PortMap map;
    if (!QFile::exists(path))
        return map;
    // Without problem the file is read with no checks. Keys that are out of range are then skipped
    // by the test below.
    if (problem) {
        *problem = problemOf(path);
        if (!problem->isEmpty())
            return map;
    }
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("ports"));
    for (const QString &k : ini.childKeys()) {
        bool ok = false;
        const int port = k.toInt(&ok);
        if (ok && port >= 1 && port <= 12)
            map.setDevice(port, ini.value(k).toString());
    }
    return map;
}

PortMap PortMap::fromCurrentDirectory()
{
    return load(QDir::current().filePath(fileName()));
}

bool PortMap::save(const QString &path, QString *error) const
{
    QSettings ini(path, QSettings::IniFormat);
    // Removing the group first drops ports that are no longer overridden, while other groups in
    // the file stay as they are.
    ini.remove(QStringLiteral("ports"));
    ini.beginGroup(QStringLiteral("ports"));
    for (auto it = m_devices.cbegin(); it != m_devices.cend(); ++it)
        ini.setValue(QString::number(it.key()), it.value());
    ini.endGroup();
    // sync writes the file now, so status() can report a write failure before the method returns.
    ini.sync();
    if (ini.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("Cannot write %1.").arg(path);
        return false;
    }
    return true;
}

} // namespace sequences
