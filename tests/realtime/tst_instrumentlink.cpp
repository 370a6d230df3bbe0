/*
 * Drives InstrumentLink from the instrument side of an in-memory transport pair on a virtual
 * clock, with no serial hardware. Each test writes raw bytes into the device end through
 * LinkFixture, then calls PollReadings, readInput or flushInput, and checks the poll counts, the
 * emitted signals and the latest reading. Frames are comma-separated fields ended by 0x1A, built
 * by frame(). Timers and watchdog checks move only when the test calls clock.advance or polls, so
 * every run sees the same timing.
 */
#include "realtime/clock.h"
#include "realtime/instrumentlink.h"
#include "realtime/memorytransport.h"
#include "sequences/portmap.h"
#include "sequences/stationsettings.h"

#include <QSignalSpy>
#include <QTest>

using namespace realtime;
using namespace sequences;

namespace {

// A link on a virtual clock whose instrument end the test writes by hand.
struct LinkFixture
{
    // Declared before link so the clock is built first and destroyed last, because the link is
    // constructed with it.
    VirtualClock clock;
    InstrumentLink link{clock};
    // The instrument end of the pair: writes here arrive at the link as input, and what the link
    // sends can be read back here.
    MemoryTransport *device = nullptr;

    LinkFixture()
    {
        // Each end of the pair is delivered to the other, so the link's host end and this device
        // end form one line.
        auto pair = MemoryTransport::createPair();
        device = pair.device.release(); // owned below, after the link lets go
        link.attachTransport(std::move(pair.host));
    }
    ~LinkFixture()
    {
        link.closePort();
        // The device end was released from its owning pointer in the constructor, so it is deleted
        // here by hand.
        delete device;
    }
    void send(const QByteArray &bytes) { device->write(bytes); }
};

// Builds one valid eight-field frame ended by 0x1A; frame(70) with the defaults gives
// "1,2,70,100,0,10000,1,70\x1A", 24 bytes once the terminator is counted.
QByteArray frame(int temperature, int stress = 100, int speedHundredths = 10000, int combination = 1, int pH10 = 70)
{
    return "1,2," + QByteArray::number(temperature) + ',' + QByteArray::number(stress) + ",0,"
        + QByteArray::number(speedHundredths) + ',' + QByteArray::number(combination) + ',' + QByteArray::number(pH10)
        + '\x1A';
}

} // namespace

class TestInstrumentLink : public QObject
{
    Q_OBJECT

private slots:
    void twoFramesInOneReadLaterWins()
    {
        LinkFixture f;
        QSignalSpy readings(&f.link, &InstrumentLink::readingReceived);
        // Both frames sit in one write, so one poll must parse each of them, emit the signal once
        // per frame in order, and leave the second as the latest reading.
        f.send(frame(70) + frame(71));
        const LinkPollResult poll = f.link.PollReadings();
        QVERIFY(poll.frameEndSeen);
        QCOMPARE(poll.accepted, 2);
        QCOMPARE(readings.size(), 2);
        QCOMPARE(readings[0][0].value<InstrumentReading>().sampleTemperature, 70.0);
        QCOMPARE(f.link.latestReading().sampleTemperature, 71.0);
    }

    void frameSplitAcrossReads()
    {
        LinkFixture f;
        const QByteArray whole = frame(88);
        // frame(88) is 24 bytes: the first read gets "1,2,88,", which has no terminator, so
        // nothing is accepted yet.
        f.send(whole.left(7));
        LinkPollResult poll = f.link.PollReadings();
        QVERIFY(!poll.frameEndSeen);
        QCOMPARE(poll.accepted, 0);
        f.send(whole.mid(7, 5));
        QCOMPARE(f.link.PollReadings().accepted, 0);
        // This completes the first frame (",10000,1,70\x1A") and starts the next one with "1,2,";
        // those 4 bytes must stay buffered until their terminator arrives.
        f.send(whole.mid(12) + frame(89).left(4));
        poll = f.link.PollReadings();
        QVERIFY(poll.frameEndSeen);
        QCOMPARE(poll.accepted, 1);
        QCOMPARE(f.link.latestReading().sampleTemperature, 88.0);
        QCOMPARE(f.link.bufferedBytes(), std::size_t(4));
    }

    void outOfRangeFramesAreIgnored()
    {
        LinkFixture f;
        f.send(frame(70, 100));
        f.link.PollReadings();
        // A stress of 5001 and a temperature of 9 are both rejected, and neither touches the
        // reading kept from the earlier valid frame.
        f.send(frame(75, 5001) + frame(9, 100));
        const LinkPollResult poll = f.link.PollReadings();
        QCOMPARE(poll.accepted, 0);
        QCOMPARE(poll.rejected, 2);
        QCOMPARE(f.link.latestReading().sampleTemperature, 70.0);
        QCOMPARE(f.link.latestReading().shearStress, 100.0);
    }

    // Only the malformed frame is lost, not the valid frame behind it.
    void malformedFrameDoesNotTakeTheNextOne_data()
    {
        QTest::addColumn<QByteArray>("bad");
        // Each row is a whole frame with its own terminator but the wrong shape: seven fields,
        // nine fields, or bytes that are not fields at all.
        QTest::newRow("six commas") << QByteArray("1,2,70,100,0,10000,170\x1A");
        QTest::newRow("nine fields") << QByteArray("1,2,70,100,0,10000,1,70,1\x1A");
        QTest::newRow("noise") << QByteArray("\x13\x7f\x1A");
    }
    void malformedFrameDoesNotTakeTheNextOne()
    {
        QFETCH(QByteArray, bad);
        LinkFixture f;
        // The first six bytes of frame(100) follow the valid frame, so the test also shows that
        // resynchronising on 0x1A keeps a partial frame that arrives after a rejected one.
        f.send(bad + frame(99) + frame(100).left(6));
        const LinkPollResult poll = f.link.PollReadings();
        QCOMPARE(poll.rejected, 1);
        QCOMPARE(poll.accepted, 1);
        QCOMPARE(f.link.latestReading().sampleTemperature, 99.0);
        f.send(frame(100).mid(6));
        QCOMPARE(f.link.PollReadings().accepted, 1);
        QCOMPARE(f.link.latestReading().sampleTemperature, 100.0);
    }

    // The watchdog looks every fifth tick: a check with no frame since the
    // previous one says "No Response".
    void watchdog_data()
    {
        QTest::addColumn<QString>("frames");     // per tick: '1' a frame arrives, '.' nothing
        QTest::addColumn<QString>("noResponse"); // per tick: 'N' when reported
        // Checks fall on ticks 5, 10 and 15; silence is first reported at tick 10 (index 9), not
        // at tick 5, then again at tick 15 (index 14).
        QTest::newRow("silent") << "..............."
                                << ".........N....N";
        QTest::newRow("streaming") << "111111111111111"
                                   << "...............";
        QTest::newRow("goes quiet") << "1111111111.........."
                                    << "..............N....N";
        // The frame at tick 7 counts for the check at tick 10, so no report comes until the silent
        // stretch between ticks 10 and 15.
        QTest::newRow("one frame rearms") << "......1........"
                                          << "..............N";
        // A line full of noise or a wrong baud rate is no answer.
        QTest::newRow("malformed is no answer") << "xxxxxxxxxxxxxxx"
                                                << ".........N....N";
        QTest::newRow("out of range is no answer") << "rrrrrrrrrrrrrrr"
                                                   << ".........N....N";
        QTest::newRow("valid among malformed") << "xxxxxx1xxxxxxxxxxxxx"
                                               << "..............N....N";
    }
    void watchdog()
    {
        QFETCH(QString, frames);
        QFETCH(QString, noResponse);
        LinkFixture f;
        QString seen;
        for (const QChar c : frames) {
            // 'x' sends a three-field frame and 'r' a frame whose temperature of 9 is rejected;
            // neither counts as an answer.
            if (c == u'1')
                f.send(frame(70));
            else if (c == u'x')
                f.send("1,2,3\x1A");
            else if (c == u'r')
                f.send(frame(9));
            seen += f.link.PollReadings().noResponse ? u'N' : u'.';
        }
        QCOMPARE(seen, noResponse);
        QCOMPARE(f.link.tickCount(), qint64(frames.size()));
    }

    // Each unit keeps its own pair: frames and settings of one unit never
    // change another unit's commands.
    void rotorBobPairIsPerUnit()
    {
        LinkFixture unit1, unit2;
        unit1.link.setRotorBob(*RotorBobPair::fromKey("R1B4"));
        unit2.link.setRotorBob(*RotorBobPair::fromKey("R2B1"));
        // Combination field 5 is applied to unit 1's pair only: its bob goes from B4 to B5 while
        // R1 stays, and unit 2 keeps R2B1.
        unit1.send(frame(70, 100, 10000, 5));
        unit1.link.PollReadings();
        QCOMPARE(unit1.link.rotorBob(), *RotorBobPair::fromKey("R1B5"));
        QCOMPARE(unit2.link.rotorBob(), *RotorBobPair::fromKey("R2B1"));

        unit2.send(frame(70, 100, 10000, 2));
        unit2.link.PollReadings();
        QCOMPARE(unit2.link.latestReading().shearRate, 100.0 / (0.58744 / 3.185));

        // The command bytes appear on the device end only after virtual time advances, so the
        // clock is moved 8000 ms before unit 2's device is read.
        unit2.link.sendStepCommand(50, 100);
        unit2.clock.advance(8000);
        QVERIFY(unit2.device->readAll().contains("01,60000,100,05000,2\r\x1A"));
    }

    void flushEmptiesTheBuffer()
    {
        LinkFixture f;
        f.send(frame(70) + "1,2,");
        // readInput moves the whole frame and the partial "1,2," into the link's buffer without
        // parsing them.
        f.link.readInput();
        f.send(frame(71));
        // Flushing discards both the buffered bytes and frame(71), which was still unread on the
        // line, so the next poll sees no frame end at all.
        f.link.flushInput();
        QCOMPARE(f.link.bufferedBytes(), std::size_t(0));
        const LinkPollResult poll = f.link.PollReadings();
        QVERIFY(!poll.frameEndSeen);
        QCOMPARE(poll.accepted, 0);
    }

    // The run engine takes readings only from fresh valid frames: their
    // arrival time moves with valid frames only.
    void latestReadingTimeFollowsValidFramesOnly()
    {
        LinkFixture f;
        // -1 means no valid frame has arrived yet, and it stays -1 after a malformed frame and an
        // out-of-range frame.
        QCOMPARE(f.link.latestReadingAtMs(), qint64(-1));
        f.send("1,2,3\x1A" + frame(9));
        f.link.PollReadings();
        QCOMPARE(f.link.latestReadingAtMs(), qint64(-1));
        f.clock.advance(1000);
        f.send(frame(70));
        f.link.PollReadings();
        QCOMPARE(f.link.latestReadingAtMs(), qint64(1000));
        f.clock.advance(1000);
        // At 2000 ms a two-field frame and a frame with stress 6000 arrive; neither moves the time
        // from 1000, and neither does setLatestReading below.
        f.send("70,100\x1A" + frame(75, 6000));
        f.link.PollReadings();
        InstrumentReading average = f.link.latestReading();
        average.sampleTemperature = 71;
        f.link.setLatestReading(average);
        QCOMPARE(f.link.latestReadingAtMs(), qint64(1000));
        QCOMPARE(f.link.latestReading().sampleTemperature, 71.0);
    }

    void latestReadingCanHoldAverages()
    {
        LinkFixture f;
        f.send(frame(70));
        f.link.PollReadings();
        InstrumentReading average = f.link.latestReading();
        average.sampleTemperature = 69.5;
        f.link.setLatestReading(average);
        QCOMPARE(f.link.latestReading().sampleTemperature, 69.5);
        f.send(frame(72));
        f.link.PollReadings();
        QCOMPARE(f.link.latestReading().sampleTemperature, 72.0);
    }

    void vanishedPortIsReportedAndCanBeReopened()
    {
        LinkFixture f;
        QSignalSpy errors(&f.link, &InstrumentLink::errorOccurred);
        f.send(frame(70));
        // Closing the device end makes the link emit errorOccurred once, synchronously, inside
        // this call, so the count can be checked on the next line.
        f.device->close(); // the instrument end hangs up
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0][0].value<LinkError>(), LinkError::PortVanished);
        QVERIFY(!f.link.isOpen());
        QCOMPARE(f.link.lastError(), LinkError::PortVanished);
        QCOMPARE(f.link.PollReadings().accepted, 1); // what came before the hang-up is kept

        // While the device end is closed, reopen fails with DeviceNotFound, emits a second error,
        // and leaves the link closed.
        QVERIFY(!f.link.reopen()); // nothing on the line yet
        QCOMPARE(errors.size(), 2);
        QCOMPARE(f.link.lastError(), LinkError::DeviceNotFound);

        QVERIFY(f.device->open());
        QVERIFY(f.link.reopen());
        QVERIFY(f.link.isOpen());
        f.send(frame(73));
        QCOMPARE(f.link.PollReadings().accepted, 1);
        QCOMPARE(f.link.latestReading().sampleTemperature, 73.0);
    }

    // Stop pressed the moment a step command starts (from the started
    // signal, before its first byte): only the stop byte goes out, and the
    // abandoned command neither writes nor finishes later.
    void stopFromTheStartedHandlerWritesOnlyTheStopByte()
    {
        LinkFixture f;
        QSignalSpy finished(&f.link, &InstrumentLink::stepCommandFinished);
        // The stop is issued from inside the started signal, so the link is re-entered before it
        // writes the command's first byte.
        connect(&f.link, &InstrumentLink::stepCommandStarted, this, [&] { QVERIFY(f.link.sendStop()); });
        // sendStepCommand still returns true, but the command is already abandoned when the call
        // returns.
        QVERIFY(f.link.sendStepCommand(100, 200));
        QVERIFY(!f.link.isCommandRunning());
        f.clock.advance(20 * 1000);
        QCOMPARE(f.device->readAll(), QByteArray("\x06"));
        QCOMPARE(finished.size(), 0);
        // No timer is left on the virtual clock, so the abandoned command can never write or
        // finish after the 20 s advance.
        QCOMPARE(f.clock.pendingCount(), 0);
    }

    void openPortFromStationSettings_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("port");
        QTest::addColumn<LinkError>("error");
        // Unit 2 whose port number is 0; the rows use index 1 of settings.ports as unit 2's entry.
        QTest::newRow("unit without a port") << 2 << 0 << LinkError::NotConfigured;
        // Units 9 and 0 fail with NotConfigured even though the port they would read is mapped.
        QTest::newRow("no unit 9") << 9 << 3 << LinkError::NotConfigured;
        QTest::newRow("no unit 0") << 0 << 3 << LinkError::NotConfigured;
        // Port 3 is mapped in the PortMap, but to a path that does not exist, so the failure comes
        // at the opening step.
        QTest::newRow("mapped to a missing device") << 2 << 3 << LinkError::DeviceNotFound;
    }
    void openPortFromStationSettings()
    {
        QFETCH(int, unit);
        QFETCH(int, port);
        QFETCH(LinkError, error);
        StationSettings settings;
        settings.ports[1] = port;
        PortMap ports;
        ports.setDevice(3, QStringLiteral("/dev/no-such-kx720-port"));
        VirtualClock clock;
        InstrumentLink link(clock);
        QSignalSpy errors(&link, &InstrumentLink::errorOccurred);
        QVERIFY(!link.openPort(unit, settings, ports));
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0][0].value<LinkError>(), error);
        // The second signal argument must carry a readable message alongside the error code.
        QVERIFY(!errors[0][1].toString().isEmpty());
        QCOMPARE(link.lastError(), error);
    }
};

QTEST_GUILESS_MAIN(TestInstrumentLink)
#include "tst_instrumentlink.moc"
