// Every rovudaze-cli command that opens the station's database refuses an
// unusable database.ini or a KX720pH.db that is not a database, says why,
// and leaves no database behind in its place.
#include "support/clirun.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns false if the file cannot be opened, is written short, or cannot be given the
// permissions. The permissions are set after closing, once the content is complete.
bool writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions permissions)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return f.setPermissions(permissions);
}

// Returns an empty array when the file cannot be opened, so an absent file reads the same as an
// empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestDatabaseCommands : public QObject
{
    Q_OBJECT

private slots:
    void refusesBadDatabaseSettings_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QByteArray>("ini");      // empty: no database.ini
        QTest::addColumn<QByteArray>("database"); // empty: no KX720pH.db
        QTest::addColumn<QString>("says");

        // Five commands, each tried with the four bad setups below, make twenty rows. report and
        // export name output files that must not appear after a refusal.
        const QList<QPair<const char *, QStringList>> commands{
            {"init", {QStringLiteral("init")}},
            {"evaluate", {QStringLiteral("evaluate"), QStringLiteral("--test"), QStringLiteral("Borate XL")}},
            {"report",
             {QStringLiteral("report"), QStringLiteral("brief"), QStringLiteral("--test"), QStringLiteral("Borate XL"),
              QStringLiteral("--text"), QStringLiteral("brief.txt")}},
            {"export",
             {QStringLiteral("export"), QStringLiteral("csv"), QStringLiteral("--test"), QStringLiteral("Borate XL"),
              QStringLiteral("--out"), QStringLiteral("samples.csv")}},
            {"run",
             {QStringLiteral("run"), QStringLiteral("--unit"), QStringLiteral("1"), QStringLiteral("--sequence"),
              QStringLiteral("Linear gel"), QStringLiteral("--test"), QStringLiteral("T1"),
              QStringLiteral("--simulate")}},
        };
        // 200 copies of a 30-byte line: 6000 bytes of plain text in place of the database file.
        const QByteArray notADatabase = QByteArray("Sample notes, not a database.\n").repeated(200);
        for (const auto &[name, arguments] : commands) {
            // Unreadable ini content must be refused with a message that names database.ini.
            QTest::addRow("%s: garbage database.ini", name)
                << arguments << QByteArray("\x01\x02 labserver lab\n[[[\n") << QByteArray() << "database.ini";
            // An ini file that parses but has no [database] section is refused too.
            QTest::addRow("%s: no [database] section", name)
                << arguments << QByteArray("[server]\ndriver=postgresql\nhost=labserver\n") << QByteArray()
                << "no [database] section";
            // The driver value is checked, and mysql is reported as an unknown driver.
            QTest::addRow("%s: unknown driver", name)
                << arguments << QByteArray("[database]\ndriver=mysql\n") << QByteArray() << "unknown driver";
            // With no database.ini, the command turns to KX720pH.db, which must be reported as not
            // a database or damaged.
            QTest::addRow("%s: not a database", name)
                << arguments << QByteArray() << notADatabase << "is not a database or is damaged";
        }
    }

    void refusesBadDatabaseSettings()
    {
        QFETCH(QStringList, command);
        QFETCH(QByteArray, ini);
        QFETCH(QByteArray, database);
        QFETCH(QString, says);
        // Each row gets its own empty station folder, removed when the test ends.
        QTemporaryDir station;
        const QString file = station.filePath(QStringLiteral("KX720pH.db"));
        if (!ini.isEmpty())
            QVERIFY(
                writeFile(station.filePath(QStringLiteral("database.ini")), ini, QFile::ReadOwner | QFile::WriteOwner));
        if (!database.isEmpty())
            QVERIFY(writeFile(file, database, QFile::ReadOwner | QFile::WriteOwner));

        // The result carries the command's exit code and both of its output streams.
        const CliResult r = runCli(station.path(), command);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        // With no database file given, nothing may be created under that name. With one given, its
        // bytes must be unchanged.
        if (database.isEmpty())
            QVERIFY2(!QFile::exists(file), "a local database was made in place of the configured one");
        else
            QCOMPARE(readAll(file), database);
        // Neither report's nor export's output file is written after a refused open.
        QVERIFY(!QFile::exists(station.filePath(QStringLiteral("brief.txt"))));
        QVERIFY(!QFile::exists(station.filePath(QStringLiteral("samples.csv"))));
    }

    // The password warning reaches the user even when the server is away,
    // whichever command opens the database.
    void warnsOfAPasswordOthersCanRead_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::newRow("evaluate") << QStringList{"evaluate", "--test", "x"};
        QTest::newRow("report") << QStringList{"report", "brief", "--test", "x", "--text", "b.txt"};
        QTest::newRow("export") << QStringList{"export", "csv", "--test", "x", "--out", "x.csv"};
        QTest::newRow("init") << QStringList{"init"};
        QTest::newRow("run") << QStringList{"run", "--unit", "1", "--sequence", "S", "--test", "T", "--simulate"};
        QTest::newRow("runs") << QStringList{"runs"};
        QTest::newRow("check") << QStringList{"check"};
        QTest::newRow("calibrate") << QStringList{"calibrate", "--unit",      "1",     "--standard",
                                                  "S60",       "--viscosity", "60@77", "--simulate"};
    }

    void warnsOfAPasswordOthersCanRead()
    {
        QFETCH(QStringList, command);
        QTemporaryDir station;
        // The file is readable by group and others. The host is a path in the temporary folder
        // where nothing listens, and the port is 1, so the connection cannot succeed.
        QVERIFY(writeFile(station.filePath(QStringLiteral("database.ini")),
                          "[database]\ndriver=postgresql\nhost=" + station.filePath(QStringLiteral("nosocket")).toUtf8()
                              + "\nport=1\npassword=secret\n",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        const CliResult r = runCli(station.path(), command);
        // Every command fails with exit code 1, yet the permission warning must still appear on
        // stderr.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("other users of this computer can read it")), qPrintable(r.err));
    }

    // A zero-length KX720pH.db (a truncated copy, a failed restore) is not
    // quietly made a new, empty database: only init sets one up in it.
    void refusesAnEmptyDatabaseFile_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::newRow("runs") << QStringList{"runs"};
        QTest::newRow("runs --interrupted") << QStringList{"runs", "--interrupted"};
        QTest::newRow("run") << QStringList{"run", "--unit", "1", "--sequence", "S", "--test", "T", "--simulate"};
        QTest::newRow("check") << QStringList{"check"};
        QTest::newRow("evaluate") << QStringList{"evaluate", "--test", "T"};
        QTest::newRow("report") << QStringList{"report", "brief", "--test", "T", "--text", "b.txt"};
        QTest::newRow("export") << QStringList{"export", "csv", "--test", "T", "--out", "x.csv"};
        QTest::newRow("calibrate") << QStringList{"calibrate", "--unit",      "1",     "--standard",
                                                  "S60",       "--viscosity", "60@77", "--simulate"};
    }

    void refusesAnEmptyDatabaseFile()
    {
        QFETCH(QStringList, command);
        QTemporaryDir station;
        const QString file = station.filePath(QStringLiteral("KX720pH.db"));
        // A file of zero bytes, readable and writable by its owner only.
        QVERIFY(writeFile(file, QByteArray(), QFile::ReadOwner | QFile::WriteOwner));

        const CliResult r = runCli(station.path(), command);
        QCOMPARE(r.exitCode, 1);
        // The message names the file's full path and points the user to a backup and to the init
        // command.
        QVERIFY2(r.err.contains(file + QStringLiteral(" is empty")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("backup")) && r.err.contains(QStringLiteral("rovudaze-cli init")),
                 qPrintable(r.err));
        // The file keeps its zero size, and no SQLite write-ahead log appears beside it.
        QCOMPARE(QFileInfo(file).size(), 0);
        QVERIFY(!QFile::exists(file + QStringLiteral("-wal")));

        // And a later check does not call it sound.
        const CliResult check = runCli(station.path(), {QStringLiteral("check")});
        // Run after the refusal, check also exits with 1 and prints no ": ok" line.
        QCOMPARE(check.exitCode, 1);
        QVERIFY2(!check.out.contains(QStringLiteral(": ok")), qPrintable(check.out));
    }

    void initSetsUpTheDatabase_data()
    {
        // false means no KX720pH.db exists before init; true means a zero-length one exists, which
        // only init may set up.
        QTest::addColumn<bool>("emptyFile");
        QTest::newRow("no file yet") << false;
        QTest::newRow("an empty file") << true;
    }

    void initSetsUpTheDatabase()
    {
        QFETCH(bool, emptyFile);
        QTemporaryDir station;
        const QString file = station.filePath(QStringLiteral("KX720pH.db"));
        if (emptyFile)
            QVERIFY(writeFile(file, QByteArray(), QFile::ReadOwner | QFile::WriteOwner));
        // init must exit with 0; on failure both output streams are printed.
        const CliResult init = runCli(station.path(), {QStringLiteral("init")});
        QVERIFY2(init.exitCode == 0, qPrintable(init.out + init.err));
        // The file now has content, and check accepts it with exit code 0 and an ": ok" line.
        QVERIFY(QFileInfo(file).size() > 0);
        const CliResult check = runCli(station.path(), {QStringLiteral("check")});
        QVERIFY2(check.exitCode == 0 && check.out.contains(QStringLiteral(": ok")), qPrintable(check.out + check.err));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseCommands)
#include "tst_databasecommands.moc"
