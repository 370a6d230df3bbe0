/*
 * Tests the station settings file, nine whitespace-separated numbers (eight ports, then the unit
 * system), and the port map that assigns devices to ports 1 to 12. For the settings file it covers
 * the exact bytes written, reading back, refusing short, garbled or out-of-range files with a
 * message that mentions CGS, and never touching the file on read. FileSizeLimit simulates a full
 * disk so a failed save can be checked to leave the old file whole. For the port map it covers
 * defaults, overrides saved to an ini file, and garbled files that are reported with their path
 * and line and map nothing.
 */
#include "sequences/portmap.h"
#include "sequences/stationsettings.h"
#include "support/filesizelimit.h"
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace sequences;

class TestStationSettings : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Gives every call its own numbered file through m_counter, so the rows of a data-driven test
    // never read each other's content.
    QString writeFile(const QByteArray &content)
    {
        const QString path = m_dir.filePath(QStringLiteral("initial-%1.txt").arg(m_counter++));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    int m_counter = 0;

private slots:
    void writesExactBytes()
    {
        StationSettings s;
        s.ports = {1, 0, 12, 0, 0, 0, 0, -1};
        s.unitSystem = 3;
        // Each number gets a leading space when it is not negative, and a minus sign takes that
        // space's place; every line, the last included, ends in CR LF, and the unit system follows
        // the eight ports.
        QCOMPARE(StationSettings::format(s), QByteArray(" 1\r\n 0\r\n 12\r\n 0\r\n 0\r\n 0\r\n 0\r\n-1\r\n 3\r\n"));
        const QString path = m_dir.filePath("initial.txt");
        QVERIFY(s.write(path));
        StationSettings back;
        QVERIFY(StationSettings::read(path, back).ok);
        QCOMPARE(back.ports, s.ports);
        // port() counts from 1, so port(3) is ports[2], which is 12.
        QCOMPARE(back.port(3), 12);
        QCOMPARE(back.unitSystem, 3);
    }

    // A full disk while the settings are saved keeps the old file whole.
    void fullDiskKeepsTheOldSettings()
    {
        StationSettings old;
        old.ports = {1, 2, 3, 4, 5, 6, 7, 8};
        const QString path = m_dir.filePath("full-initial.txt");
        QVERIFY(old.write(path));
        StationSettings wider = old;
        wider.ports = {101, 102, 103, 104, 105, 106, 107, 108};
        QString error;
        {
            // While this object lives, writes past 20 bytes fail; the old file (eight " n\r\n"
            // lines plus the unit system) was written before the limit, and the new ports alone
            // need 8 × 6 = 48 bytes.
            FileSizeLimit full(20);
            QVERIFY(full.isActive());
            QVERIFY(!wider.write(path, &error));
        }
        QVERIFY2(error.contains(QStringLiteral("Cannot write")), qPrintable(error));
        StationSettings back;
        QVERIFY(StationSettings::read(path, back).ok);
        // The old ports still read back, so a failed write must not cut the target file short
        // before the new text is complete.
        QCOMPARE(back.ports, old.ports);
    }

    void reads_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("port1");
        QTest::addColumn<int>("unitSystem");
        // Each row gives the file's bytes, whether reading succeeds, and the port 1 and unit
        // system expected afterwards; the failing rows expect the defaults 0 and 1.
        QTest::newRow("all none, CGS") << QByteArray("0\n0\n0\n0\n0\n0\n0\n0\n1\n") << true << 0 << 1;
        QTest::newRow("blanks and tabs") << QByteArray("  3 \t\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n  2  ") << true
                                         << 3 << 2;
        // Any whitespace separates the numbers, so all nine may sit on one line.
        QTest::newRow("one line") << QByteArray("0 0 0 0 0 0 0 5 3") << true << 0 << 3;
        QTest::newRow("short file") << QByteArray("1\n2\n3\n") << false << 0 << 1;
        QTest::newRow("empty") << QByteArray() << false << 0 << 1;
        QTest::newRow("garbage") << QByteArray("1\nx\n") << false << 0 << 1;
        // Eight numbers leave out the unit system, and that alone makes the read fail.
        QTest::newRow("eight numbers") << QByteArray(" 4\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n") << false << 0
                                       << 1;
        // An unknown unit system reads as CGS; the ports are still good.
        QTest::newRow("unit system 0") << QByteArray("4 0 0 0 0 0 0 0 0") << false << 4 << 1;
        QTest::newRow("unit system 7") << QByteArray("4 0 0 0 0 0 0 0 7") << false << 4 << 1;
        // The largest int still parses as a whole number and is then refused as an unknown unit
        // system, like 7 or -1, while port 1 keeps its value 4.
        QTest::newRow("unit system 2147483647") << QByteArray("4 0 0 0 0 0 0 0 2147483647") << false << 4 << 1;
        QTest::newRow("unit system -1") << QByteArray("4 0 0 0 0 0 0 0 -1") << false << 4 << 1;
        QTest::newRow("unit system 3") << QByteArray("4 0 0 0 0 0 0 0 3") << true << 4 << 3;
    }
    void reads()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, ok);
        QFETCH(int, port1);
        QFETCH(int, unitSystem);
        const QString path = writeFile(content);
        StationSettings s;
        const auto result = StationSettings::read(path, s);
        QCOMPARE(result.ok, ok);
        // The message is empty exactly when reading succeeds, and every failure mentions CGS, the
        // unit system it falls back to.
        QCOMPARE(result.message.isEmpty(), ok);
        if (!ok)
            QVERIFY2(result.message.contains("CGS"), qPrintable(result.message));
        QCOMPARE(s.port(1), port1);
        QCOMPARE(s.unitSystem, unitSystem);
        // Reading never changes the file.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }

    // Port 1 is set to 7 first; after the failed read it is 0 again, so a failed read resets the
    // settings to their defaults instead of leaving earlier values.
    void missingFileIsReportedNotCreated()
    {
        const QString path = m_dir.filePath("absent.txt");
        StationSettings s;
        s.ports[0] = 7;
        const auto result = StationSettings::read(path, s);
        QVERIFY(!result.ok);
        QVERIFY(result.message.contains("not found"));
        QCOMPARE(s.port(1), 0);
        QCOMPARE(s.unitSystem, 1);
        QVERIFY(!QFile::exists(path));
    }

    void portMapping()
    {
        const QString path = m_dir.filePath("ports.ini");
        PortMap map;
        // A fresh map gives each port its default device; off Windows, port n maps to
        // /dev/ttyS(n-1), so 1 gives ttyS0 and 12 gives ttyS11.
        QCOMPARE(map.device(1), PortMap::defaultDevice(1));
#ifndef Q_OS_WIN
        QCOMPARE(PortMap::defaultDevice(1), QString("/dev/ttyS0"));
        QCOMPARE(PortMap::defaultDevice(12), QString("/dev/ttyS11"));
#endif
        map.setDevice(3, "/dev/pts/7");
        map.setDevice(12, "/dev/ttyUSB0");
        QVERIFY(map.save(path));
        PortMap back = PortMap::load(path);
        QCOMPARE(back.device(3), QString("/dev/pts/7"));
        QCOMPARE(back.device(12), QString("/dev/ttyUSB0"));
        QVERIFY(!back.isOverridden(2));
        // Setting an empty device removes the override; after saving, port 3 loads as its default
        // while port 12 keeps its override.
        back.setDevice(3, QString()); // back to the default
        QVERIFY(back.save(path));
        QCOMPARE(PortMap::load(path).device(3), PortMap::defaultDevice(3));
        QCOMPARE(PortMap::load(path).device(12), QString("/dev/ttyUSB0"));
    }

    // A port file that is there but garbled is described (file and line)
    // and maps nothing, so no caller falls back to a default device.
    void unusablePortFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("says"); // empty: usable
        // An empty "says" means the file loads with no problem; otherwise the problem must hold
        // the file's absolute path and this text.
        QTest::newRow("as saved") << QByteArray("[ports]\n1=/dev/ttyUSB0\n3=/dev/pts/7\n") << "";
        QTest::newRow("comments, blanks, CR LF, other groups")
            << QByteArray("; lab 2\r\n\r\n[ports]\r\n 1 = /dev/ttyUSB0 \r\n# spare\r\n[notes]\r\nwho=me\r\n") << "";
        QTest::newRow("empty") << QByteArray() << "";
        QTest::newRow("a sentence") << QByteArray("[ports]\n1=/dev/ttyUSB0\nuse the blue cable\n") << "line 3";
        QTest::newRow("port 0") << QByteArray("[ports]\n0=/dev/ttyUSB0\n") << "line 2";
        QTest::newRow("port 13") << QByteArray("[ports]\n13=/dev/ttyUSB0\n") << "line 2";
        QTest::newRow("no device") << QByteArray("[ports]\n2= \n") << "line 2";
        QTest::newRow("no key") << QByteArray("[ports]\n=/dev/ttyUSB0\n") << "line 2";
        // The explicit length of 6 keeps the zero bytes, which would otherwise end the literal.
        QTest::newRow("not text") << QByteArray("PK\x03\x04\x00\x00", 6) << "not a settings file";
    }
    void unusablePortFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, says);
        const QString path = writeFile(content);
        QString problem;
        const PortMap map = PortMap::load(path, &problem);
        // problemOf gives the same text that load reports, with or without a problem.
        QCOMPARE(PortMap::problemOf(path), problem);
        if (says.isEmpty()) {
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            return;
        }
        QVERIFY2(problem.contains(QFileInfo(path).absoluteFilePath()) && problem.contains(says), qPrintable(problem));
        // A garbled file overrides no port, not even one named on a good line, so each port falls
        // back to neither an override nor a partial map.
        for (int port = 1; port <= 12; ++port)
            QVERIFY(!map.isOverridden(port));
        // A file that does not exist is no problem for problemOf.
        QVERIFY(PortMap::problemOf(m_dir.filePath("no-such-ports.ini")).isEmpty());
    }

    // What stopped the reading is said with its line.
    void unreadableNumberNamesItsLine()
    {
        StationSettings s;
        const auto r = StationSettings::read(writeFile(" 1\r\n 2\r\n 3\r\n COM4\r\n 0\r\n 0\r\n 0\r\n 0\r\n 1\r\n"), s);
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains("holds 3 of its 9 numbers (line 4 holds \"COM4\", not a whole number)"),
                 qPrintable(r.message));
        QCOMPARE(s.port(1), 0);
    }
};

QTEST_GUILESS_MAIN(TestStationSettings)
#include "tst_stationsettings.moc"
