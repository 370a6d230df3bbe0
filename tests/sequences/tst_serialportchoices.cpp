/*
 * Checks how serialPortChoices turns a by-id folder of symlinks and a list of port descriptions
 * into the device list offered on the station page. Stable by-id names come first, each with its
 * description and the device it points at now. The plain devices follow in the order given. A link
 * whose target does not exist is left out, and a missing folder leaves only the plain devices.
 */
#include "sequences/serialportchoices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace sequences;

// The device choice of the station page, on a fake /dev/serial/by-id.
class TestSerialPortChoices : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Creates an empty file in the temporary folder and returns its canonical path, with symlinks
    // resolved; the device names in the port list are built from these paths, and the links below
    // point at them.
    QString touch(const QString &name)
    {
        QFile file(m_dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        return QFileInfo(file).canonicalFilePath();
    }

private slots:
    void stableNamesFirstWithTheirDescriptions()
    {
        const QString usb0 = touch("ttyUSB0");
        const QString usb1 = touch("ttyUSB1");
        const QString s0 = touch("ttyS0");
        QDir(m_dir.path()).mkdir("by-id");
        const QString byId = m_dir.filePath("by-id");
        QVERIFY(QFile::link(usb1, byId + "/usb-FTDI_FT232R_USB_UART_A10K1-if00-port0"));
        QVERIFY(QFile::link(usb0, byId + "/usb-Prolific_USB-Serial_Controller-if00-port0"));
        // The target file is never created; the count of 5 below (two live links plus three ports)
        // shows this dangling link is dropped.
        QVERIFY(QFile::link(m_dir.filePath("ttyUSB7"), byId + "/usb-gone-if00-port0")); // unplugged
        const QList<SerialPortDescription> ports{
            {usb0, "USB-Serial Controller", "Prolific"}, {usb1, "FT232R USB UART", "FTDI"}, {s0, QString(), QString()}};

        // FTDI comes first although it points at ttyUSB1, so by-id entries are ordered by link
        // name, not by device; the description ends with "now" and the current device's file name.
        const QList<SerialPortChoice> choices = serialPortChoices(byId, ports);
        QCOMPARE(choices.size(), 5);
        QCOMPARE(choices[0].device, byId + "/usb-FTDI_FT232R_USB_UART_A10K1-if00-port0");
        QCOMPARE(choices[0].description, QString("FT232R USB UART, FTDI; now ttyUSB1"));
        QCOMPARE(choices[1].device, byId + "/usb-Prolific_USB-Serial_Controller-if00-port0");
        QCOMPARE(choices[1].description, QString("USB-Serial Controller, Prolific; now ttyUSB0"));
        QCOMPARE(choices[2].device, usb0);
        QCOMPARE(choices[2].description, QString("USB-Serial Controller, Prolific"));
        // Entry 3 is ttyUSB1; plain devices keep the order of the list passed in (usb0, usb1, s0),
        // and a port with no description gets an empty one rather than a lone comma.
        QCOMPARE(choices[4].device, s0);
        QCOMPARE(choices[4].description, QString());
    }

    // No USB adapter plugged in: there is no by-id folder at all.
    void withoutStableNames()
    {
        const QList<SerialPortChoice> choices =
            serialPortChoices(m_dir.filePath("no-such-dir"), {{"/dev/ttyS0", QString(), QString()}});
        QCOMPARE(choices.size(), 1);
        QCOMPARE(choices[0].device, QString("/dev/ttyS0"));
    }
};

QTEST_GUILESS_MAIN(TestSerialPortChoices)
#include "tst_serialportchoices.moc"
