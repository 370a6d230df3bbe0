#pragma once
#include <QMap>
#include <QString>

namespace sequences {

// Maps a station port number (1..12, "Comm n") to a device path on this
// computer. On Windows it is COMn. Elsewhere the default is /dev/ttyS(n-1),
// and "ports.ini" beside initial.txt can point any number at any device,
// a USB adapter or a pseudo-terminal included:
//
//   [ports]
//   1=/dev/ttyUSB0
//   3=/dev/pts/7
class PortMap
{
public:
    static QString fileName() { return QStringLiteral("ports.ini"); }

    static QString defaultDevice(int port);
    QString device(int port) const;
    void setDevice(int port, const QString &path); // empty path = default
    bool isOverridden(int port) const { return m_devices.contains(port); }

    // A missing file maps nothing. With problem, a file that is there but
    // unusable (unreadable, not a settings file, a line that is not
    // PORT=DEVICE with PORT 1 to 12 under [ports]) is described there, naming
    // the file and line; the map is then empty and must not be used.
    static PortMap load(const QString &path, QString *problem = nullptr);
    // What is wrong with the file, or an empty text.
    static QString problemOf(const QString &path);
    static PortMap fromCurrentDirectory();
    bool save(const QString &path, QString *error = nullptr) const;

private:
    QMap<int, QString> m_devices;
};

} // namespace sequences
