/*
 * Tests InstrumentLink over a real serial port by starting the kx720-sim program from
 * ROVUDAZE_BIN_DIR, which prints one pseudo-terminal device per simulated unit on its standard
 * output. startSimulator collects those device paths into m_devices in unit order; each test then
 * opens one of them through openPort or openDevice. init skips every test when the variable is
 * unset and clears the device list, and cleanup stops the simulator, so each test runs against its
 * own fresh simulator. The tests cover the step command and the readings that follow, a port that
 * is already open, reopen noticing another device behind a symlink, and a hang-up reported as
 * PortVanished.
 */
#include "realtime/clock.h"
#include "realtime/instrumentlink.h"
#include "sequences/portmap.h"
#include "sequences/stationsettings.h"

#include <QProcess>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace realtime;
using namespace sequences;

// The real serial path: QSerialPort on a pseudo-terminal with the
// kx720-sim program on the other end.
class TestSerialPty : public QObject
{
    Q_OBJECT

    QProcess m_sim;
    // Device paths in unit order: index 0 is unit 1.
    QStringList m_devices;

    // Returns false when the variable is empty, when the program does not start within 5 s, or
    // when fewer than `units` device lines arrive.
    bool startSimulator(const QStringList &arguments, int units)
    {
        const QString bin = qEnvironmentVariable("ROVUDAZE_BIN_DIR");
        if (bin.isEmpty())
            return false;
        m_sim.setProgram(bin + QStringLiteral("/tools/kx720-sim"));
        m_sim.setArguments(arguments);
        m_sim.setProcessChannelMode(QProcess::SeparateChannels);
        m_sim.start();
        if (!m_sim.waitForStarted(5000))
            return false;
        // Stops once every unit is found, or when no output comes for 5 s.
        while (m_devices.size() < units && m_sim.waitForReadyRead(5000)) {
            while (m_sim.canReadLine()) {
                const QString line = QString::fromLocal8Bit(m_sim.readLine()).trimmed();
                // Only the line for the next unit number is taken; for example, with one device
                // found only "unit 2: " matches, and the rest of that line is the device path. Any
                // other output is skipped.
                const QString prefix = QStringLiteral("unit %1: ").arg(m_devices.size() + 1);
                if (line.startsWith(prefix))
                    m_devices << line.mid(prefix.size());
            }
        }
        return m_devices.size() == units;
    }

private slots:
    void init()
    {
        if (qEnvironmentVariableIsEmpty("ROVUDAZE_BIN_DIR"))
            QSKIP("ROVUDAZE_BIN_DIR is not set (run through ctest)");
        m_devices.clear();
    }
    void cleanup()
    {
        // terminate first, kill if it has not exited within 3 s, then wait again so the process is
        // reaped before the next test.
        if (m_sim.state() != QProcess::NotRunning) {
            m_sim.terminate();
            if (!m_sim.waitForFinished(3000))
                m_sim.kill();
            m_sim.waitForFinished(3000);
        }
    }

    void stepCommandAndReadingsOverThePort()
    {
        // If the simulator does not come up, its standard error becomes the failure message.
        QVERIFY2(startSimulator({QStringLiteral("--units"), QStringLiteral("2"), QStringLiteral("--heat-time"),
                                 QStringLiteral("0")},
                                2),
                 qPrintable(m_sim.readAllStandardError()));
        QVERIFY(m_devices[0] != m_devices[1]);

        // Unit 2 on port 5, mapped to the simulator's second pseudo-terminal.
        StationSettings settings;
        // The index is the unit number minus one; openPort(2, …) then goes from unit 2 to port 5
        // to the device set in the PortMap.
        settings.ports[1] = 5;
        PortMap ports;
        ports.setDevice(5, m_devices[1]);
        QtClock clock;
        InstrumentLink link(clock);
        QVERIFY2(link.openPort(2, settings, ports), qPrintable(link.lastErrorString()));
        QCOMPARE(link.deviceName(), m_devices[1]);

        // The same port cannot be opened twice; the second user hears why.
        InstrumentLink second(clock);
        // A second link on a device that is already open fails with PortInUse instead of sharing
        // it.
        QVERIFY(!second.openDevice(m_devices[1]));
        QCOMPARE(second.lastError(), LinkError::PortInUse);
        QCOMPARE(second.lastErrorString(),
                 m_devices[1] + " is in use by another program; close that program or choose another port");

        link.setRotorBob({2, 0.58744 / 3.185});
        QSignalSpy finished(&link, &InstrumentLink::stepCommandFinished);
        QVERIFY(link.sendStepCommand(50, 180.4));
        QVERIFY(finished.wait(15000));
        QCOMPARE(finished[0][0].toBool(), true);

        // Polls accumulate: the macro evaluates its condition more than once.
        int accepted = 0;
        // `accepted +=` keeps the frames of every poll, since each evaluation of the condition
        // polls again.
        QTRY_VERIFY_WITH_TIMEOUT((accepted += link.PollReadings().accepted) > 0, 5000);
        const InstrumentReading reading = link.latestReading();
        QCOMPARE(reading.motorSpeed, 50.0);
        // The set point was 180.4 but the reading is 180, and the shear rate is the motor speed
        // divided by the second value given to setRotorBob.
        QCOMPARE(reading.sampleTemperature, 180.0);
        QCOMPARE(reading.shearRate, 50.0 / (0.58744 / 3.185));
        QCOMPARE(link.rotorBob().combination, 2);

        // Stop: the instrument goes quiet. A frame already on its way may
        // still come in; after it, no byte for longer than two frame periods.
        QSignalSpy arriving(link.transport(), &ByteTransport::readyRead);
        // Input is flushed, one late frame is waited for up to 1200 ms and flushed too, then 2200
        // ms must pass with no byte at all.
        QVERIFY(link.sendStop());
        link.flushInput();
        if (arriving.wait(1200)) {
            link.flushInput();
            arriving.clear();
        }
        QVERIFY(!arriving.wait(2200));
        QCOMPARE(link.PollReadings().accepted, 0);
    }

    // The port's name is a link that is pointed at another instrument while
    // the port is closed: reopening refuses it until the link leads back.
    void reopenKnowsTheDeviceBehindTheName()
    {
        QVERIFY2(startSimulator({QStringLiteral("--units"), QStringLiteral("2")}, 2),
                 qPrintable(m_sim.readAllStandardError()));
        QTemporaryDir dir;
        const QString port = dir.filePath(QStringLiteral("kx720"));
        // The port name is a symlink to unit 1's device; openedIdentity records the path it
        // resolved to.
        QVERIFY(QFile::link(m_devices[0], port));
        QtClock clock;
        InstrumentLink link(clock);
        QVERIFY2(link.openDevice(port), qPrintable(link.lastErrorString()));
        QCOMPARE(link.openedIdentity().resolvedPath, m_devices[0]);

        link.closePort();
        QVERIFY(QFile::remove(port) && QFile::link(m_devices[1], port));
        // reopen resolves the name again and refuses when it now leads to another device, leaving
        // the link closed.
        QVERIFY(!link.reopen());
        QCOMPARE(link.lastError(), LinkError::DifferentDevice);
        QCOMPARE(link.lastErrorString(), "a different device answers on " + port);
        QVERIFY(!link.isOpen());

        QVERIFY(QFile::remove(port) && QFile::link(m_devices[0], port));
        // With the symlink pointing back, reopen succeeds and lastError returns to NoError.
        QVERIFY2(link.reopen(), qPrintable(link.lastErrorString()));
        QCOMPARE(link.lastError(), LinkError::NoError);
    }

    void hangUpIsAVanishedPort()
    {
        QVERIFY2(startSimulator({QStringLiteral("--fault"), QStringLiteral("disconnect=2")}, 1),
                 qPrintable(m_sim.readAllStandardError()));
        QtClock clock;
        InstrumentLink link(clock);
        QVERIFY2(link.openDevice(m_devices[0]), qPrintable(link.lastErrorString()));
        QSignalSpy errors(&link, &InstrumentLink::errorOccurred);
        // Writes one byte straight to the transport, bypassing the link's command methods.
        QVERIFY(link.transport()->write("\x05"));
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 6000);
        QCOMPARE(errors[0][0].value<LinkError>(), LinkError::PortVanished);
        QVERIFY(!link.isOpen());
        // Further failed reads within 500 ms must not raise the error again.
        QVERIFY(!errors.wait(500)); // reported once, not for every failed read
        QCOMPARE(errors.size(), 1);
        // After the port vanished, reopen fails with some error set.
        QVERIFY(!link.reopen());
        QVERIFY(link.lastError() != LinkError::NoError);
    }
};

QTEST_GUILESS_MAIN(TestSerialPty)
#include "tst_serialpty.moc"
