// database.ini, refusals and the ways a database is opened: a damaged file,
// a read-only copy, PostgreSQL without a password in the file.
#include "store/databaseconnection.h"
#include "support/testdatabase.h"
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

using namespace store;

namespace {

// Writes the bytes, replacing any earlier content, and returns false if the open fails or the
// write comes up short. The default empty permission set leaves the file with whatever mode it was
// created with.
bool writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions permissions = {})
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    // Permissions are set only after close, on the finished file. An empty set skips
    // setPermissions entirely, so rows that don't care about the mode still succeed.
    return permissions == QFile::Permissions() || f.setPermissions(permissions);
}

// Owner read and write only. Rows using this mode with a password expect no warning about other
// users.
const QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
// kEveryone adds read for group and others, and kGroup adds read for group only. With a password
// in the file, settingsFile expects either of them to produce the "other users" warning.
const QFile::Permissions kEveryone = kOwnerOnly | QFile::ReadGroup | QFile::ReadOther;
const QFile::Permissions kGroup = kOwnerOnly | QFile::ReadGroup;

// An effective user id of 0 reads and writes regardless of mode bits, so cases that depend on a
// refused permission skip under it.
bool runningAsRoot()
{
    return ::geteuid() == 0;
}

// Returns the row count. It returns -1 when the query fails or yields no row, so a missing table
// shows up as a mismatch rather than as zero rows.
int countRows(DatabaseConnection &c, const QString &table)
{
    QSqlQuery q(c.database());
    // The table name is concatenated into the SQL, so callers pass only fixed names.
    if (!q.exec(QStringLiteral("SELECT count(*) FROM ") + table) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// A database.ini for the throwaway server's test database, plus `extra` lines.
QByteArray postgresIni(const DatabaseConfig &server, const QByteArray &extra, bool withAddress = true)
{
    // With withAddress, host, port, user and name come from the running server's config; port
    // 5432, for example, becomes "port=5432". Without it, only the driver and `extra` are written,
    // so a service entry has to supply the address.
    QByteArray ini = "[database]\ndriver=postgresql\n";
    if (withAddress)
        ini += "host=" + server.host.toUtf8() + "\nport=" + QByteArray::number(server.port)
            + "\nuser=" + server.user.toUtf8() + "\nname=" + server.name.toUtf8() + "\n";
    return ini + extra;
}

// Sets an environment variable for one scope.
class ScopedEnv
{
public:
    // Remembers both the old value and whether the variable existed, so the destructor can tell
    // "was set to empty" from "was absent".
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name),
          m_old(qgetenv(name)),
          m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    // Puts the old value back, or unsets a variable that did not exist before, so later rows start
    // from the same environment.
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so callers must pass a name that outlives the object; the tests
    // pass string literals.
    const char *m_name;
    QByteArray m_old;
    bool m_had;
};

} // namespace

class TestDatabaseSettings : public QObject
{
    Q_OBJECT

private slots:
    // Each row writes database.ini with the given bytes and mode, then checks what load() decides.
    // `says` is matched against the refusal when the file is unusable, and against
    // postgresOptions() when it is usable. `warns` expects a first warning that mentions other
    // users.
    void settingsFile_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QFile::Permissions>("permissions");
        QTest::addColumn<QString>("certificate"); // file made beside database.ini first
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("says"); // in the refusal, or in the options when usable
        QTest::addColumn<bool>("warns");

        // Shared start for the PostgreSQL rows: driver, host and user, but no port, name or
        // password.
        const QByteArray pg = "[database]\ndriver=postgresql\nhost=labserver\nuser=lab\n";
        // The explicit size makes the array keep the bytes after the embedded NUL instead of
        // stopping at it.
        QTest::newRow("garbage") << QByteArray("\x01\x02\xff[[[ not = a settings\nfile ]\x00\n", 30) << kOwnerOnly
                                 << QString() << false << "database.ini" << false;
        QTest::newRow("plain text") << QByteArray("labserver kx720ph lab\n") << kOwnerOnly << QString() << false
                                    << "no [database] section" << false;
        QTest::newRow("other section") << QByteArray("[server]\ndriver=postgresql\nhost=labserver\n") << kOwnerOnly
                                       << QString() << false << "no [database] section" << false;
        QTest::newRow("no driver") << QByteArray("[database]\nhost=labserver\n") << kOwnerOnly << QString() << false
                                   << "no driver" << false;
        QTest::newRow("unknown driver") << QByteArray("[database]\ndriver=oracle\n") << kOwnerOnly << QString() << false
                                        << "unknown driver \"oracle\"" << false;
        QTest::newRow("bad port") << pg + "port=54x\n" << kOwnerOnly << QString() << false << "port \"54x\"" << false;
        QTest::newRow("bad sslmode") << pg + "sslmode=always\n"
                                     << kOwnerOnly << QString() << false << "sslmode \"always\"" << false;
        // sslrootcert names a file that is never created, so verify-full is refused at load time,
        // before any connection is tried.
        QTest::newRow("verify-full without certificate")
            << pg + "sslmode=verify-full\nsslrootcert=missing-ca.crt\n"
            << kOwnerOnly << QString() << false << "needs the lab's root certificate" << false;
        // A world-readable sqlite file is usable without a warning. settingsFile then checks that
        // the relative file= path resolves inside the settings directory.
        QTest::newRow("sqlite") << QByteArray("[database]\ndriver=sqlite\nfile=other.db\n") << kEveryone << QString()
                                << true << QString() << false;
        QTest::newRow("postgresql, password, owner only")
            << pg + "password=secret\n"
            << kOwnerOnly << QString() << true << "connect_timeout=20" << false;
        // Group-readable with a password is still usable but must warn, and the everyone-readable
        // row below behaves the same way.
        QTest::newRow("postgresql, password, group can read")
            << pg + "password=secret\n"
            << kGroup << QString() << true << "connect_timeout=20" << true;
        QTest::newRow("postgresql, password, everyone can read")
            << pg + "password=secret\n"
            << kEveryone << QString() << true << "connect_timeout=20" << true;
        // With no password in the file, wide permissions give no warning.
        QTest::newRow("postgresql, no password, everyone can read")
            << pg << kEveryone << QString() << true << "connect_timeout=20" << false;
        // A service name reaches the connection options as a quoted value.
        QTest::newRow("service") << QByteArray("[database]\ndriver=postgresql\nservice=kx720\n") << kEveryone
                                 << QString() << true << "service='kx720'" << false;
        // passfile is expected as an absolute path beside database.ini, closed by a quote, so only
        // its ending is matched.
        QTest::newRow("password file") << pg + "passfile=lab.pgpass\n"
                                       << kEveryone << QString() << true << "/lab.pgpass'" << false;
        QTest::newRow("sslmode disable") << pg + "sslmode=disable\n"
                                         << kEveryone << QString() << true << "sslmode=disable" << false;
        // Mixed case is accepted and lowered: "Require" shows up as "sslmode=require" in the
        // options.
        QTest::newRow("sslmode require") << pg + "sslmode=Require\n"
                                         << kEveryone << QString() << true << "sslmode=require" << false;
        // The certificate name contains a space. The file is created before load, and the option
        // must carry its quoted absolute path.
        QTest::newRow("sslmode verify-full with certificate")
            << pg + "sslmode=verify-full\nsslrootcert=lab ca.crt\n"
            << kEveryone << QStringLiteral("lab ca.crt") << true << "/lab ca.crt'" << false;
        // Write-only for the owner makes the file unreadable, so load refuses it; the row is
        // skipped under root.
        QTest::newRow("unreadable") << pg + "password=secret\n"
                                    << QFile::Permissions(QFile::WriteOwner) << QString() << false << "cannot be read"
                                    << false;
    }

    void settingsFile()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QFile::Permissions, permissions);
        QFETCH(QString, certificate);
        QFETCH(bool, usable);
        QFETCH(QString, says);
        QFETCH(bool, warns);
        // Under root, a file without owner read would still be read, so the expected refusal could
        // not happen.
        if (runningAsRoot() && !(permissions & QFile::ReadOwner))
            QSKIP("root reads any file");

        QTemporaryDir dir;
        // QTemporaryDir deletes the folder and everything in it, certificate included, when the
        // test ends.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("database.ini")), ini, permissions));
        // Only a PEM header line is written, because load is expected to check that the
        // certificate exists, not to parse it.
        if (!certificate.isEmpty())
            QVERIFY(writeFile(dir.filePath(certificate), "-----BEGIN CERTIFICATE-----\n"));
        QString error;
        // The error out-parameter must match config.refusal exactly, which means it stays empty
        // when the file is usable.
        const DatabaseConfig config = DatabaseConfig::load(dir.path(), &error);
        QCOMPARE(config.isUsable(), usable);
        QCOMPARE(error, config.refusal);
        QCOMPARE(!config.warnings.isEmpty(), warns);
        if (warns)
            QVERIFY2(config.warnings.first().contains(QStringLiteral("other users")),
                     qPrintable(config.warnings.first()));
        if (!usable) {
            QVERIFY2(config.refusal.contains(says), qPrintable(config.refusal));
            // Every refusal must name the full path of the database.ini it rejected.
            QVERIFY2(config.refusal.contains(dir.filePath(QStringLiteral("database.ini"))), qPrintable(config.refusal));
            return;
        }
        if (config.isPostgres()) {
            QVERIFY2(config.postgresOptions().contains(says), qPrintable(config.postgresOptions()));
            // When the file has no password line, nothing may fill one in.
            if (!ini.contains("password="))
                QVERIFY(config.password.isEmpty());
        } else {
            // A relative sqlite file= is resolved against the settings directory, not the working
            // directory.
            QCOMPARE(config.file, dir.filePath(QStringLiteral("other.db")));
        }
    }

    // The documented example, comments and all, reads as it says.
    void documentedExample()
    {
        QTemporaryDir dir;
        // The text after ';' on the host line must be dropped as a comment. The password line
        // checks how values are split: the expected "se,cret" keeps the comma but loses the
        // trailing semicolon.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("database.ini")),
                          "[database]\ndriver=postgresql\nhost=labserver        ; or a unix-socket directory\n"
                          "port=5432\nname=kx720ph\nuser=lab\npassword=se,cret;\n",
                          kOwnerOnly));
        const DatabaseConfig config = DatabaseConfig::load(dir.path());
        QVERIFY2(config.isUsable(), qPrintable(config.refusal));
        QCOMPARE(config.host, QStringLiteral("labserver"));
        // The port comes back parsed as an int.
        QCOMPARE(config.port, 5432);
        QCOMPARE(config.name, QStringLiteral("kx720ph"));
        QCOMPARE(config.user, QStringLiteral("lab"));
        QCOMPARE(config.password, QStringLiteral("se,cret"));
    }

    // What database.ini leaves out must not be filled in with defaults that
    // override pg_service.conf.
    void serviceLeavesAddressToTheServiceFile()
    {
        QTemporaryDir dir;
        QVERIFY(
            writeFile(dir.filePath(QStringLiteral("database.ini")), "[database]\ndriver=postgresql\nservice=kx720\n"));
        const DatabaseConfig config = DatabaseConfig::load(dir.path());
        QVERIFY(config.isUsable());
        // A port of -1 and an empty host, name and password mean "not given", which leaves the
        // service file to supply them.
        QCOMPARE(config.port, -1);
        QVERIFY(config.name.isEmpty());
        QVERIFY(config.host.isEmpty());
        QVERIFY(config.password.isEmpty());
    }

    // A refused database.ini opens nothing: no local file appears in its place.
    void refusedSettingsOpenNoDatabase()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(QStringLiteral("database.ini")), "[lab]\ndriver=postgresql\n"));
        // fromCurrentDirectory reads the working directory, so it is pointed at the temporary
        // folder for the open only.
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        DatabaseConnection connection(DatabaseConfig::fromCurrentDirectory());
        const bool opened = connection.open();
        // The directory is restored before any check can return early, so a failure does not leave
        // the process inside a folder about to be deleted.
        QDir::setCurrent(previous);
        QVERIFY(!opened);
        QVERIFY(connection.errorNeedsMessage());
        QVERIFY2(connection.lastError().contains(QStringLiteral("no [database] section")),
                 qPrintable(connection.lastError()));
        // A refusal must not fall back to creating the default local database file.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("KX720pH.db"))));
    }

    void notADatabase_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("station") << false;
        QTest::newRow("reading command") << true;
    }

    void notADatabase()
    {
        QFETCH(bool, readOnly);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("KX720pH.db"));
        // A non-empty text file of 6000 bytes (30 × 200), so this exercises the damaged-file path
        // rather than the empty-file one.
        QVERIFY(writeFile(file, QByteArray("Sample notes, not a database.\n").repeated(200)));
        DatabaseConfig config = DatabaseConfig::sqlite(file);
        config.readOnly = readOnly;
        DatabaseConnection connection(config);
        // Both the station and the read-only open must fail with the same guidance.
        QVERIFY(!connection.open());
        const QString message = connection.lastError();
        QVERIFY2(message.contains(file + QStringLiteral(" is not a database or is damaged")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("backup")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("rovudaze-cli check")), qPrintable(message));
        // Raw driver wording must not reach the message shown to the user.
        QVERIFY(!message.contains(QStringLiteral("Unable to execute statement")));
        // The file is left as it was for whoever restores it.
        QFile f(file);
        // Confirms that the failed open neither truncated nor rewrote the file.
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().startsWith("Sample notes"));
    }

    // The opener every program uses (the application included) refuses a
    // zero-length file unless it is setting up the station; a missing file
    // is still created.
    void emptyDatabaseFile_data()
    {
        // fileThere creates a zero-length file. opens expects success only when initialising, or
        // when there is no file yet.
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("initialise");
        QTest::addColumn<bool>("opens");
        QTest::newRow("station, empty file") << true << false << false << false;
        QTest::newRow("reading command, empty file") << true << true << false << false;
        QTest::newRow("setting up, empty file") << true << false << true << true;
        QTest::newRow("station, no file yet") << false << false << false << true;
    }

    void emptyDatabaseFile()
    {
        QFETCH(bool, fileThere);
        QFETCH(bool, readOnly);
        QFETCH(bool, initialise);
        QFETCH(bool, opens);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("KX720pH.db"));
        // Writing an empty array leaves a zero-length file.
        if (fileThere)
            QVERIFY(writeFile(file, QByteArray()));
        DatabaseConfig config = DatabaseConfig::sqlite(file);
        config.readOnly = readOnly;
        config.initialiseEmptyFile = initialise;
        DatabaseConnection connection(config);
        QCOMPARE(connection.open(), opens);
        if (opens) {
            QSqlQuery q(connection.database());
            // A successful open must also create the schema, so TEST_INFO can be queried at once.
            QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM TEST_INFO")));
            return;
        }
        QVERIFY(connection.errorNeedsMessage());
        QVERIFY2(connection.lastError().contains(file + QStringLiteral(" is empty")),
                 qPrintable(connection.lastError()));
        QVERIFY2(connection.lastError().contains(QStringLiteral("rovudaze-cli init")),
                 qPrintable(connection.lastError()));
        // A refused empty file must be left at zero bytes.
        QCOMPARE(QFileInfo(file).size(), 0);
    }

    // A reader changes nothing and is refused every write.
    void readOnlyConnectionRefusesWrites()
    {
        // The default backend. Its connection stays open and seeds the one row that the reader
        // must see.
        TestDatabase db;
        QVERIFY2(db.connection()->isOpen(), qPrintable(db.connection()->lastError()));
        QSqlQuery seed(db.connection()->database());
        QVERIFY(seed.exec(QStringLiteral("INSERT INTO SEQUENCE_INFO (SEQUENCE_NAME) VALUES ('Linear gel')")));

        DatabaseConfig config = db.config();
        config.readOnly = true;
        DatabaseConnection reader(config);
        // The reader opens the same database while the writer's connection is still open.
        QVERIFY2(reader.open(), qPrintable(reader.lastError()));
        QCOMPARE(countRows(reader, QStringLiteral("SEQUENCE_INFO")), 1);
        QSqlQuery write(reader.database());
        // The refused insert must not reach the data: the writer still counts one row.
        QVERIFY(!write.exec(QStringLiteral("INSERT INTO SEQUENCE_INFO (SEQUENCE_NAME) VALUES ('Borate')")));
        QCOMPARE(countRows(*db.connection(), QStringLiteral("SEQUENCE_INFO")), 1);
    }

    // A copy on a read-only folder (an archive share, a CD) still serves
    // the reading commands; the station itself is told why it cannot write.
    void readOnlyFolder()
    {
        // Root ignores the folder's missing write bit, so the station open would succeed and the
        // final check would fail.
        if (runningAsRoot())
            QSKIP("root writes into read-only folders; readOnlyConnectionRefusesWrites covers the read-only open");
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("KX720pH.db"));
        {
            DatabaseConnection writer(DatabaseConfig::sqlite(file));
            QVERIFY2(writer.open(), qPrintable(writer.lastError()));
            QSqlQuery q(writer.database());
            QVERIFY(q.exec(QStringLiteral("INSERT INTO SEQUENCE_INFO (SEQUENCE_NAME) VALUES ('Linear gel')")));
        }
        // No write-ahead log may remain beside the closed file, so the file alone holds the data
        // once the folder is made read-only.
        QVERIFY(!QFile::exists(file + QStringLiteral("-wal")));
        // File and folder lose every write bit; the folder keeps execute so the file can still be
        // reached.
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        const QFile::Permissions folder = QFile::permissions(dir.path());
        QVERIFY(QFile::setPermissions(dir.path(),
                                      QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                          | QFile::ReadOther | QFile::ExeOther));
        // Restores write permission on any exit, so QTemporaryDir can delete the folder.
        auto restore = qScopeGuard([&] {
            QFile::setPermissions(dir.path(), folder);
            QFile::setPermissions(file, kOwnerOnly);
        });

        DatabaseConfig config = DatabaseConfig::sqlite(file);
        config.readOnly = true;
        {
            DatabaseConnection reader(config);
            QVERIFY2(reader.open(), qPrintable(reader.lastError()));
            QCOMPARE(countRows(reader, QStringLiteral("SEQUENCE_INFO")), 1);
        }
        DatabaseConnection station(DatabaseConfig::sqlite(file));
        // The station open is not read-only, so it must fail and say the file cannot be written.
        QVERIFY(!station.open());
        QVERIFY2(station.lastError().contains(QStringLiteral("cannot be written")), qPrintable(station.lastError()));
    }

    // PostgreSQL's own ways of finding the password and the server.
    void postgresWithoutPasswordInSettings_data()
    {
        // withAddress false leaves host, port, user and name out of database.ini, so the service
        // entry has to provide them. `says` is looked for in the error only when the open fails.
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<bool>("withAddress");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("says");
        // With no extra lines, the password can come only from the file that PGPASSFILE names.
        QTest::newRow("password file (PGPASSFILE)") << QByteArray() << true << true << QString();
        QTest::newRow("passfile=") << QByteArray("passfile=lab.pgpass\n") << true << true << QString();
        QTest::newRow("service") << QByteArray("service=kx720\n") << false << true << QString();
        QTest::newRow("unknown service") << QByteArray("service=nosuch\n") << false << false
                                         << QStringLiteral("nosuch");
        QTest::newRow("sslmode=disable") << QByteArray("sslmode=disable\n") << true << true << QString();
        QTest::newRow("sslmode=verify-full, no certificate")
            << QByteArray("sslmode=verify-full\nsslrootcert=lab-ca.crt\n") << true << false
            << QStringLiteral("root certificate");
    }

    void postgresWithoutPasswordInSettings()
    {
        QFETCH(QByteArray, extra);
        QFETCH(bool, withAddress);
        QFETCH(bool, opens);
        QFETCH(QString, says);
        TestDatabase db(TestDatabase::Backend::PostgreSQL);
        if (!db.isValid())
            QSKIP(qPrintable(db.skipReason()));
        const DatabaseConfig server = db.config();

        QTemporaryDir dir;
        // Wildcards for host, port and database make this line match any connection made as the
        // server's user.
        const QByteArray pgpass = "*:*:*:" + server.user.toUtf8() + ":labpass\n";
        QVERIFY(writeFile(dir.filePath(QStringLiteral("lab.pgpass")), pgpass, kOwnerOnly));
        // The kx720 entry points at the throwaway server; the nosuch service used by one row has
        // no entry here.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("pg_service.conf")),
                          "[kx720]\nhost=" + server.host.toUtf8() + "\nport=" + QByteArray::number(server.port)
                              + "\nuser=" + server.user.toUtf8() + "\ndbname=" + server.name.toUtf8() + "\n"));
        // World-readable, but without a password, so load must produce no warning.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("database.ini")), postgresIni(server, extra, withAddress),
                          kEveryone));
        // Both overrides last until the function returns, covering load and open alike.
        ScopedEnv passFile("PGPASSFILE", dir.filePath(QStringLiteral("lab.pgpass")).toLocal8Bit());
        ScopedEnv serviceFile("PGSERVICEFILE", dir.filePath(QStringLiteral("pg_service.conf")).toLocal8Bit());

        const DatabaseConfig config = DatabaseConfig::load(dir.path());
        // The password must be left to PostgreSQL's own lookup, not copied into the config.
        QVERIFY(config.password.isEmpty());
        QVERIFY(config.warnings.isEmpty());
        DatabaseConnection connection(config);
        const bool opened = connection.open();
        QCOMPARE(opened, opens);
        if (!opened) {
            QVERIFY2(connection.lastError().contains(says), qPrintable(connection.lastError()));
            return;
        }
        // The tables were made in the test database the service names.
        auto check = db.openAnother();
        // A second connection from the test database checks that the tables exist where the
        // service led.
        QVERIFY2(check->isOpen(), qPrintable(check->lastError()));
        QCOMPARE(countRows(*check, QStringLiteral("TEST_INFO")), 0);
        QSqlQuery who(connection.database());
        // current_database() proves that the address or the service reached the intended database.
        QVERIFY(who.exec(QStringLiteral("SELECT current_database()")) && who.next());
        QCOMPARE(who.value(0).toString(), server.name);
    }

    // A reading command on the server cannot change it either.
    void postgresReadOnly()
    {
        // When the server is not available, the test is skipped with the reason TestDatabase
        // gives.
        TestDatabase db(TestDatabase::Backend::PostgreSQL);
        if (!db.isValid())
            QSKIP(qPrintable(db.skipReason()));
        QVERIFY2(db.connection()->isOpen(), qPrintable(db.connection()->lastError()));
        DatabaseConfig config = db.config();
        config.readOnly = true;
        DatabaseConnection reader(config);
        QVERIFY2(reader.open(), qPrintable(reader.lastError()));
        // A fresh test database has no sequences.
        QCOMPARE(countRows(reader, QStringLiteral("SEQUENCE_INFO")), 0);
        QSqlQuery write(reader.database());
        QVERIFY(!write.exec(QStringLiteral("INSERT INTO SEQUENCE_INFO (SEQUENCE_NAME) VALUES ('Borate')")));
        // The error text must mention read-only, which tells this refusal apart from other
        // failures such as a missing table.
        QVERIFY2(write.lastError().text().contains(QStringLiteral("read-only")), qPrintable(write.lastError().text()));
    }
};

// Builds main without a GUI application object.
QTEST_GUILESS_MAIN(TestDatabaseSettings)
#include "tst_databasesettings.moc"
