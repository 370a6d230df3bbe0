/*
 * Drives one unit's instrument over a byte transport. It opens and reopens the port with a check
 * that the same device still answers, polls received bytes into readings with a no-response
 * watchdog, and sends the step command as a timed sequence of writes on the clock. Errors from
 * every path go through report, which records the last error and emits errorOccurred. A generation
 * counter lets the command sequence notice when a handler reached through a write or an emit has
 * stopped or replaced it.
 */
#include "instrumentlink.h"

#include "serialtransport.h"
#include "sequences/portmap.h"
#include "sequences/stationsettings.h"

using namespace sequences;

namespace realtime {

InstrumentLink::InstrumentLink(Clock &clock, QObject *parent) : QObject(parent), m_clock(clock) {}

InstrumentLink::~InstrumentLink()
{
    // Cancelling the scheduled item first keeps the clock from calling runCommandItem on a
    // destroyed link.
    cancelCommand();
    if (m_transport)
        m_transport->disconnect(this);
}

bool InstrumentLink::openPort(int unit, const StationSettings &settings, const PortMap &ports)
{
    // Units are numbered from 1 up to the number of configured ports.
    if (unit < 1 || unit > int(settings.ports.size())) {
        report(LinkError::NotConfigured, tr("There is no unit %1").arg(unit));
        return false;
    }
    const int port = settings.port(unit);
    if (port <= 0) {
        report(LinkError::NotConfigured, tr("Unit %1 has no serial port").arg(unit));
        return false;
    }
    // The port number from the settings is turned into a device path by the port map.
    return openDevice(ports.device(port));
}

bool InstrumentLink::openDevice(const QString &device)
{
    return attachTransport(std::make_unique<SerialTransport>(device));
}

bool InstrumentLink::attachTransport(std::unique_ptr<ByteTransport> transport)
{
    setTransport(std::move(transport));
    return reopen();
}

void InstrumentLink::setTransport(std::unique_ptr<ByteTransport> transport)
{
    // Closing before the swap cancels any running command and closes the old port. Resetting the
    // identity and the frame buffer makes the next reopen record the new transport's device, and
    // drops bytes left over from the old one.
    closePort();
    if (m_transport)
        m_transport->disconnect(this);
    m_transport = std::move(transport);
    m_identity = {};
    m_frames.clear();
    if (m_transport)
        connect(m_transport.get(), &ByteTransport::errorOccurred, this, &InstrumentLink::onTransportError);
}

bool InstrumentLink::reopen()
{
    if (!m_transport) {
        report(LinkError::NotOpen, tr("No port has been chosen"));
        return false;
    }
    if (!m_transport->isOpen()) {
        // Cleared before opening, so the error that a failed open reports is the only one left.
        m_lastError = LinkError::NoError;
        m_lastErrorString.clear();
        if (!m_transport->open())
            return false; // failures arrive through onTransportError
    }
    const DeviceIdentity found = m_transport->identity();
    // The first successful open records the device; each later reopen must find the same one.
    if (!m_identity.isKnown()) {
        m_identity = found;
    } else if (found != m_identity) {
        // USB adapters come back under each other's numbers, links get
        // re-pointed: whatever answers there now is not this unit's instrument.
        m_transport->close();
        report(LinkError::DifferentDevice, tr("a different device answers on %1").arg(deviceName()));
        return false;
    }
    return true;
}

void InstrumentLink::closePort()
{
    cancelCommand();
    if (m_transport && m_transport->isOpen())
        m_transport->close();
}

bool InstrumentLink::isOpen() const
{
    return m_transport && m_transport->isOpen();
}

QString InstrumentLink::deviceName() const
{
    return m_transport ? m_transport->deviceName() : QString();
}

void InstrumentLink::report(LinkError error, const QString &message)
{
    m_lastError = error;
    // An empty message falls back to the generic text for the error code.
    m_lastErrorString = message.isEmpty() ? linkErrorText(error) : message;
    emit errorOccurred(error, m_lastErrorString);
}

void InstrumentLink::onTransportError(LinkError error, const QString &message)
{
    // Judged before report emits, so the decision follows the port as the error left it; a running
    // command is aborted only when the port is gone.
    const bool lost = !m_transport || !m_transport->isOpen();
    report(error, message);
    if (lost && isCommandRunning())
        abortCommand();
}

// --- Reading -------------------------------------------------------------------

LinkPollResult InstrumentLink::PollReadings()
{
    // The frame-end check comes before decoding, because decoding takes the frames out of the
    // buffer.
    readInput();
    const bool frameEndSeen = hasFrameEnd();
    LinkPollResult result = decodeFrames();
    result.frameEndSeen = frameEndSeen;
    result.noResponse = watchdogTick();
    return result;
}

void InstrumentLink::readInput()
{
    if (!m_transport)
        return;
    const QByteArray bytes = m_transport->readAll();
    if (!bytes.isEmpty())
        m_frames.append(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

bool InstrumentLink::hasFrameEnd() const
{
    return m_frames.hasFrameEnd();
}

LinkPollResult InstrumentLink::decodeFrames()
{
    LinkPollResult result;
    result.frameEndSeen = m_frames.hasFrameEnd();
    for (;;) {
        const kx720::FrameScan scan = m_frames.next();
        if (scan.verdict == kx720::FrameVerdict::NeedMore)
            break;
        if (scan.verdict == kx720::FrameVerdict::Overlong) {
            ++result.rejected; // noise without a frame end: the instrument did not answer
            continue;
        }
        if (scan.verdict != kx720::FrameVerdict::Valid) {
            // Only this frame is lost; the next one is decoded. Noise, a wrong
            // baud rate or a loose cable look like this: no answer at all.
            ++result.rejected;
            continue;
        }
        // A valid frame disarms the watchdog.
        m_responseFlag = false;
        m_latest = readingFromFrame(scan.fields, m_rotorBob);
        m_latestAtMs = m_clock.nowMs();
        ++result.accepted;
        emit readingReceived(m_latest);
    }
    return result;
}

bool InstrumentLink::watchdogTick()
{
    // The response check runs on every fifth poll. Tick 5 arms the flag, and tick 10 reports no
    // response unless a valid frame cleared it in between; the report repeats every fifth tick
    // until a frame arrives.
    ++m_tickCount;
    if (m_tickCount % 5 != 0)
        return false;
    if (!m_responseFlag) {
        m_responseFlag = true; // armed: the next check fails unless a frame clears it
        return false;
    }
    return true;
}

void InstrumentLink::flushInput()
{
    // Bytes already delivered are read first so that clearing the frame buffer drops them too;
    // then the transport's own pending input is discarded.
    readInput();
    m_frames.clear();
    if (m_transport)
        m_transport->discardInput();
}

// --- Commands -------------------------------------------------------------------

bool InstrumentLink::sendStepCommand(double speedRpm, double setPointF)
{
    // A new step command replaces any running one.
    cancelCommand();
    if (!isOpen()) {
        report(LinkError::NotOpen,
               tr("Cannot send the step command: %1 is not open")
                   .arg(deviceName().isEmpty() ? tr("the port") : deviceName()));
        return false;
    }
    // The writes, pauses and discard steps come from the protocol helper, for this speed, this set
    // point and the rotor-bob combination.
    m_commandItems = kx720::stepCommandItems(speedRpm, setPointF, m_rotorBob.combination);
    m_commandIndex = 0;
    const quint64 generation = ++m_commandGeneration;
    emit stepCommandStarted();
    if (generation == m_commandGeneration) // a handler may have stopped or replaced it
        runCommandItem();
    return true;
}

void InstrumentLink::runCommandItem()
{
    // The task that called this has run, so its id is no longer pending.
    m_commandTask = 0;
    // Past the last item the sequence has succeeded; an index of -1 marks that no command is
    // running.
    if (m_commandIndex >= int(m_commandItems.size())) {
        m_commandIndex = -1;
        emit stepCommandFinished(true);
        return;
    }
    const kx720::CommandItem item = m_commandItems[std::size_t(m_commandIndex)];
    // Writing can reach handlers (errors, an in-process instrument) that
    // stop or replace this command; then it must not go on.
    const quint64 generation = m_commandGeneration;
    if (item.action == kx720::CommandItem::Action::DiscardInput) {
        flushInput();
    } else if (!isOpen() || !m_transport->write(QByteArray::fromStdString(item.bytes))) {
        if (generation == m_commandGeneration)
            abortCommand();
        return;
    }
    if (generation != m_commandGeneration)
        return;
    ++m_commandIndex;
    // The next item runs once this item's pause has passed on the clock.
    m_commandTask = m_clock.schedule(item.pauseAfterMs, [this] { runCommandItem(); });
}

void InstrumentLink::cancelCommand()
{
    // The generation is bumped only when a command was running, so any runCommandItem still on the
    // stack stops after its write.
    if (m_commandIndex >= 0)
        ++m_commandGeneration;
    if (m_commandTask) {
        m_clock.cancel(m_commandTask);
        m_commandTask = 0;
    }
    m_commandIndex = -1;
}

void InstrumentLink::abortCommand()
{
    cancelCommand();
    emit stepCommandFinished(false);
}

bool InstrumentLink::sendStop()
{
    // A stop cancels any step command sequence before writing, so no later item follows the stop
    // byte.
    cancelCommand();
    if (!isOpen()) {
        report(LinkError::NotOpen,
               tr("Cannot send the stop byte: %1 is not open")
                   .arg(deviceName().isEmpty() ? tr("the port") : deviceName()));
        return false;
    }
    return m_transport->write(QByteArray(1, kx720::kAck));
}

} // namespace realtime
