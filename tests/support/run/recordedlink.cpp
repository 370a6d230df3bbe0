/*
 * Records a link's traffic for tests: each write is stamped with the shared clock's time or
 * refused when failWrites is set, and readAll hands queued incoming bytes over once.
 */
#include "recordedlink.h"
#include <memory>
#include <utility>

using namespace realtime;

QByteArray RecordingTransport::readAll()
{
    return std::exchange(incoming, {});
}

bool RecordingTransport::write(const QByteArray &bytes)
{
    if (failWrites) {
        reportError(LinkError::IoFailed, QStringLiteral("refused"));
        return false;
    }
    writes.append({m_clock.nowMs(), bytes});
    return true;
}

void RecordingTransport::vanish()
{
    m_open = false;
    reportError(LinkError::PortVanished, QStringLiteral("unplugged"));
}

QByteArray RecordingTransport::allWritten() const
{
    QByteArray all;
    for (const Write &w : writes)
        all += w.bytes;
    return all;
}

RecordedLink::RecordedLink()
{
    auto owned = std::make_unique<RecordingTransport>(clock);
    // The raw pointer is taken before the move, so tests can still reach the port that the link
    // now owns.
    port = owned.get();
    attached = link.attachTransport(std::move(owned));
}
