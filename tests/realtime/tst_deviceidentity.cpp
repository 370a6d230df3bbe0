/*
 * Tests DeviceIdentity on two paths. of() resolves a path, including through symlinks, to the
 * device node behind it and compares nodes; it is checked with two real pseudo-terminals from
 * openpty. readUsbIds() reads USB vendor, product and serial for a tty name from a sysfs-shaped
 * tree, and is checked against a tree built in a temporary directory for each data row.
 */
#include "realtime/deviceidentity.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <pty.h>
#include <unistd.h>

using namespace realtime;

namespace {

// A pseudo-terminal held open for the test's length.
struct Pty
{
    // Both descriptors stay -1 and path stays empty if openpty fails, which nodeBehindTheName
    // checks first.
    int master = -1;
    int slave = -1;
    QString path;
    Pty()
    {
        // openpty writes the slave's device path into this buffer.
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0)
            path = QString::fromLocal8Bit(name);
    }
    ~Pty()
    {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }
};

// Creates parent folders first. A failed QVERIFY here only returns from this helper, but the
// failure is still recorded for the test.
void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

class TestDeviceIdentity : public QObject
{
    Q_OBJECT

private slots:
    // For a pseudo-terminal the identity is its node: the same through a
    // link, another for another terminal.
    void nodeBehindTheName()
    {
        // Two terminals are needed so that repointing the link reaches a different node.
        Pty first;
        Pty second;
        QVERIFY(!first.path.isEmpty() && !second.path.isEmpty());
        QTemporaryDir dir;
        const QString link = dir.filePath("port");
        QVERIFY(QFile::link(first.path, link));

        const DeviceIdentity direct = DeviceIdentity::of(first.path);
        QVERIFY(direct.isKnown());
        QCOMPARE(direct.resolvedPath, first.path);
        QVERIFY(direct.deviceNumber != 0);
        // A lookup through the symlink must equal the direct lookup of its target.
        QCOMPARE(DeviceIdentity::of(link), direct);

        QVERIFY(QFile::remove(link));
        QVERIFY(QFile::link(second.path, link));
        const DeviceIdentity repointed = DeviceIdentity::of(link);
        QVERIFY(repointed.isKnown());
        QVERIFY(repointed != direct);

        // A path that does not exist gives an identity that is not known.
        QVERIFY(!DeviceIdentity::of(dir.filePath("nothing")).isKnown());
    }

    // USB ids come from the USB device above the tty in the sysfs tree.
    void usbIds_data()
    {
        QTest::addColumn<QString>("tty");
        QTest::addColumn<QString>("deviceDir"); // where class/tty/<tty>/device leads
        QTest::addColumn<QString>("idsDir");    // where idVendor lives, empty for none
        QTest::addColumn<QByteArray>("serial"); // empty: no serial file
        // For ttyUSB, the device link leads to the tty folder below the interface, and the ids sit
        // two levels up.
        QTest::newRow("ttyUSB below its interface") << "ttyUSB0"
                                                    << "devices/usb1/1-2/1-2:1.0/ttyUSB0"
                                                    << "devices/usb1/1-2" << QByteArray("A10K1\n");
        // For ttyACM, the link leads to the interface itself, and the ids are one level up.
        QTest::newRow("ttyACM at its interface") << "ttyACM1"
                                                 << "devices/usb1/1-3/1-3:1.0"
                                                 << "devices/usb1/1-3" << QByteArray("8D7F\n");
        QTest::newRow("adapter without a serial number") << "ttyUSB1"
                                                         << "devices/usb2/2-1/2-1:1.0/ttyUSB1"
                                                         << "devices/usb2/2-1" << QByteArray();
        // A platform serial port has no USB ancestor, and "no sysfs entry" has no class/tty link
        // at all; both must leave every id empty.
        QTest::newRow("on-board port") << "ttyS0"
                                       << "devices/platform/serial8250/tty/ttyS0" << QString() << QByteArray();
        QTest::newRow("no sysfs entry") << "ttyS9" << QString() << QString() << QByteArray();
    }
    void usbIds()
    {
        QFETCH(QString, tty);
        QFETCH(QString, deviceDir);
        QFETCH(QString, idsDir);
        QFETCH(QByteArray, serial);
        QTemporaryDir sysfs;
        const QDir root(sysfs.path());
        // Mirrors sysfs by making class/tty/<tty>/device a symlink to the row's device folder.
        if (!deviceDir.isEmpty()) {
            QVERIFY(root.mkpath(deviceDir));
            QVERIFY(root.mkpath("class/tty/" + tty));
            QVERIFY(QFile::link(root.filePath(deviceDir), root.filePath("class/tty/" + tty + "/device")));
        }
        if (!idsDir.isEmpty()) {
            // The files end in newlines, as sysfs ones do, so the expected values show that
            // readUsbIds trims them.
            writeFile(root.filePath(idsDir + "/idVendor"), "0403\n");
            writeFile(root.filePath(idsDir + "/idProduct"), "6001\n");
            if (!serial.isEmpty())
                writeFile(root.filePath(idsDir + "/serial"), serial);
        }
        DeviceIdentity identity;
        DeviceIdentity::readUsbIds(tty, sysfs.path(), identity);
        QCOMPARE(identity.usbVendor, idsDir.isEmpty() ? QString() : QString("0403"));
        QCOMPARE(identity.usbProduct, idsDir.isEmpty() ? QString() : QString("6001"));
        // A missing serial file must give an empty serial, not an error.
        QCOMPARE(identity.usbSerial, QString::fromUtf8(serial.trimmed()));
    }
};

QTEST_GUILESS_MAIN(TestDeviceIdentity)
#include "tst_deviceidentity.moc"
