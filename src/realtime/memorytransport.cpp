/*
 * Simulates a serial line in memory with two linked ends, a host end and a device end, each
 * pointing at the other through a QPointer. A write on an open end appends to the peer's inbox and
 * emits the peer's readyRead at once. Closing or destroying the device end hangs up the host. The
 * host end can only be reopened while its device end is open.
 */
#include "memorytransport.h"

namespace realtime {

MemoryTransport::Pair MemoryTransport::createPair(const QString &name)
{
    Pair pair{std::unique_ptr<MemoryTransport>(new MemoryTransport(Role::Host, name)),
              std::unique_ptr<MemoryTransport>(new MemoryTransport(Role::Device, name + QStringLiteral(":device")))};
    // The ends are cross-linked; each QPointer becomes null if the other end is destroyed first.
    pair.host->m_peer = pair.device.get();
    pair.device->m_peer = pair.host.get();
    return pair;
}

MemoryTransport::MemoryTransport(Role role, const QString &name) : m_role(role), m_name(name) {}

MemoryTransport::~MemoryTransport()
{
    // Only the device end hangs up its peer; destroying the host leaves the device open.
    if (m_role == Role::Device && m_peer)
        m_peer->hangUp();
}

bool MemoryTransport::open()
{
    if (m_open)
        return true;
    clearError();
    // Only the host end needs a live peer; a device end reopens unconditionally.
    if (m_role == Role::Host && !(m_peer && m_peer->m_open)) {
        reportError(LinkError::DeviceNotFound, tr("%1: no device on the line").arg(m_name));
        return false;
    }
    m_open = true;
    return true;
}

void MemoryTransport::close()
{
    if (!m_open)
        return;
    m_open = false;
    // Closing discards unread bytes, unlike hangUp, which keeps them.
    m_inbox.clear();
    if (m_role == Role::Device && m_peer)
        m_peer->hangUp();
}

QByteArray MemoryTransport::readAll()
{
    // Empties the inbox, so a second call without new writes returns nothing.
    return std::exchange(m_inbox, {});
}

bool MemoryTransport::write(const QByteArray &bytes)
{
    if (!m_open) {
        reportError(LinkError::NotOpen, tr("%1 is not open").arg(m_name));
        return false;
    }
    // Counted even when the peer is closed and the bytes are dropped.
    m_bytesWritten += bytes.size();
    // Nobody listening at the other end: the bytes are lost, as on a cable.
    if (m_peer && m_peer->m_open)
        m_peer->receive(bytes);
    return true;
}

void MemoryTransport::receive(const QByteArray &bytes)
{
    m_inbox.append(bytes);
    emit readyRead();
}

void MemoryTransport::hangUp()
{
    // Guards against a second PortVanished when a closed device end is later destroyed.
    if (!m_open)
        return;
    m_open = false; // what arrived before the hang-up stays readable
    reportError(LinkError::PortVanished, tr("%1: the device hung up").arg(m_name));
}

} // namespace realtime
