/*
 * Plays the device side of a KX720 link. Bytes from the transport go through the command parser to
 * handle(), which sets the set-point, speed and combination, or starts or stops streaming.
 * Streaming is a chain of clock tasks: sendFrame builds a frame with currentFrame, applies the
 * configured faults, writes it and schedules itself one second later. Every pending task id is
 * kept in m_tasks so stopStreaming can cancel them all. Temperature is never stepped per tick:
 * advancePhysics folds the exponential approach into m_temperature, so it runs before any
 * set-point change or frame.
 */
#include "simulatedinstrument.h"

#include "frameprotocol.h"
#include "rotorbob.h"

#include <algorithm>
#include <cmath>

namespace realtime {

double FluidModel::shearStress(double shearRate, double temperature, double ageSeconds) const
{
    // Consistency falls exponentially as the sample warms: with thinning 0.01 and 25 °F above the
    // reference, K is multiplied by exp(-0.25), about 0.78.
    double k = consistency * std::exp(-thinningPerDegree * (temperature - referenceTemperature));
    // A breaking gel halves K once per half-life of sample age: 30 minutes with a 15-minute
    // half-life leaves a quarter.
    if (breakHalfLifeMinutes > 0)
        k *= std::exp2(-ageSeconds / 60.0 / breakHalfLifeMinutes);
    // fabs keeps pow defined for a negative rate with a fractional flow index, so the stress is
    // never negative.
    return k * std::pow(std::fabs(shearRate), flowIndex);
}

bool applySimulatorFluid(const QString &fluidText, FluidModel &fluid, QString *error)
{
    // The text before the first colon is the kind and everything after it the viscosity, so
    // "Newtonian: 100" is accepted.
    const QString kind = fluidText.section(u':', 0, 0).trimmed().toLower();
    bool ok = false;
    const double viscosityCp = fluidText.section(u':', 1).trimmed().toDouble(&ok);
    // Written as !(x > 0) so that a NaN viscosity is rejected too.
    if (kind != u"newtonian" || !ok || !(viscosityCp > 0)) {
        if (error)
            *error = QStringLiteral("unknown fluid '%1' (expected newtonian:CP, e.g. newtonian:100)").arg(fluidText);
        return false;
    }
    // 100 cP gives a consistency of 1. Flow index 1 makes stress proportional to rate, and zero
    // thinning and half-life make it independent of temperature and age.
    fluid.consistency = viscosityCp / 100.0; // poise = dyn·s/cm²
    fluid.flowIndex = 1.0;
    fluid.thinningPerDegree = 0.0;
    fluid.breakHalfLifeMinutes = 0.0;
    return true;
}

bool applySimulatorFault(const QString &faultText, SimulatorFaults &faults, QString *error)
{
    const QString name = faultText.section(u'=', 0, 0).trimmed().toLower();
    const bool hasValue = faultText.contains(u'=');
    int value = 0;
    if (hasValue) {
        bool ok = false;
        value = faultText.section(u'=', 1).trimmed().toInt(&ok);
        // A bad or too-small value fails here, before the name is even checked.
        if (!ok || value < 1) {
            if (error)
                *error = QStringLiteral("%1: expected a whole number of at least 1 after '='").arg(faultText);
            return false;
        }
    }
    // Supplies the fault's default when no "=" was given.
    const auto valueOr = [&](int fallback) { return hasValue ? value : fallback; };
    // silence and split take no value, so "silence=2" falls through to the unknown-fault error.
    if (name == u"silence" && !hasValue)
        faults.silent = true;
    else if (name == u"malformed")
        faults.malformedEvery = valueOr(5);
    else if (name == u"garbage")
        faults.garbageEvery = valueOr(4);
    else if (name == u"split" && !hasValue)
        faults.splitFrames = true;
    else if (name == u"slow-start")
        faults.slowStartSeconds = valueOr(12);
    else if (name == u"disconnect")
        faults.disconnectAfterSeconds = valueOr(30);
    else {
        if (error)
            *error = QStringLiteral("unknown fault '%1'").arg(faultText);
        return false;
    }
    return true;
}

QString simulatorFaultHelp()
{
    return QStringLiteral("silence          never answers ENQ\n"
                          "malformed[=N]    every N-th frame loses a comma (default 5)\n"
                          "garbage[=N]      random bytes before every N-th frame (default 4)\n"
                          "split            each frame is written in two or three pieces\n"
                          "slow-start[=S]   first frame S seconds after ENQ (default 12)\n"
                          "disconnect[=S]   hangs up after streaming S seconds (default 30)");
}

SimulatedInstrument::SimulatedInstrument(Clock &clock, ByteTransport &port, const SimulatorConfig &config,
                                         QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_port(port),
      m_config(config),
      m_random(config.seed),
      m_setPoint(config.ambientTemperature),
      m_combination(config.combination),
      m_temperature(config.ambientTemperature),
      m_physicsAtMs(clock.nowMs())
{
    connect(&m_port, &ByteTransport::readyRead, this, &SimulatedInstrument::onBytes);
    connect(&m_port, &ByteTransport::errorOccurred, this, [this] {
        // Only an error that left the port closed stops streaming; errors on an open port leave
        // the frame chain running.
        if (!m_port.isOpen())
            stopStreaming();
    });
}

SimulatedInstrument::~SimulatedInstrument()
{
    // Cancels the pending clock tasks, whose lambdas capture this.
    stopStreaming();
}

double SimulatedInstrument::sampleTemperature() const
{
    // First-order response since the last advancePhysics. From 75 °F toward 200 with a 120 s
    // constant: after 120 s, 200 − 125·e⁻¹ ≈ 154 °F.
    const double seconds = double(m_clock.nowMs() - m_physicsAtMs) / 1000.0;
    // A non-positive time constant puts the sample at the set-point at once.
    if (m_config.heatingTimeConstant <= 0)
        return m_setPoint;
    return m_setPoint + (m_temperature - m_setPoint) * std::exp(-seconds / m_config.heatingTimeConstant);
}

double SimulatedInstrument::sampleAgeSeconds() const
{
    // Before any step command the age is 0, so there is no gel breaking and no pH drift yet.
    return m_sampleStartMs < 0 ? 0.0 : double(m_clock.nowMs() - m_sampleStartMs) / 1000.0;
}

void SimulatedInstrument::advancePhysics()
{
    // Restarts the response from the actual temperature, so a later set-point change starts from
    // where the sample really is.
    m_temperature = sampleTemperature();
    m_physicsAtMs = m_clock.nowMs();
}

double SimulatedInstrument::gaussian()
{
    // Box-Muller; 1 - u keeps the logarithm finite.
    const double u = 1.0 - m_random.generateDouble();
    const double v = m_random.generateDouble();
    // Returns a standard normal value; callers scale it by their own standard deviations.
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * M_PI * v);
}

void SimulatedInstrument::onBytes()
{
    const QByteArray bytes = m_port.readAll();
    for (const auto &event : m_parser.feed(std::string_view(bytes.constData(), std::size_t(bytes.size()))))
        handle(event);
}

void SimulatedInstrument::handle(const InstrumentCommandParser::Event &event)
{
    using Kind = InstrumentCommandParser::Event::Kind;
    switch (event.kind) {
    case Kind::Stop:
        advancePhysics();
        // Only the first stop of a rest period is timed, so repeated stop bytes do not push back
        // the idle clock.
        if (m_speed != 0 || m_stoppedAtMs < 0)
            m_stoppedAtMs = m_clock.nowMs();
        m_speed = 0;
        stopStreaming();
        emit stopReceived();
        break;
    case Kind::StepCommand: {
        advancePhysics();
        const qint64 now = m_clock.nowMs();
        // A new sample starts at the first step command, or after the rotor stood still for at
        // least kNewSampleAfterIdleMs. A shorter stop keeps the same sample's age.
        if (m_sampleStartMs < 0 || (m_stoppedAtMs >= 0 && now - m_stoppedAtMs >= kNewSampleAfterIdleMs))
            m_sampleStartMs = now;
        m_stoppedAtMs = -1;
        m_setPoint = double(event.command.setPoint);
        // Speed arrives in hundredths of rpm: 12345 means 123.45 rpm.
        m_speed = double(event.command.speedHundredths) / 100.0;
        m_combination = int(event.command.combination);
        ++m_commandsReceived;
        emit commandReceived(m_setPoint, m_speed, m_combination);
        break;
    }
    case Kind::BadCommand:
        emit badCommandReceived(QByteArray::fromStdString(event.text));
        break;
    case Kind::Enquiry:
        emit enquiryReceived();
        // A repeated ENQ while streaming does not start a second frame chain.
        if (!m_config.faults.silent && !m_streaming)
            startStreaming();
        break;
    }
}

void SimulatedInstrument::startStreaming()
{
    m_streaming = true;
    m_streamStartMs = m_clock.nowMs();
    // slow-start delays only the first frame; otherwise the first one comes after one second.
    const int firstMs = m_config.faults.slowStartSeconds > 0 ? m_config.faults.slowStartSeconds * 1000 : 1000;
    m_tasks.append(m_clock.schedule(firstMs, [this] { sendFrame(); }));
}

void SimulatedInstrument::stopStreaming()
{
    m_streaming = false;
    for (const Clock::TaskId id : std::as_const(m_tasks))
        m_clock.cancel(id);
    m_tasks.clear();
}

QByteArray SimulatedInstrument::currentFrame()
{
    advancePhysics();
    // An unknown combination falls back to the base factor; speed divided by the factor is the
    // shear rate.
    const double factor = RotorBobPair::factorFor(m_combination).value_or(RotorBobPair::kBaseFactor);
    double stress = m_config.fluid.shearStress(m_speed / factor, m_temperature, sampleAgeSeconds());
    // Noise and torque error multiply the stress: torqueErrorPercent 5 reports 5% high on top of
    // the noise.
    stress *= (1.0 + m_config.stressNoise * gaussian()) * (1.0 + m_config.torqueErrorPercent / 100.0);
    const double hours = sampleAgeSeconds() / 3600.0;
    const double pH = m_config.initialPH + m_config.pHDriftPerHour * hours + m_config.pHNoise * gaussian();
    // Clamps negative values to 0 and rounds to the nearest whole number.
    const auto whole = [](double value) { return qlonglong(std::llround(std::fmax(0.0, value))); };
    // The counter runs from 1 to 59998, then starts again at 1.
    const int counter = m_framesSent % 59998 + 1;
    // Fields are instrument number (at least 1), counter, temperature, stress, set-point, speed in
    // hundredths, combination and pH in tenths, followed by the kSub terminator.
    return QByteArray::number(qMax(1, m_config.instrumentNumber)) + ',' + QByteArray::number(counter) + ','
        + QByteArray::number(whole(m_temperature)) + ',' + QByteArray::number(whole(stress)) + ','
        + QByteArray::number(whole(m_setPoint)) + ',' + QByteArray::number(whole(m_speed * 100.0)) + ','
        + QByteArray::number(m_combination) + ',' + QByteArray::number(whole(pH * 10.0)) + kx720::kSub;
}

void SimulatedInstrument::sendFrame()
{
    m_tasks.clear(); // every earlier task has run by now
    if (!m_streaming)
        return;
    const SimulatorFaults &faults = m_config.faults;
    // Disconnect time is measured from the start of streaming, not from the last frame.
    if (faults.disconnectAfterSeconds > 0
        && m_clock.nowMs() - m_streamStartMs >= qint64(faults.disconnectAfterSeconds) * 1000) {
        hangUp();
        return;
    }
    QByteArray frame = currentFrame();
    ++m_framesSent;
    // Removes the last comma, which merges the combination and pH fields.
    if (faults.malformedEvery > 0 && m_framesSent % faults.malformedEvery == 0)
        frame.remove(frame.lastIndexOf(','), 1);
    if (faults.garbageEvery > 0 && m_framesSent % faults.garbageEvery == 0) {
        QByteArray noise;
        // bounded excludes its upper end, so this gives 1 to 8 noise bytes.
        const int length = int(m_random.bounded(1, 9));
        while (noise.size() < length) {
            const char c = char(m_random.bounded(256));
            // The noise never contains the terminator, so it cannot end a frame early.
            if (c != kx720::kSub)
                noise.append(c);
        }
        frame.prepend(noise);
    }
    writeFrame(frame);
    m_tasks.append(m_clock.schedule(1000, [this] { sendFrame(); }));
}

void SimulatedInstrument::writeFrame(const QByteArray &frame)
{
    if (!m_config.faults.splitFrames || frame.size() < 3) {
        m_port.write(frame);
        emit frameSent(frame);
        return;
    }
    // Two or three pieces, 150 ms apart, cut at random places.
    const int pieces = int(m_random.bounded(2, 4));
    QList<int> cuts;
    for (int i = 1; i < pieces; ++i)
        cuts.append(int(m_random.bounded(1, int(frame.size()))));
    std::sort(cuts.begin(), cuts.end());
    cuts.append(int(frame.size()));
    int from = 0;
    int delay = 0;
    for (const int cut : std::as_const(cuts)) {
        const QByteArray piece = frame.mid(from, cut - from);
        from = cut;
        if (piece.isEmpty())
            continue;
        if (delay == 0) {
            m_port.write(piece);
        } else {
            // Later pieces go on the clock and are dropped if streaming has stopped by then.
            m_tasks.append(m_clock.schedule(delay, [this, piece] {
                if (m_streaming)
                    m_port.write(piece);
            }));
        }
        delay += 150;
    }
    // Reports the whole frame at once, even while pieces are still pending.
    emit frameSent(frame);
}

void SimulatedInstrument::hangUp()
{
    stopStreaming();
    // Closing the port is what makes the other end see the line hang up.
    m_port.close();
    emit disconnected();
}

} // namespace realtime
