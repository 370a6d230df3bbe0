// Which folder the application works in, and how a new station folder is made.
#include "app/stationfolder.h"
#include "sequences/stationsettings.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace sequences;

// Tests StationFolder::choose, which takes the home and current folders as arguments, and
// prepare(), which makes a chosen station folder ready on disk.
class TestStationFolder : public QObject
{
    Q_OBJECT

    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        // A file that cannot be opened reads as empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void choosesTheFolder_data()
    {
        QTest::addColumn<QString>("stationOption");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isCurrent");
        // Home /home/lab, started in /data/run.
        QTest::newRow("terminal start: the current folder") << "" << false << "/data/run" << true;
        QTest::newRow("desktop start: ~/Rovudaze") << "" << true << "/home/lab/Rovudaze" << false;
        QTest::newRow("--station absolute") << "/srv/station2" << false << "/srv/station2" << false;
        // A relative option is resolved against the current folder /data/run and loses its
        // trailing slash: ../lab2/ gives /data/lab2.
        QTest::newRow("--station relative to the current folder") << "../lab2/" << false << "/data/lab2" << false;
        QTest::newRow("--station wins over the desktop start") << "/srv/station2" << true << "/srv/station2" << false;
        // An explicit option, even "." naming the current folder, gives isCurrentFolder false, so
        // prepare treats the folder as a station.
        QTest::newRow("--station naming the current folder still prepares it") << "." << false << "/data/run" << false;
    }
    void choosesTheFolder()
    {
        QFETCH(QString, stationOption);
        QFETCH(bool, desktop);
        QFETCH(QString, path);
        QFETCH(bool, isCurrent);
        const StationFolder folder = StationFolder::choose(stationOption, desktop, "/home/lab", "/data/run");
        QCOMPARE(folder.path, path);
        QCOMPARE(folder.isCurrentFolder, isCurrent);
    }

    void newFolderBecomesAnEmptyStation()
    {
        QTemporaryDir home;
        // The lab subfolder of the home folder does not exist yet, so the desktop choice lies two
        // levels below existing folders.
        const StationFolder folder = StationFolder::choose("", true, home.path() + "/lab", "/");
        QString error;
        QVERIFY2(folder.prepare(&error), qPrintable(error)); // parent folders made too
        QVERIFY(QFileInfo(folder.path).isDir());
        StationSettings settings;
        // The new initial.txt reads back as unit system 1, with port 0 for each of units 1 to 8.
        QVERIFY(StationSettings::read(QDir(folder.path).filePath("initial.txt"), settings).ok);
        QCOMPARE(settings.unitSystem, 1);
        for (int unit = 1; unit <= 8; ++unit)
            QCOMPARE(settings.port(unit), 0);
        // A second start finds the station as it is.
        QVERIFY(folder.prepare(&error));
        // initial.txt is still the only file after the second prepare.
        QCOMPARE(QDir(folder.path).entryList(QDir::Files), QStringList{"initial.txt"});
    }

    void existingStationFilesAreKept_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::newRow("settings of a configured station")
            << QByteArray(" 3\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 3\r\n");
        // Short and empty files are kept as they are; reporting them is left to the window.
        QTest::newRow("short file, for the window to report") << QByteArray("3\n");
        QTest::newRow("empty file") << QByteArray();
    }
    void existingStationFilesAreKept()
    {
        QFETCH(QByteArray, settings);
        QTemporaryDir dir;
        QFile file(dir.filePath("initial.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings);
        file.close();
        // The existing folder is named with the option, so prepare sees it as a station whose
        // initial.txt is already present.
        const StationFolder folder = StationFolder::choose(dir.path(), false, "/home/lab", "/");
        QString error;
        QVERIFY2(folder.prepare(&error), qPrintable(error));
        QCOMPARE(readAll(dir.filePath("initial.txt")), settings);
    }

    void currentFolderIsLeftAlone()
    {
        // A terminal start keeps today's behaviour: a missing initial.txt is
        // reported by the window, never written at start-up.
        QTemporaryDir dir;
        const StationFolder folder = StationFolder::choose("", false, "/home/lab", dir.path());
        QVERIFY(folder.prepare());
        // prepare succeeds without an error argument and creates nothing in the current folder.
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    void fileInTheWayIsReported()
    {
        QTemporaryDir dir;
        // A plain file sits where the desktop start wants its Rovudaze folder.
        QFile file(dir.filePath("Rovudaze"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("notes");
        file.close();
        const StationFolder folder = StationFolder::choose("", true, dir.path(), "/");
        QString error;
        QVERIFY(!folder.prepare(&error));
        // The message names the folder with native separators, and the file's content is left
        // unchanged.
        QVERIFY2(error.contains(QDir::toNativeSeparators(folder.path)), qPrintable(error));
        QCOMPARE(readAll(file.fileName()), QByteArray("notes"));
    }
};

QTEST_GUILESS_MAIN(TestStationFolder)
#include "tst_stationfolder.moc"
