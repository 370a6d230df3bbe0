#pragma once
#include <QString>

namespace realtime {

// What a serial device is, beyond the name it was opened by: after a
// re-plug, ttyUSB numbers and symbolic links can lead to another instrument.
struct DeviceIdentity
{
    QString resolvedPath;     // the device node behind any links
    quint64 deviceNumber = 0; // st_rdev of that node
    // Only for USB adapters; serial stays empty for adapters without one.
    QString usbVendor;
    QString usbProduct;
    QString usbSerial;

    // False for a path that leads nowhere, and for in-memory transports.
    bool isKnown() const { return !resolvedPath.isEmpty(); }
    friend bool operator==(const DeviceIdentity &, const DeviceIdentity &) = default;

    // The device the path leads to now. sysfsRoot is /sys except in tests.
    static DeviceIdentity of(const QString &path, const QString &sysfsRoot = QStringLiteral("/sys"));
    // The USB ids of a tty (ttyUSB0, ttyACM1) from the sysfs tree: the
    // nearest device directory above it that has an idVendor. Leaves the
    // fields empty for ttys that are not on USB.
    static void readUsbIds(const QString &ttyName, const QString &sysfsRoot, DeviceIdentity &identity);
};

} // namespace realtime
