// Every rovudaze-cli command that opens the station's database refuses an
// unusable database.ini or a KX720pH.db that is not a database, says why,
// and leaves no database behind in its place.
#include "support/clirun.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions permissions)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return f.setPermissions(permissions);
}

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
        QTest::addColumn<QByteArray>("ini");       // empty: no database.ini
        QTest::addColumn<QByteArray>("database");  // empty: no KX720pH.db
        QTest::addColumn<QString>("says");

        const QList<QPair<const char *, QStringList>> commands{
            {"init", {QStringLiteral("init")}},
            {"evaluate", {QStringLiteral("evaluate"), QStringLiteral("--test"), QStringLiteral("Borate XL")}},
            {"report", {QStringLiteral("report"), QStringLiteral("brief"), QStringLiteral("--test"),
                        QStringLiteral("Borate XL"), QStringLiteral("--text"), QStringLiteral("brief.txt")}},
            {"export", {QStringLiteral("export"), QStringLiteral("csv"), QStringLiteral("--test"),
                        QStringLiteral("Borate XL"), QStringLiteral("--out"), QStringLiteral("samples.csv")}},
            {"run", {QStringLiteral("run"), QStringLiteral("--unit"), QStringLiteral("1"), QStringLiteral("--sequence"),
                     QStringLiteral("Linear gel"), QStringLiteral("--test"), QStringLiteral("T1"),
                     QStringLiteral("--simulate")}},
        };
        const QByteArray notADatabase = QByteArray("Sample notes, not a database.\n").repeated(200);
        for (const auto &[name, arguments] : commands) {
            QTest::addRow("%s: garbage database.ini", name)
                << arguments << QByteArray("\x01\x02 labserver lab\n[[[\n") << QByteArray() << "database.ini";
            QTest::addRow("%s: no [database] section", name)
                << arguments << QByteArray("[server]\ndriver=postgresql\nhost=labserver\n") << QByteArray()
                << "no [database] section";
            QTest::addRow("%s: unknown driver", name)
                << arguments << QByteArray("[database]\ndriver=mysql\n") << QByteArray() << "unknown driver";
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
        QTemporaryDir station;
        const QString file = station.filePath(QStringLiteral("KX720pH.db"));
        if (!ini.isEmpty())
            QVERIFY(writeFile(station.filePath(QStringLiteral("database.ini")), ini, QFile::ReadOwner | QFile::WriteOwner));
        if (!database.isEmpty())
            QVERIFY(writeFile(file, database, QFile::ReadOwner | QFile::WriteOwner));

        const CliResult r = runCli(station.path(), command);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        if (database.isEmpty())
            QVERIFY2(!QFile::exists(file), "a local database was made in place of the configured one");
        else
            QCOMPARE(readAll(file), database);
        QVERIFY(!QFile::exists(station.filePath(QStringLiteral("brief.txt"))));
        QVERIFY(!QFile::exists(station.filePath(QStringLiteral("samples.csv"))));
    }

    // The password warning reaches the user even when the server is away.
    void warnsOfAPasswordOthersCanRead()
    {
        QTemporaryDir station;
        QVERIFY(writeFile(station.filePath(QStringLiteral("database.ini")),
                          "[database]\ndriver=postgresql\nhost=" + station.filePath(QStringLiteral("nosocket")).toUtf8()
                              + "\nport=1\npassword=secret\n",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        const CliResult r = runCli(station.path(), {QStringLiteral("evaluate"), QStringLiteral("--test"), QStringLiteral("x")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("other users of this computer can read it")), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseCommands)
#include "tst_databasecommands.moc"
