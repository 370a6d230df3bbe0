// Every rovudaze-cli command that writes a file refuses, before writing, a
// target that is or leads to the station's database or a settings file,
// and the station is left exactly as it was.
#include "reportfixture.h"
#include "support/clirun.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <unistd.h>

using namespace store;

namespace {

const QString kTest = QStringLiteral("Target Test");

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

QByteArray digest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("missing");
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The files no output may replace, by name in the station folder. The -shm
// file is left out of the comparison: every reader of a WAL database marks
// its reads there.
const QStringList kGuardedFiles = {QStringLiteral("KX720pH.db"), QStringLiteral("KX720pH.db-wal"),
                                   QStringLiteral("initial.txt"), QStringLiteral("ports.ini"),
                                   QStringLiteral("database.ini")};

// A station as it is while the application runs: a database with one stored
// test, held open (so its -wal and -shm files are there), and its settings.
struct Station
{
    QTemporaryDir dir;
    std::unique_ptr<DatabaseConnection> connection;

    QString file(const QString &name) const { return dir.filePath(name); }

    bool make()
    {
        connection = std::make_unique<DatabaseConnection>(DatabaseConfig::sqlite(file(QStringLiteral("KX720pH.db"))));
        if (!connection->open())
            return false;
        TestInfoRow info;
        info.testName = kTest;
        storeTest(connection.get(), info, {}, {makeSample(1, 0, 30, 70, 100, 40, 0, 7)});
        return writeFile(file(QStringLiteral("initial.txt")), "0\n0\n0\n0\n0\n0\n0\n0\n1\n")
            && writeFile(file(QStringLiteral("ports.ini")), "[ports]\nComm1=/dev/ttyUSB0\n")
            && writeFile(file(QStringLiteral("database.ini")), "[database]\ndriver=sqlite\n");
    }

    QHash<QString, QByteArray> digests() const
    {
        QHash<QString, QByteArray> all;
        for (const QString &name : kGuardedFiles)
            all.insert(name, digest(file(name)));
        return all;
    }
};

} // namespace

class TestOutputTargetCli : public QObject
{
    Q_OBJECT

private slots:
    // how: "name" (the file itself, by a relative name), "symlink",
    // "hardlink", "absolute" (the path as given), "partial" (the file the
    // workbook is made in beside the target is a link to it).
    void refusedTargets_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("guarded");
        QTest::addColumn<QString>("says");

        const QList<QPair<const char *, QStringList>> commands{
            {"export csv", {"export", "csv", "--test", kTest, "--out"}},
            {"report brief --text", {"report", "brief", "--test", kTest, "--text"}},
            {"report brief --pdf", {"report", "brief", "--test", kTest, "--pdf"}},
            {"report excel", {"report", "excel", "--test", kTest, "--out"}},
            {"report data", {"report", "data", "--test", kTest, "--pdf"}},
            {"calibrate --certificate",
             {"calibrate", "--unit", "1", "--standard", "S60", "--viscosity", "60@77", "--simulate", "--certificate"}},
        };
        struct Target
        {
            const char *label;
            const char *how;
            const char *guarded;
            const char *says;
        };
        const Target targets[] = {
            {"the database", "name", "KX720pH.db", "the database itself"},
            {"a symbolic link to the database", "symlink", "KX720pH.db", "the database itself"},
            {"a hard link to the database", "hardlink", "KX720pH.db", "the database itself"},
            {"the WAL", "name", "KX720pH.db-wal", "write-ahead log"},
            {"the shared memory", "name", "KX720pH.db-shm", "shared-memory file"},
            {"initial.txt", "name", "initial.txt", "station settings file"},
            {"ports.ini", "name", "ports.ini", "port mapping"},
            {"database.ini by link", "symlink", "database.ini", "database settings"},
            {"the root folder", "absolute", "/", "is a folder"},
        };
        for (const auto &[name, arguments] : commands)
            for (const Target &t : targets)
                QTest::addRow("%s onto %s", name, t.label)
                    << arguments << QString::fromLatin1(t.how) << QString::fromLatin1(t.guarded)
                    << QString::fromLatin1(t.says);
        QTest::newRow("report excel beside a link to the database") << commands.at(3).second << "partial"
                                                                    << "KX720pH.db"
                                                                    << "the database itself";
    }

    void refusedTargets()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, how);
        QFETCH(QString, guarded);
        QFETCH(QString, says);
        Station station;
        QVERIFY2(station.make(), qPrintable(station.connection->lastError()));
        QVERIFY(QFile::exists(station.file(QStringLiteral("KX720pH.db-wal"))));

        QString target = guarded;
        if (how == QLatin1String("symlink")) {
            target = QStringLiteral("output.link");
            QVERIFY(QFile::link(station.file(guarded), station.file(target)));
        } else if (how == QLatin1String("hardlink")) {
            target = QStringLiteral("output.hard");
            QCOMPARE(::link(QFile::encodeName(station.file(guarded)).constData(),
                            QFile::encodeName(station.file(target)).constData()),
                     0);
        } else if (how == QLatin1String("partial")) {
            target = QStringLiteral("detail.xlsx");
            QVERIFY(QFile::link(station.file(guarded), station.file(target + QStringLiteral(".partial"))));
        }
        const bool rootExisted = QFile::exists(QStringLiteral("/.partial"));
        const QHash<QString, QByteArray> before = station.digests();

        const CliResult r = runCli(station.dir.path(), command << target);
        QVERIFY2(r.exitCode > 0, qPrintable(QStringLiteral("exit %1\n%2%3").arg(r.exitCode).arg(r.out, r.err)));
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QVERIFY2(!r.out.contains(QStringLiteral("Wrote")) && !r.out.contains(QStringLiteral("Certificate:")),
                 qPrintable(r.out));
        // Refused before the check ran: nothing recorded, nothing said passed.
        QVERIFY2(!r.out.contains(QStringLiteral("PASSED")), qPrintable(r.out));
        QCOMPARE(station.digests(), before);
        if (!rootExisted)
            QVERIFY2(!QFile::exists(QStringLiteral("/.partial")), "a probe file was left in /");

        // The database still opens and holds its test.
        DatabaseConnection reader(DatabaseConfig::sqlite(station.file(QStringLiteral("KX720pH.db"))));
        QVERIFY2(reader.open(), qPrintable(reader.lastError()));
        QSqlQuery q(reader.database());
        QVERIFY(q.exec(QStringLiteral("SELECT TEST_NAME FROM TEST_INFO")) && q.next());
        QCOMPARE(q.value(0).toString(), kTest);
    }

    // A target that leads nowhere guarded is written as before, and the check
    // with its certificate is recorded.
    void ordinaryTargetsAreWritten_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("says");
        QTest::newRow("export csv") << QStringList{"export", "csv", "--test", kTest, "--out"} << "Wrote";
        QTest::newRow("report excel") << QStringList{"report", "excel", "--test", kTest, "--out"} << "Wrote";
        QTest::newRow("calibrate --certificate")
            << QStringList{"calibrate",   "--unit", "1",          "--standard",   "S60",
                           "--viscosity", "60@77",  "--simulate", "--certificate"}
            << "Certificate:";
    }

    void ordinaryTargetsAreWritten()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, says);
        Station station;
        QVERIFY2(station.make(), qPrintable(station.connection->lastError()));
        QVERIFY(QDir(station.dir.path()).mkpath(QStringLiteral("Reports")));
        const QString target = QStringLiteral("Reports/output");
        const CliResult r = runCli(station.dir.path(), command << target);
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(says), qPrintable(r.out));
        QVERIFY(QFileInfo(station.file(target)).size() > 0);
    }
};

QTEST_GUILESS_MAIN(TestOutputTargetCli)
#include "tst_outputtargetcli.moc"
