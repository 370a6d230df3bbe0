#pragma once
#include <QList>
#include <QString>

namespace sequences {

// A serial port as the system describes it.
struct SerialPortDescription
{
    QString systemLocation; // /dev/ttyUSB0
    QString description;    // "FT232R USB UART"
    QString manufacturer;   // "FTDI"
};

// One entry of the device choice of a "Comm" port.
struct SerialPortChoice
{
    QString device;      // what the port map stores
    QString description; // shown beside it; may be empty
};

// The devices to offer: first the stable names of byIdDir
// (/dev/serial/by-id), which follow an adapter whatever ttyUSB number it
// comes back under, each described by the port it leads to; then the ports
// by their system names. Links that lead nowhere are left out.
QList<SerialPortChoice> serialPortChoices(const QString &byIdDir, const QList<SerialPortDescription> &ports);

// The ports of this computer, as QSerialPortInfo lists them.
QList<SerialPortDescription> availableSerialPorts();

} // namespace sequences
