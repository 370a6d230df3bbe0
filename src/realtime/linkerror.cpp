/*
 * Maps each link error to a user-facing message, translated in the "Link" context.
 */
#include "linkerror.h"

#include <QCoreApplication>

namespace realtime {

QString linkErrorText(LinkError error)
{
    // There is no default label, so the compiler can warn when an enumerator is added but not
    // handled here.
    switch (error) {
    case LinkError::NoError:
        return QCoreApplication::translate("Link", "No error");
    case LinkError::NotConfigured:
        return QCoreApplication::translate("Link", "No serial port is set for this unit");
    case LinkError::DeviceNotFound:
        return QCoreApplication::translate("Link", "Serial port not found");
    case LinkError::PermissionDenied:
        return QCoreApplication::translate("Link", "No access to the serial port");
    case LinkError::PortInUse:
        return QCoreApplication::translate("Link", "The serial port is in use by another program");
    case LinkError::OpenFailed:
        return QCoreApplication::translate("Link", "Serial port could not be opened");
    case LinkError::NotOpen:
        return QCoreApplication::translate("Link", "Serial port is not open");
    case LinkError::PortVanished:
        return QCoreApplication::translate("Link", "Serial port disappeared");
    case LinkError::DifferentDevice:
        return QCoreApplication::translate("Link", "A different device answers on the port");
    case LinkError::IoFailed:
        return QCoreApplication::translate("Link", "Serial port read or write failed");
    }
    // This is reached only for a value outside the listed enumerators, such as one cast from an
    // integer; the caller then gets an empty string.
    return {};
}

} // namespace realtime
