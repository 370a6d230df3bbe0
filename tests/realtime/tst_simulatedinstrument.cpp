/*
 * Runs SimulatedInstrument and InstrumentLink against each other over a MemoryTransport pair on a
 * VirtualClock, so seconds of instrument time pass through clock.advance with no real waiting.
 * Bench owns the four pieces; command sends a step command and advances past its duration, tick
 * advances one simulated second at a time and polls the link after each. The parser tests feed
 * InstrumentCommandParser byte chunks directly and compare a text form of its events. The other
 * tests check the simulated physics (temperature lag, power-law stress, heat thinning, gel
 * breaking, pH drift and noise) and, as the link sees them, each configured fault.
 */
#include "realtime/clock.h"
#include "realtime/instrumentcommandparser.h"
#include "realtime/instrumentlink.h"
#include "realtime/memorytransport.h"
#include "realtime/simulatedinstrument.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace realtime;

namespace {

// A unit link and a simulated instrument on one in-memory line and one
// virtual clock.
struct Bench
{
    // Declared first, so it is destroyed last, after the link and instrument that use it.
    VirtualClock clock;
    // Device end of the pair; the instrument is built on *device, so this member has to outlive
    // it.
    std::unique_ptr<MemoryTransport> device;
    InstrumentLink link{clock};
    // Built in the constructor because it needs the device end created there.
    std::unique_ptr<SimulatedInstrument> instrument;

    explicit Bench(const SimulatorConfig &config = quietConfig())
    {
        auto pair = MemoryTransport::createPair();
        device = std::move(pair.device);
        instrument = std::make_unique<SimulatedInstrument>(clock, *device, config);
        // The host end goes to the link, which from then on talks to the instrument through it.
        link.attachTransport(std::move(pair.host));
    }
    // The instrument is destroyed first, then the port is closed, both before any member is
    // destroyed.
    ~Bench()
    {
        instrument.reset();
        link.closePort();
    }
    // Zero noise makes readings exact, which lets tests use QCOMPARE on their values.
    static SimulatorConfig quietConfig()
    {
        SimulatorConfig config;
        config.pHNoise = 0;
        config.stressNoise = 0;
        return config;
    }
    // Sends a command and lets it finish (7.3 s).
    void command(double rpm, double setPoint)
    {
        QVERIFY(link.sendStepCommand(rpm, setPoint));
        // Advances the virtual clock by the whole command duration, after which the command must
        // be finished.
        clock.advance(kx720::stepCommandDurationMs());
        QVERIFY(!link.isCommandRunning());
    }
    // One-second ticks; returns the polls.
    QList<LinkPollResult> tick(int seconds)
    {
        QList<LinkPollResult> polls;
        for (int i = 0; i < seconds; ++i) {
            clock.advance(1000);
            polls.append(link.PollReadings());
        }
        return polls;
    }
    static int accepted(const QList<LinkPollResult> &polls)
    {
        int n = 0;
        for (const auto &p : polls)
            n += p.accepted;
        return n;
    }
    static int rejected(const QList<LinkPollResult> &polls)
    {
        int n = 0;
        for (const auto &p : polls)
            n += p.rejected;
        return n;
    }
};

using Kind = InstrumentCommandParser::Event::Kind;

// Turns the events into one space-separated string; a step command shows as "cmd
// setPoint/speedHundredths/combination".
QString describe(const std::vector<InstrumentCommandParser::Event> &events)
{
    QStringList parts;
    for (const auto &e : events) {
        switch (e.kind) {
        case Kind::Stop:
            parts << "stop";
            break;
        case Kind::Enquiry:
            parts << "enq";
            break;
        case Kind::BadCommand:
            parts << "bad";
            break;
        case Kind::StepCommand:
            parts << QStringLiteral("cmd %1/%2/%3")
                         .arg(e.command.setPoint)
                         .arg(e.command.speedHundredths)
                         .arg(e.command.combination);
            break;
        }
    }
    return parts.join(' ');
}

} // namespace

class TestSimulatedInstrument : public QObject
{
    Q_OBJECT

private slots:
    // Each row's chunks are fed in order to one parser; the string is the expected describe() of
    // all events.
    void commandParser_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QString>("events");
        QTest::newRow("whole command") << QList<QByteArray>{"\x06\x03"
                                                            "01,60000,300,10000,1\r\x1A"
                                                            "99\x05"}
                                       << "stop cmd 300/10000/1 enq";
        // The same command split into one write per field gives the same command; "076" becomes
        // the set point 76.
        QTest::newRow("one write per item") << QList<QByteArray>{"\x06", "\x03",  "01", ",", "60000",  ",",  "076",
                                                                 ",",    "60000", ",",  "9", "\r\x1A", "99", "\x05"}
                                            << "stop cmd 76/60000/9 enq";
        QTest::newRow("stop byte alone") << QList<QByteArray>{"\x06"} << "stop";
        QTest::newRow("four fields") << QList<QByteArray>{"\x03"
                                                          "01,60000,300,10000\r"}
                                     << "bad";
        QTest::newRow("letter in a field") << QList<QByteArray>{"\x03"
                                                                "01,60000,3x0,10000,1\r"}
                                           << "bad";
        // An enquiry inside an unfinished command drops that command, and the text after it yields
        // no event.
        QTest::newRow("ENQ cuts a command short") << QList<QByteArray>{"\x03"
                                                                       "01,600",
                                                                       "\x05", "00,300,10000,1\r"}
                                                  << "enq";
        // A command body of 100 digits ending in a carriage return gives a single bad event.
        QTest::newRow("endless command text") << QList<QByteArray>{"\x03" + QByteArray(100, '1') + "\r"} << "bad";
    }
    void commandParser()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QString, events);
        InstrumentCommandParser parser;
        std::vector<InstrumentCommandParser::Event> all;
        for (const QByteArray &chunk : chunks) {
            // feed returns only the events this chunk completes; the parser keeps partial input
            // between calls.
            auto got = parser.feed(chunk.toStdString());
            all.insert(all.end(), got.begin(), got.end());
        }
        QCOMPARE(describe(all), events);
    }

    // After a command the instrument answers within the command's own
    // pauses, so the next tick finds frames (no resend needed).
    void commandThenOneFramePerSecond()
    {
        Bench b;
        QSignalSpy commands(b.instrument.get(), &SimulatedInstrument::commandReceived);
        b.command(100, 200);
        QCOMPARE(commands.size(), 1);
        QCOMPARE(b.instrument->setPoint(), 200.0);
        QCOMPARE(b.instrument->motorSpeed(), 100.0);
        QCOMPARE(b.instrument->combination(), 1);
        QVERIFY(b.instrument->isStreaming());

        // 7.3 s of command plus 700 ms puts the clock at 8 s after the command began.
        b.clock.advance(700); // the tick 8 s after the command began
        const LinkPollResult first = b.link.PollReadings();
        QVERIFY(first.frameEndSeen);
        QCOMPARE(first.accepted, 3); // 1, 2 and 3 s after the ENQ

        const auto polls = b.tick(60);
        QCOMPARE(Bench::accepted(polls), 60);
        QCOMPARE(Bench::rejected(polls), 0);
        const InstrumentReading r = b.link.latestReading();
        QCOMPARE(r.motorSpeed, 100.0);
        // With the default combination 1 the shear rate is the motor speed divided by 0.58744.
        QCOMPARE(r.shearRate, 100.0 / 0.58744);
        QVERIFY(r.sampleTemperature > 75 && r.sampleTemperature < 200);
    }

    void temperatureApproachesTheSetPointWithALag()
    {
        SimulatorConfig config = Bench::quietConfig();
        config.heatingTimeConstant = 300;
        Bench b(config);
        // Taken before the command, so the times below include the command's own 7.3 s.
        const qint64 commandAt = b.clock.nowMs();
        b.command(100, 275);
        QList<QPair<double, double>> samples; // seconds since the command, frame temperature
        for (int i = 0; i < 100; ++i) {
            b.tick(30);
            samples.append({double(b.clock.nowMs() - commandAt) / 1000.0, b.link.latestReading().sampleTemperature});
        }
        double previous = 0;
        for (const auto &[seconds, temperature] : samples) {
            // The newest frame is at most a second old and whole degrees.
            const double expected = 275 - 200 * std::exp(-(seconds - 4.3 - 1) / 300.0);
            QVERIFY2(std::fabs(temperature - expected) <= 2.0,
                     qPrintable(
                         QStringLiteral("%1 s: %2 °F, expected about %3").arg(seconds).arg(temperature).arg(expected)));
            QVERIFY(temperature >= previous);
            previous = temperature;
        }
        // After 100 × 30 s plus the command, e^(−10) leaves far less than a degree, so the
        // whole-degree reading equals the set point.
        QCOMPARE(samples.last().second, 275.0);
    }

    // Power law: the same fluid at two speeds gives its flow index back.
    void stressFollowsThePowerLaw()
    {
        SimulatorConfig config = Bench::quietConfig();
        config.fluid.consistency = 30;
        config.fluid.flowIndex = 0.4;
        config.fluid.thinningPerDegree = 0;
        Bench b(config);
        b.command(50, 75);
        b.tick(5);
        const InstrumentReading slow = b.link.latestReading();
        b.command(300, 75);
        b.tick(5);
        const InstrumentReading fast = b.link.latestReading();
        // At 50 rpm the stress is 30 × rate^0.4 rounded to a whole number.
        QCOMPARE(slow.shearStress, std::round(30 * std::pow(50 / 0.58744, 0.4)));
        // The flow index comes back as the ratio of the stress logarithms to the rate logarithms
        // between the two speeds.
        const double n = std::log(fast.shearStress / slow.shearStress) / std::log(fast.shearRate / slow.shearRate);
        QVERIFY2(std::fabs(n - 0.4) < 0.01, qPrintable(QString::number(n)));
    }

    void warmerSampleIsThinner()
    {
        SimulatorConfig config = Bench::quietConfig();
        config.heatingTimeConstant = 0; // heats at once
        Bench b(config);
        b.command(100, 75);
        b.tick(3);
        const double cold = b.link.latestReading().shearStress;
        b.command(100, 175);
        b.tick(3);
        const double hot = b.link.latestReading().shearStress;
        // A 100 °F rise is expected to scale the stress by e^(−0.01 × 100), within 0.02.
        QVERIFY2(std::fabs(hot / cold - std::exp(-0.01 * 100)) < 0.02, qPrintable(QString::number(hot / cold)));
    }

    // A breaking gel loses half its consistency every half-life, which is
    // what automatic shut-down watches for.
    void breakingGelThins()
    {
        SimulatorConfig config = Bench::quietConfig();
        config.fluid.breakHalfLifeMinutes = 10;
        Bench b(config);
        b.command(100, 75);
        b.tick(1);
        const double start = b.link.latestReading().shearStress;
        // 600 s is one 10-minute half-life, so the stress should be close to half.
        b.tick(600);
        const double later = b.link.latestReading().shearStress;
        QVERIFY2(std::fabs(later / start - 0.5) < 0.02, qPrintable(QString::number(later / start)));
        // Commands of the same test do not make a new sample.
        b.command(100, 75);
        b.tick(2);
        // After a further command the stress stays below 0.55 of the start, so breaking carries on
        // instead of starting over.
        QVERIFY(b.link.latestReading().shearStress < 0.55 * start);
    }

    void pHDriftsSlowly()
    {
        SimulatorConfig config = Bench::quietConfig();
        config.initialPH = 7.0;
        config.pHDriftPerHour = -0.6;
        Bench b(config);
        b.command(100, 75);
        b.tick(1);
        QCOMPARE(b.link.latestReading().pH, 7.0);
        b.tick(3600);
        // −0.6 per hour over 3600 ticks gives 7.0 − 0.6 = 6.4.
        QCOMPARE(b.link.latestReading().pH, 6.4);
    }

    void pHNoiseIsSmall()
    {
        // Default configuration, so stress noise stays on; only pH noise and drift are set.
        SimulatorConfig config;
        config.pHNoise = 0.02;
        config.pHDriftPerHour = 0;
        Bench b(config);
        b.command(100, 75);
        QSet<double> seen;
        // Every reading must stay within 0.15 of 7.0, and more than one distinct value must
        // appear.
        connect(&b.link, &InstrumentLink::readingReceived, this, [&](const InstrumentReading &r) {
            seen.insert(r.pH);
            QVERIFY(std::fabs(r.pH - 7.0) <= 0.15);
        });
        b.tick(300);
        QVERIFY(seen.size() > 1);
    }

    void stopByteStopsTheRotorAndTheStream()
    {
        Bench b;
        QSignalSpy stops(b.instrument.get(), &SimulatedInstrument::stopReceived);
        b.command(100, 150);
        b.tick(5);
        QVERIFY(b.link.sendStop());
        // Two stop events: one from the step command itself and one from sendStop.
        QCOMPARE(stops.size(), 2); // the command's own ACK and this one
        QCOMPARE(b.instrument->motorSpeed(), 0.0);
        QVERIFY(!b.instrument->isStreaming());
        // Input is flushed before ticking, so frames sent before the stop cannot count.
        b.link.flushInput();
        QCOMPARE(Bench::accepted(b.tick(10)), 0);
    }

    void silentInstrument()
    {
        SimulatorConfig config = Bench::quietConfig();
        config.faults.silent = true;
        Bench b(config);
        b.command(100, 150);
        QCOMPARE(b.instrument->setPoint(), 150.0); // it listens, it just does not answer
        b.clock.advance(700);
        const LinkPollResult first = b.link.PollReadings();
        QVERIFY(!first.frameEndSeen); // the run engine resends
        const auto polls = b.tick(9);
        QCOMPARE(Bench::accepted(polls), 0);
        // polls[8] is the ninth tick of this loop; the poll above makes it the tenth.
        QVERIFY(polls[8].noResponse); // the tenth tick
    }

    void faultyFramesAreDroppedOneByOne_data()
    {
        QTest::addColumn<int>("malformedEvery");
        QTest::addColumn<int>("garbageEvery");
        QTest::addColumn<int>("accepted");
        QTest::addColumn<int>("rejected");
        // Of 60 frames: every third malformed rejects 20; noise before every second rejects 30;
        // both reject 20 + 30 − 10 (every sixth frame has both faults) = 40.
        QTest::newRow("every third malformed") << 3 << 0 << 40 << 20;
        QTest::newRow("noise before every second") << 0 << 2 << 30 << 30;
        QTest::newRow("both") << 3 << 2 << 20 << 40;
    }
    void faultyFramesAreDroppedOneByOne()
    {
        QFETCH(int, malformedEvery);
        QFETCH(int, garbageEvery);
        QFETCH(int, accepted);
        QFETCH(int, rejected);
        SimulatorConfig config = Bench::quietConfig();
        config.faults.malformedEvery = malformedEvery;
        config.faults.garbageEvery = garbageEvery;
        Bench b(config);
        b.command(100, 150);
        b.link.flushInput();
        b.clock.advance(700); // frames now fall between ticks
        const int sentBefore = b.instrument->framesSent();
        const auto polls = b.tick(60);
        // Exactly 60 frames are sent in 60 s, so accepted plus rejected accounts for each one.
        QCOMPARE(b.instrument->framesSent() - sentBefore, 60);
        QCOMPARE(Bench::accepted(polls), accepted);
        QCOMPARE(Bench::rejected(polls), rejected);
    }

    void framesSplitAcrossReadsAllArrive()
    {
        SimulatorConfig config = Bench::quietConfig();
        config.faults.splitFrames = true;
        Bench b(config);
        QList<QByteArray> sent;
        connect(b.instrument.get(), &SimulatedInstrument::frameSent, this,
                [&](const QByteArray &f) { sent.append(f); });
        b.command(100, 150);
        b.link.flushInput();
        sent.clear();
        int partial = 0;
        int accepted = 0;
        // At 200 ms apart the polls often find a frame only partly written into the buffer.
        for (int i = 0; i < 200; ++i) { // ticks 200 ms apart catch frames half written
            b.clock.advance(200);
            accepted += b.link.PollReadings().accepted;
            partial += b.link.bufferedBytes() > 0 ? 1 : 0;
        }
        QVERIFY(partial > 0);
        // Every frame sent is accepted, except at most one still half buffered when the loop ends.
        QCOMPARE(accepted + (b.link.bufferedBytes() > 0 ? 1 : 0), int(sent.size()));
    }

    // An instrument that starts streaming late makes the first tick after
    // the command find no frame, so the engine resends.
    void slowStart()
    {
        SimulatorConfig config = Bench::quietConfig();
        config.faults.slowStartSeconds = 12;
        Bench b(config);
        b.command(100, 150);
        b.clock.advance(700);
        QVERIFY(!b.link.PollReadings().frameEndSeen);
        const auto polls = b.tick(12);
        QCOMPARE(Bench::accepted(polls.mid(0, 8)), 0); // up to 11.7 s after the ENQ
        QCOMPARE(polls[8].accepted, 1);                // 12.7 s
    }

    void disconnectIsSeenAsAVanishedPort()
    {
        SimulatorConfig config = Bench::quietConfig();
        config.faults.disconnectAfterSeconds = 10;
        Bench b(config);
        QSignalSpy errors(&b.link, &InstrumentLink::errorOccurred);
        QSignalSpy gone(b.instrument.get(), &SimulatedInstrument::disconnected);
        b.command(100, 150);
        const auto polls = b.tick(15);
        QCOMPARE(gone.size(), 1);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0][0].value<LinkError>(), LinkError::PortVanished);
        QVERIFY(!b.link.isOpen());
        QCOMPARE(Bench::accepted(polls), 9); // 1 to 9 s after the ENQ; none is lost
    }

    // Hours of instrument time run in a moment on the virtual clock.
    void multiHourRun()
    {
        SimulatorConfig config = Bench::quietConfig();
        config.fluid.breakHalfLifeMinutes = 60;
        Bench b(config);
        // The timer fires on the virtual clock, so each simulated second calls the lambda once.
        ClockTimer tick(b.clock);
        int accepted = 0;
        int ticks = 0;
        connect(&tick, &ClockTimer::timeout, this, [&] {
            ++ticks;
            accepted += b.link.PollReadings().accepted;
            // Fires at ticks 1, 1801, 3601 and so on, eight times in four hours; for example, tick
            // 1801 sends 100 + 18 = 118 rpm and 150 + 10 = 160 °F.
            if (ticks % 1800 == 1) // a new step every half hour
                b.link.sendStepCommand(100 + ticks / 100, 150 + ticks / 180);
        });
        tick.start();
        // Four hours are advanced in one call; the timer still fires once per second during it.
        b.clock.advance(qint64(4) * 3600 * 1000);
        QCOMPARE(ticks, 4 * 3600);
        QCOMPARE(b.instrument->commandsReceived(), 8);
        // Each of the 8 commands may cost up to 10 ticks without an accepted frame.
        QVERIFY2(accepted > ticks - 8 * 10, qPrintable(QString::number(accepted)));
        QCOMPARE(b.link.latestReading().sampleTemperature, b.instrument->setPoint());
    }
};

QTEST_GUILESS_MAIN(TestSimulatedInstrument)
#include "tst_simulatedinstrument.moc"
