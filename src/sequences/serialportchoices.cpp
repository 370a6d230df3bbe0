/*
 * Builds the device list for a "Comm" port. Each link in the by-id folder that resolves to an
 * existing file comes first, described by the system port it reaches. Then each system port
 * follows under its own name. Links and ports are matched by canonical path, so a chain of
 * symlinks still finds its port.
 */
#include "serialportchoices.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace sequences {

namespace {

QString describe(const SerialPortDescription &port)
{
    QStringList parts;
    if (!port.description.isEmpty())
        parts << port.description;
    // A manufacturer equal to the description is not repeated: "FT232R USB UART" with "FTDI" gives
    // "FT232R USB UART, FTDI".
    if (!port.manufacturer.isEmpty() && port.manufacturer != port.description)
        parts << port.manufacturer;
    return parts.join(QStringLiteral(", "));
}

} // namespace

QList<SerialPortChoice> serialPortChoices(const QString &byIdDir, const QList<SerialPortDescription> &ports)
{
    QList<SerialPortChoice> choices;
    const QFileInfoList links =
        QDir(byIdDir).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &link : links) {
        // canonicalFilePath is empty when the target does not exist, so a dangling link is skipped
        // here.
        const QString target = link.canonicalFilePath();
        if (target.isEmpty())
            continue;
        QString description;
        // When several ports resolve to the same target, the description of the last one is kept.
        for (const SerialPortDescription &port : ports)
            if (QFileInfo(port.systemLocation).canonicalFilePath() == target)
                description = describe(port);
        const QString now = QStringLiteral("now %1").arg(QFileInfo(target).fileName());
        choices.append(
            {link.absoluteFilePath(), description.isEmpty() ? now : description + QStringLiteral("; ") + now});
    }
    for (const SerialPortDescription &port : ports)
        choices.append({port.systemLocation, describe(port)});
    return choices;
}

QList<SerialPortDescription> availableSerialPorts()
{
    QList<SerialPortDescription> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports.append({info.systemLocation(), info.description(), info.manufacturer()});
    return ports;
}

} // namespace sequences
