/*
 * Pins down how InstrumentLink formats and paces the step command it writes to an instrument. The
 * kx720 helpers turn speed, set point and combination into text, and the link writes the command
 * piece by piece on a VirtualClock, each piece at its own moment. RecordedLink gives a link
 * attached to a port that records every write with its clock time and can be fed input, lose the
 * port or refuse writes. Each test advances the clock and compares what went out. Other cases
 * cover stop, replacement, failure signals, a closed port and two links sharing one clock.
 */
#include "realtime/memorytransport.h"
#include "realtime/stepcommand.h"
#include "support/run/recordedlink.h"

#include <QSignalSpy>
#include <QTest>

using namespace realtime;

class TestStepCommand : public QObject
{
    Q_OBJECT

private slots:
    void setPointFormat_data()
    {
        // Set points are rounded half away from zero to a whole degree and zero-padded to three
        // digits. A fourth digit is kept, and negative or NaN input becomes 000.
        QTest::addColumn<double>("fahrenheit");
        QTest::addColumn<QString>("text");
        QTest::newRow("75.6 rounds up, three digits") << 75.6 << "076";
        QTest::newRow("75.4 rounds down") << 75.4 << "075";
        QTest::newRow("half rounds away from zero") << 150.5 << "151";
        QTest::newRow("300") << 300.0 << "300";
        QTest::newRow("single digit") << 5.0 << "005";
        QTest::newRow("zero") << 0.0 << "000";
        QTest::newRow("four digits kept") << 1000.0 << "1000";
        QTest::newRow("negative sent as zero") << -12.0 << "000";
        QTest::newRow("NaN sent as zero") << std::nan("") << "000";
    }
    void setPointFormat()
    {
        QFETCH(double, fahrenheit);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(kx720::formatSetPoint(fahrenheit)), text);
    }

    void speedFormat_data()
    {
        // Speed goes out in hundredths of rpm as five digits, limited to 600 rpm. For example,
        // 12.346 becomes 1234.6, rounds to 1235 and is sent as 01235; 0.004 gives 0.4, which
        // rounds to 00000.
        QTest::addColumn<double>("rpm");
        QTest::addColumn<QString>("text");
        QTest::newRow("100 rpm") << 100.0 << "10000";
        QTest::newRow("650 rpm limited to 600") << 650.0 << "60000";
        QTest::newRow("exactly 600") << 600.0 << "60000";
        QTest::newRow("just above 600") << 600.004 << "60000";
        // 0.58744 × 170 = 99.8648 rpm, which is 9986 hundredths after rounding.
        QTest::newRow("170 1/s with R1B1") << 0.58744 * 170 << "09986";
        QTest::newRow("hundredths rounded") << 12.346 << "01235";
        QTest::newRow("tiny speed") << 0.004 << "00000";
        QTest::newRow("zero") << 0.0 << "00000";
        QTest::newRow("negative sent as zero") << -3.0 << "00000";
        QTest::newRow("NaN sent as zero") << std::nan("") << "00000";
        QTest::newRow("infinite limited to 600") << std::numeric_limits<double>::infinity() << "60000";
    }
    void speedFormat()
    {
        QFETCH(double, rpm);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(kx720::formatSpeed(rpm)), text);
    }

    void commandText()
    {
        // The fields in order are 01, a 60000 that is the same for both inputs here, the set point
        // text, the speed text, and then the last argument as given. In the second call, 650 rpm
        // is limited to 60000 and 75.6 becomes 076.
        QCOMPARE(QString::fromStdString(kx720::stepCommandText(100, 300, 1)), "01,60000,300,10000,1");
        QCOMPARE(QString::fromStdString(kx720::stepCommandText(650, 75.6, 9)), "01,60000,076,60000,9");
    }

    // Every write separately, in order, each at its own moment; the discard
    // and the completion at the end.
    void writesAndPausesOnTheClock()
    {
        RecordedLink rig;
        QVERIFY(rig.attached);
        QSignalSpy finished(&rig.link, &InstrumentLink::stepCommandFinished);
        int writesWhenStarted = -1;
        connect(&rig.link, &InstrumentLink::stepCommandStarted, this,
                [&] { writesWhenStarted = int(rig.port->writes.size()); });

        QVERIFY(rig.link.sendStepCommand(100, 300));
        QCOMPARE(writesWhenStarted, 0); // started is signalled before the first byte
        QCOMPARE(rig.clock.nowMs(), 0); // nothing waited inside the call
        QVERIFY(rig.link.isCommandRunning());

        // Twenty seconds is well past the 7300 ms the command takes, so every timer has fired.
        rig.clock.advance(20000);
        // After the first write comes a 3000 ms pause. Then there is one write every 100 ms from
        // 3000 to 4100, and a 200 ms gap to the last write at 4300.
        const QList<QPair<qint64, QByteArray>> expected{
            {0, "\x06"}, {3000, "\x03"},  {3100, "01"}, {3200, ","}, {3300, "60000"},  {3400, ","},  {3500, "300"},
            {3600, ","}, {3700, "10000"}, {3800, ","},  {3900, "1"}, {4000, "\r\x1A"}, {4100, "99"}, {4300, "\x05"},
        };
        QCOMPARE(rig.port->writes.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(rig.port->writes[i].at, expected[i].first);
            QCOMPARE(rig.port->writes[i].bytes, expected[i].second);
        }
        QCOMPARE(finished.size(), 1);
        // The finished argument is true for a command that ran to its end.
        QCOMPARE(finished[0][0].toBool(), true);
        QVERIFY(!rig.link.isCommandRunning());
        // 7300 is the last write at 4300 plus a closing 3000 ms pause, during which finished is
        // still pending.
        QCOMPARE(kx720::stepCommandDurationMs(), 7300);
    }

    void completionComesAfterTheLastPause()
    {
        RecordedLink rig;
        QVERIFY(rig.attached);
        QSignalSpy finished(&rig.link, &InstrumentLink::stepCommandFinished);
        rig.link.sendStepCommand(10, 80);
        // One millisecond short of 7300, nothing is signalled; the next millisecond completes the
        // command, so completion falls exactly on stepCommandDurationMs.
        rig.clock.advance(7299);
        QCOMPARE(finished.size(), 0);
        rig.clock.advance(1);
        QCOMPARE(finished.size(), 1);
    }

    // What arrives while the command is written is dropped; what arrives
    // after the ENQ is kept.
    void discardsWhatArrivedDuringTheCommand()
    {
        RecordedLink rig;
        QVERIFY(rig.attached);
        // Three batches are set up: one read into the link's buffer before the command, one full
        // frame plus a partial one left on the port during the pauses, and one sent after the
        // discard.
        rig.port->incoming = "1,2,70,10,0,100,1,70\x1A";
        rig.link.readInput(); // already in the link's buffer
        rig.link.sendStepCommand(100, 300);
        rig.clock.advance(2000);
        rig.port->incoming += "1,2,71,10,0,100,1,70\x1A"
                              "1,2,"; // not yet read by the link
        rig.clock.advance(2300);      // 4300: discard, then ENQ
        QCOMPARE(rig.port->writes.last().bytes, QByteArray("\x05"));
        QCOMPARE(rig.link.bufferedBytes(), std::size_t(0));
        rig.port->incoming = "1,2,72,10,0,100,1,70\x1A";
        rig.clock.advance(1000);
        const LinkPollResult poll = rig.link.PollReadings();
        QCOMPARE(poll.accepted, 1);
        // Only the 72 frame survives; the 70 frame, the 71 frame and the partial one were all
        // dropped at 4300.
        QCOMPARE(rig.link.latestReading().sampleTemperature, 72.0);
    }

    void sendsThisUnitsCombination_data()
    {
        QTest::addColumn<int>("combination");
        QTest::addColumn<double>("expectedFactor");
        QTest::addColumn<QByteArray>("sent");
        // The reading's seventh field sets the combination. Combination 2 gets its own factor,
        // while the unknown 9 keeps the factor set on the link beforehand.
        QTest::newRow("known combination 2") << 2 << 0.58744 / 3.185 << QByteArray("2");
        QTest::newRow("unknown 9 keeps the factor") << 9 << 0.58744 / 0.4995 << QByteArray("9");
    }
    void sendsThisUnitsCombination()
    {
        QFETCH(int, combination);
        QFETCH(double, expectedFactor);
        QFETCH(QByteArray, sent);
        RecordedLink rig;
        QVERIFY(rig.attached);
        // The starting pair is combination 5, with the factor that row 9 expects to see unchanged.
        rig.link.setRotorBob({5, 0.58744 / 0.4995});
        rig.port->incoming = "1,2,70,10,0,100," + QByteArray::number(combination) + ",70\x1A";
        QCOMPARE(rig.link.PollReadings().accepted, 1);
        QCOMPARE(rig.link.rotorBob().combination, combination);
        QCOMPARE(rig.link.rotorBob().factor, expectedFactor);

        rig.link.sendStepCommand(100, 300);
        rig.clock.advance(8000);
        // The command's last field is the combination taken from the reading, not the 5 set
        // earlier.
        QVERIFY(rig.port->allWritten().contains("01,60000,300,10000," + sent + "\r\x1A"));
    }

    // A stop during the pauses must not be followed by the rest of the
    // command (which would start the rotor again).
    void stopAbandonsTheRunningCommand()
    {
        RecordedLink rig;
        QVERIFY(rig.attached);
        QSignalSpy finished(&rig.link, &InstrumentLink::stepCommandFinished);
        rig.link.sendStepCommand(100, 300);
        // At 3500 the command is partway through its 100 ms writes.
        rig.clock.advance(3500);
        const int before = int(rig.port->writes.size());
        QVERIFY(rig.link.sendStop());
        rig.clock.advance(10000);
        // The stop's own write is the only one after it, and finished is never emitted, neither as
        // success nor as failure.
        QCOMPARE(rig.port->writes.size(), before + 1);
        QCOMPARE(rig.port->writes.last().bytes, QByteArray("\x06"));
        QCOMPARE(finished.size(), 0);
        QVERIFY(!rig.link.isCommandRunning());
    }

    void newCommandReplacesTheRunningOne()
    {
        RecordedLink rig;
        QVERIFY(rig.attached);
        QSignalSpy finished(&rig.link, &InstrumentLink::stepCommandFinished);
        rig.link.sendStepCommand(100, 300);
        rig.clock.advance(3150); // "\x06", "\x03", "01" are out
        // The new command starts from its beginning at 3150. The old command's remaining writes
        // never go out, and only one finished is emitted.
        rig.link.sendStepCommand(200, 150);
        rig.clock.advance(20000);
        QCOMPARE(rig.port->allWritten(),
                 QByteArray("\x06\x03"
                            "01"
                            "\x06\x03"
                            "01,60000,150,20000,1\r\x1A"
                            "99\x05"));
        QCOMPARE(finished.size(), 1);
        // The replacement keeps its own timeline, with its last write 4300 ms after 3150.
        QCOMPARE(rig.port->writes.last().at, 3150 + 4300);
    }

    void portLossEndsTheCommandAsFailed()
    {
        RecordedLink rig;
        QVERIFY(rig.attached);
        QSignalSpy finished(&rig.link, &InstrumentLink::stepCommandFinished);
        QSignalSpy errors(&rig.link, &InstrumentLink::errorOccurred);
        rig.link.sendStepCommand(100, 300);
        rig.clock.advance(1000);
        rig.port->vanish();
        // Losing the port fails the command at once, within vanish, with PortVanished. Nothing
        // more is written later, so only the write at 0 exists.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].toBool(), false);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0][0].value<LinkError>(), LinkError::PortVanished);
        rig.clock.advance(10000);
        QCOMPARE(rig.port->writes.size(), 1);
    }

    void refusedWriteEndsTheCommandAsFailed()
    {
        RecordedLink rig;
        QVERIFY(rig.attached);
        QSignalSpy finished(&rig.link, &InstrumentLink::stepCommandFinished);
        QSignalSpy errors(&rig.link, &InstrumentLink::errorOccurred);
        rig.link.sendStepCommand(100, 300);
        // Writes fail from here on, set before the clock moves; the command then ends as failed
        // with IoFailed.
        rig.port->failWrites = true;
        rig.clock.advance(10000);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].toBool(), false);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0][0].value<LinkError>(), LinkError::IoFailed);
    }

    void refusedWhenThePortIsNotOpen()
    {
        VirtualClock clock;
        InstrumentLink link(clock);
        QSignalSpy errors(&link, &InstrumentLink::errorOccurred);
        QSignalSpy started(&link, &InstrumentLink::stepCommandStarted);
        QVERIFY(!link.sendStepCommand(100, 300));
        QVERIFY(!link.sendStop());
        // Both calls are refused and each is reported through errorOccurred, the first as NotOpen.
        // No start is signalled and no timer is left pending on the clock.
        QCOMPARE(errors.size(), 2);
        QCOMPARE(errors[0][0].value<LinkError>(), LinkError::NotOpen);
        QCOMPARE(started.size(), 0);
        QCOMPARE(clock.pendingCount(), 0);
    }

    // Two units on one clock: one unit's pauses leave the other running.
    void unitsInterleaveDuringPauses()
    {
        VirtualClock clock;
        auto pairA = MemoryTransport::createPair(QStringLiteral("a"));
        auto pairB = MemoryTransport::createPair(QStringLiteral("b"));
        MemoryTransport *deviceA = pairA.device.get();
        MemoryTransport *deviceB = pairB.device.get();
        InstrumentLink a(clock), b(clock);
        QVERIFY(a.attachTransport(std::move(pairA.host)));
        QVERIFY(b.attachTransport(std::move(pairB.host)));
        a.sendStepCommand(100, 300);
        clock.advance(1000);
        b.sendStepCommand(50, 200);
        // B started at 1000, so its 3000 ms pause runs to 4000, while A's writes by 3500 reach the
        // set point.
        clock.advance(2500); // a at 3500, b at 2500
        QCOMPARE(deviceA->readAll(),
                 QByteArray("\x06\x03"
                            "01"
                            ",60000"
                            ",300"));
        QCOMPARE(deviceB->readAll(), QByteArray("\x06"));
    }
};

QTEST_GUILESS_MAIN(TestStepCommand)
#include "tst_stepcommand.moc"
