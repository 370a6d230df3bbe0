// Which file names a report, export or certificate may be written to: never
// one that is, or by a link leads to, the station's database files or its
// settings files.
#include "store/databaseconnection.h"
#include "store/outputtargetcheck.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

using namespace store;

namespace {

// Creates or truncates the file at path and writes bytes to it. It returns true only when the open
// succeeds and every byte is written, so a short write fails the QVERIFY around the call.
bool writeFile(const QString &path, const QByteArray &bytes = "x\n")
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// Each test builds an OutputTargetCheck for a station folder and asks it for the refusal of one
// target path. An empty refusal means the target may be written. Otherwise the text must carry the
// expected phrase and the target's absolute path.
class TestOutputTargetCheck : public QObject
{
    Q_OBJECT

    // A station folder with a database, its WAL and every settings file.
    QTemporaryDir m_station;
    // A second folder outside the station. Links and same-named files go here, so a refusal can
    // only come from where a name leads, not from the folder it sits in. Both folders live as long
    // as the test object, so anything made by one data row is still there for later rows.
    QTemporaryDir m_elsewhere;

    // Appends the name to the station path without resolving it. Names holding "..", "." or a
    // trailing slash reach the check exactly as written, and the detour and folder rows rely on
    // that.
    QString station(const QString &name) const { return m_station.filePath(name); }
    QString elsewhere(const QString &name) const { return m_elsewhere.filePath(name); }

private slots:
    // Runs once before any row, so every row sees the same station: a database with its WAL, each
    // settings file, an ordinary notes.txt and a Reports folder. The -shm and -journal files are
    // never created, so their rows test names that do not exist yet.
    void initTestCase()
    {
        for (const char *name : {"KX720pH.db", "KX720pH.db-wal", "initial.txt", "ports.ini", "calibration.ini",
                                 "CorvaErr.log", "station.id", "notes.txt"})
            QVERIFY(writeFile(station(QLatin1String(name))));
        // database.ini gets real settings, not the placeholder line, because every row loads its
        // DatabaseConfig from this folder.
        QVERIFY(writeFile(station(QStringLiteral("database.ini")), "[database]\ndriver=sqlite\n"));
        // Reports must exist so that "Reports/" names a real folder, "Reports/brief.pdf" is a new
        // file in an existing folder, and the detour path has a folder to step back out of.
        QVERIFY(QDir(m_station.path()).mkpath(QStringLiteral("Reports")));
    }

    // target: how the output file is made to lead somewhere (built in the
    // test); refusedAs: the text the refusal must carry, empty when allowed.
    void targets_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("protectedName");
        QTest::addColumn<QString>("refusedAs");

        QTest::newRow("database by name") << "name"
                                          << "KX720pH.db"
                                          << "is the database itself";
        // "Reports/../KX720pH.db" reaches the database through a folder step that cancels out. The
        // check must see past the spelling of the path.
        QTest::newRow("database by a detour") << "detour"
                                              << "KX720pH.db"
                                              << "the database itself";
        // The link sits in the other folder. Only following it reaches the database, and the
        // expected phrase is "leads to".
        QTest::newRow("database by symbolic link") << "symlink"
                                                   << "KX720pH.db"
                                                   << "leads to";
        // Link to a link: the check must follow the chain to its end, not just one step.
        QTest::newRow("database by a chain of links") << "chain"
                                                      << "KX720pH.db"
                                                      << "leads to";
        // A hard link is a second name for the same file, and nothing in its path points at the
        // station. It is still expected to be refused as leading to the database.
        QTest::newRow("database by hard link") << "hardlink"
                                               << "KX720pH.db"
                                               << "leads to";
        // The file is named through a symbolic link to the whole station folder, so only resolving
        // the folder part reveals the database.
        QTest::newRow("database through a linked folder") << "linkedfolder"
                                                          << "KX720pH.db"
                                                          << "the database itself";
        QTest::newRow("WAL by name") << "name"
                                     << "KX720pH.db-wal"
                                     << "write-ahead log";
        QTest::newRow("WAL by hard link") << "hardlink"
                                          << "KX720pH.db-wal"
                                          << "write-ahead log";
        // Not there yet: a write through the link would create it.
        QTest::newRow("shared memory by dangling link") << "symlink"
                                                        << "KX720pH.db-shm"
                                                        << "shared-memory file";
        // Like the shared-memory row, the journal was never created, so the name alone must be
        // enough to refuse it.
        QTest::newRow("journal by name") << "name"
                                         << "KX720pH.db-journal"
                                         << "rollback journal";
        // Each settings file is expected to be refused under its own description.
        QTest::newRow("initial.txt") << "name"
                                     << "initial.txt"
                                     << "station settings file";
        QTest::newRow("initial.txt by hard link") << "hardlink"
                                                  << "initial.txt"
                                                  << "station settings file";
        QTest::newRow("ports.ini by symbolic link") << "symlink"
                                                    << "ports.ini"
                                                    << "port mapping";
        QTest::newRow("database.ini") << "name"
                                      << "database.ini"
                                      << "database settings";
        QTest::newRow("calibration.ini") << "name"
                                         << "calibration.ini"
                                         << "calibration settings";
        QTest::newRow("error log") << "name"
                                   << "CorvaErr.log"
                                   << "error log";
        QTest::newRow("station identity by symbolic link") << "symlink"
                                                           << "station.id"
                                                           << "station's identity";
        // "." names the station folder itself. The next rows name a folder by its trailing slash
        // and the root by an absolute path, and all three are refused as folders.
        QTest::newRow("the station folder") << "name"
                                            << "."
                                            << "is a folder";
        QTest::newRow("a folder by its slash") << "name"
                                               << "Reports/"
                                               << "is a folder";
        // "absolute" hands "/" to the check unchanged. Passing it through station() would give a
        // path inside the station.
        QTest::newRow("the root folder") << "absolute"
                                         << "/"
                                         << "is a folder";

        // From here on, targets must be allowed: refusedAs is empty.
        QTest::newRow("a new report") << "name"
                                      << "Reports/brief.pdf"
                                      << "";
        QTest::newRow("an ordinary file, replaced") << "name"
                                                    << "notes.txt"
                                                    << "";
        QTest::newRow("a link to an ordinary file") << "symlink"
                                                    << "notes.txt"
                                                    << "";
        // The elsewhere branch creates a file with the database's name in the other folder. The
        // name alone must not protect it; only where it lies counts.
        QTest::newRow("same name in another folder") << "elsewhere"
                                                     << "KX720pH.db"
                                                     << "";
    }

    // Builds the target as the row's how describes, then checks it with a fresh OutputTargetCheck.
    // Any link is made before the check exists, so the check sees the finished layout.
    void targets()
    {
        QFETCH(QString, how);
        QFETCH(QString, protectedName);
        QFETCH(QString, refusedAs);
        // Always the station-folder path of protectedName, even for files that do not exist. The
        // link branches point at it.
        const QString real = station(protectedName);
        QString target;
        if (how == QLatin1String("name")) {
            target = real;
        } else if (how == QLatin1String("absolute")) {
            target = protectedName;
        } else if (how == QLatin1String("detour")) {
            target = station(QStringLiteral("Reports/../") + protectedName);
        } else if (how == QLatin1String("symlink")) {
            // On Unix QFile::link makes a symbolic link. It succeeds even when real is missing,
            // which is how the shared-memory row gets a dangling link.
            target = elsewhere(QStringLiteral("link-to-") + protectedName);
            QVERIFY(QFile::link(real, target));
        } else if (how == QLatin1String("chain")) {
            target = elsewhere(QStringLiteral("second-link-to-") + protectedName);
            const QString first = elsewhere(QStringLiteral("first-link-to-") + protectedName);
            QVERIFY(QFile::link(real, first));
            QVERIFY(QFile::link(first, target));
        } else if (how == QLatin1String("hardlink")) {
            target = elsewhere(QStringLiteral("hard-") + protectedName);
            // QFile has no hard-link call, so POSIX link() is used on the encoded file names. It
            // returns 0 on success.
            QCOMPARE(::link(QFile::encodeName(real).constData(), QFile::encodeName(target).constData()), 0);
        } else if (how == QLatin1String("linkedfolder")) {
            const QString folder = elsewhere(QStringLiteral("station-link"));
            // QFile::link fails when the name already exists. A symbolic link already there from
            // an earlier run of this row is accepted instead.
            QVERIFY(QFile::link(m_station.path(), folder) || QFileInfo(folder).isSymLink());
            // Joins the name under the link without resolving it, so the target's path never
            // spells out the station folder.
            target = QDir(folder).filePath(protectedName);
        } else if (how == QLatin1String("elsewhere")) {
            target = elsewhere(protectedName);
            // The look-alike must really exist, so the allowed case is an existing file named
            // KX720pH.db.
            QVERIFY(writeFile(target));
        }

        // Loads the configuration from the station's own database.ini, as a running station would.
        const OutputTargetCheck check(m_station.path(), DatabaseConfig::load(m_station.path()));
        const QString refusal = check.refusal(target);
        if (refusedAs.isEmpty()) {
            // On failure the unexpected refusal text is printed.
            QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
            return;
        }
        // Refused rows must carry the phrase that says why.
        QVERIFY2(refusal.contains(refusedAs), qPrintable(refusal));
        // The refusal names what the user typed, absolute.
        QVERIFY2(refusal.contains(QFileInfo(target).absoluteFilePath()), qPrintable(refusal));
    }

    // A database named by database.ini, and any SQLite file this process has
    // open, are guarded wherever they lie.
    void databasesOutsideTheFolder()
    {
        // A separate station and data folder. The database named by the configuration lies outside
        // the station folder.
        QTemporaryDir station;
        QTemporaryDir data;
        // lab.db is never created. The refusal of its WAL below can come only from the
        // configuration naming it.
        const QString lab = data.filePath(QStringLiteral("lab.db"));
        QVERIFY(writeFile(station.filePath(QStringLiteral("database.ini")),
                          "[database]\ndriver=sqlite\nfile=" + lab.toUtf8() + "\n"));
        const DatabaseConfig config = DatabaseConfig::load(station.path());
        // The file key is read back exactly as written, the absolute path of lab.db.
        QCOMPARE(config.file, lab);
        const OutputTargetCheck byConfig(station.path(), config);
        QVERIFY(byConfig.refusal(lab + QStringLiteral("-wal")).contains(QStringLiteral("write-ahead log")));

        // other.db is named nowhere in the configuration. Only the open connection below ties it
        // to this process.
        const QString other = data.filePath(QStringLiteral("other.db"));
        // The connection stays open until the function returns, so other.db is still open while
        // the check runs.
        DatabaseConnection connection(DatabaseConfig::sqlite(other));
        QVERIFY2(connection.open(), qPrintable(connection.lastError()));
        const QString link = station.filePath(QStringLiteral("other-link.pdf"));
        // The link lies inside the station folder under a report-like name, yet it leads to the
        // open database.
        QVERIFY(QFile::link(other, link));
        // This check is built after the connection has opened.
        const QString refusal = OutputTargetCheck(station.path(), config).refusal(link);
        QVERIFY2(refusal.contains(QStringLiteral("the database itself")), qPrintable(refusal));
    }

    // A server station's password file named in database.ini is guarded too.
    void passwordFile()
    {
        // A PostgreSQL station, whose configuration names a password file by a relative name.
        QTemporaryDir station;
        QVERIFY(writeFile(station.filePath(QStringLiteral("database.ini")),
                          "[database]\ndriver=postgresql\nhost=/nowhere\npassfile=lab.pgpass\n"));
        // The password file is created next to database.ini, where the relative passfile name is
        // expected to point.
        QVERIFY(writeFile(station.filePath(QStringLiteral("lab.pgpass")), "*:*:*:lab:secret\n"));
        const OutputTargetCheck check(station.path(), DatabaseConfig::load(station.path()));
        // Expected to be refused as the password file.
        QVERIFY(
            check.refusal(station.filePath(QStringLiteral("lab.pgpass"))).contains(QStringLiteral("password file")));
        // An ordinary report in the same folder stays allowed, so only the named file is guarded.
        QVERIFY(check.refusal(station.filePath(QStringLiteral("report.pdf"))).isEmpty());
    }
};

// Creates a QCoreApplication and runs this one test class.
QTEST_GUILESS_MAIN(TestOutputTargetCheck)
#include "tst_outputtargetcheck.moc"
