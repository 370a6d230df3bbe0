#pragma once
#include "realtime/bytetransport.h"
#include "realtime/clock.h"
#include "realtime/instrumentlink.h"
#include <QList>

// A port that records every write with the clock time it happened at.
class RecordingTransport final : public realtime::ByteTransport
{
public:
    explicit RecordingTransport(realtime::Clock &clock) : m_clock(clock) {}
    struct Write
    {
        qint64 at;
        QByteArray bytes;
    };

    bool open() override
    {
        m_open = true;
        return true;
    }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    QByteArray readAll() override;
    bool write(const QByteArray &bytes) override;
    QString deviceName() const override { return QStringLiteral("recorder"); }
    // The adapter is pulled: the port closes and reports it.
    void vanish();
    // Everything written, in order.
    QByteArray allWritten() const;

    QList<Write> writes;
    QByteArray incoming;     // handed out by the next readAll()
    bool failWrites = false; // refuse every write with an I/O error

private:
    realtime::Clock &m_clock;
    bool m_open = true;
};

// An instrument link on a virtual clock, its port a RecordingTransport.
struct RecordedLink
{
    RecordedLink();

    realtime::VirtualClock clock;
    realtime::InstrumentLink link{clock};
    RecordingTransport *port = nullptr; // owned by the link
    bool attached = false;              // the link took the port
};
