#pragma once
#include <QString>

namespace realtime {

// Everything that can go wrong on an instrument link, from opening the port
// to a device that disappears while in use.
enum class LinkError {
    NoError,
    NotConfigured, // the unit has no port (port number 0)
    DeviceNotFound,
    PermissionDenied, // no access to the device
    PortInUse,        // another program holds the port
    OpenFailed,
    NotOpen,
    PortVanished,    // the device went away while open (unplugged, hung up)
    DifferentDevice, // reopened, but another device than the one first opened is there
    IoFailed,        // a read or write was refused
};

QString linkErrorText(LinkError error);

} // namespace realtime
