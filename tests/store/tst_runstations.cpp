// Which runs a station may take up on a database it shares with others:
// stations are told apart by their folder's identity (cloned PCs share the
// host name), and a run of this station counts as interrupted only when its
// process is known to be gone or its heartbeat is old. Taking a run up is a
// claim that exactly one program wins.
#include "store/runrecords.h"
#include "store/stationidentity.h"
#include "store/storeerror.h"
#include "store/testinfotable.h"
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

const QDateTime kNow(QDate(2026, 3, 2), QTime(10, 0, 0));
constexpr qint64 kGonePid = 0x3ffffff0; // no such process

qint64 storeTest(DatabaseConnection *connection, const QString &name)
{
    TestInfoRow info;
    info.testName = name;
    info.testTime = QDateTime::currentDateTime();
    return TestInfoTable(connection).insert(info);
}

// An open run as another program left it behind. Ages in seconds before
// kNow; a negative heartbeat age leaves the heartbeat empty.
struct OpenRun
{
    QString stationId;
    QString host;
    QString space;
    qint64 pid = kGonePid;
    qint64 startAge = 600;
    qint64 heartbeatAge = -1;
};

qint64 insertOpenRun(DatabaseConnection *connection, qint64 testId, const OpenRun &run)
{
    QSqlQuery q(connection->database());
    q.prepare(QStringLiteral("INSERT INTO RUN_RECORD (TEST_ID, UNIT_NO, SEQUENCE_NAME, HOST_NAME, PROCESS_ID, "
                             "PROCESS_TAG, START_TIME, STATION_ID, PROCESS_SPACE, HEARTBEAT_MS) "
                             "VALUES (?, 1, 'Seq', ?, ?, '', ?, ?, ?, ?)"));
    q.addBindValue(testId);
    q.addBindValue(run.host);
    q.addBindValue(run.pid);
    q.addBindValue(kNow.addSecs(-run.startAge).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    q.addBindValue(run.stationId);
    q.addBindValue(run.space);
    q.addBindValue(run.heartbeatAge < 0 ? QVariant(QMetaType(QMetaType::LongLong))
                                        : QVariant(kNow.addSecs(-run.heartbeatAge).toMSecsSinceEpoch()));
    if (!q.exec())
        qWarning() << q.lastError().text();
    QSqlQuery id(connection->database());
    id.exec(QStringLiteral("SELECT MAX(RUN_ID) FROM RUN_RECORD"));
    return id.next() ? id.value(0).toLongLong() : 0;
}

} // namespace

class TestRunStations : public QObject
{
    Q_OBJECT

    QTemporaryDir m_station;

private slots:
    void identityIsMadeOnceAndKept()
    {
        QTemporaryDir a, b;
        const QString id = StationIdentity::of(a.path());
        QVERIFY(!id.isEmpty());
        QCOMPARE(StationIdentity::of(a.path()), id);
        QVERIFY(StationIdentity::of(b.path()) != id);
        // A copied folder is the same station.
        QTemporaryDir copy;
        QVERIFY(QFile::copy(QDir(a.path()).filePath(StationIdentity::fileName()),
                            QDir(copy.path()).filePath(StationIdentity::fileName())));
        QCOMPARE(StationIdentity::of(copy.path()), id);
        // Nothing but the identity file is left behind.
        QCOMPARE(QDir(a.path()).entryList(QDir::Files), QStringList{StationIdentity::fileName()});
    }

    void unusableIdentityIsRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not an identity") << QByteArray("station 1\n");
    }
    void unusableIdentityIsRefused()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(StationIdentity::fileName());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        try {
            StationIdentity::of(dir.path());
            QFAIL("a damaged identity file was accepted");
        } catch (const StoreError &e) {
            QCOMPARE(e.code(), StoreError::Code::Identity);
            QVERIFY2(e.description().contains(QDir::toNativeSeparators(path)), qPrintable(e.description()));
        }
        // Never replaced: the runs it started would be lost to the station.
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }

    // Open runs on one shared database, seen from this station at kNow.
    void openRunsSeenFromThisStation_data()
    {
        QTest::addColumn<TestDatabase::Backend>("backend");
        QTest::addColumn<QString>("station"); // this, other, none (written before identities)
        QTest::addColumn<QString>("host");    // this, other
        QTest::addColumn<QString>("space");   // this, other, none
        QTest::addColumn<bool>("processAlive");
        QTest::addColumn<int>("heartbeatAge"); // seconds, -1 none
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("interrupted");
        for (TestDatabase::Backend b : TestDatabase::backends()) {
            const auto row = [b](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(TestDatabase::name(b) + QLatin1Char(' ') + QLatin1String(name))) << b;
            };
            // A cloned PC: same host name, its own station folder.
            row("twin station, process gone here") << "other"
                                                   << "this"
                                                   << "this" << false << 10 << false << false;
            row("twin station, heartbeat old") << "other"
                                               << "this"
                                               << "other" << false << 600 << false << false;
            row("this station, process gone") << "this"
                                              << "this"
                                              << "this" << false << 5 << true << true;
            row("this station, process alive") << "this"
                                               << "this"
                                               << "this" << true << 600 << true << false;
            // Another namespace or a PC with a copy of the folder: only the heartbeat tells.
            row("this station elsewhere, heartbeat fresh") << "this"
                                                           << "this"
                                                           << "other" << false << 90 << true << false;
            row("this station elsewhere, heartbeat old") << "this"
                                                         << "this"
                                                         << "other" << false << 121 << true << true;
            row("this station elsewhere, no heartbeat, old start") << "this"
                                                                   << "other"
                                                                   << "other" << false << -1 << true << true;
            row("this station, space unknown, heartbeat fresh") << "this"
                                                                << "this"
                                                                << "none" << false << 30 << true << false;
            // Rows from before identities keep the host rule.
            row("older row, this host, process gone") << "none"
                                                      << "this"
                                                      << "none" << false << -1 << true << true;
            row("older row, this host, process alive") << "none"
                                                       << "this"
                                                       << "none" << true << -1 << true << false;
            row("older row, other host") << "none"
                                         << "other"
                                         << "none" << false << -1 << false << false;
        }
    }
    void openRunsSeenFromThisStation()
    {
        QFETCH(QString, station);
        QFETCH(QString, host);
        QFETCH(QString, space);
        QFETCH(bool, processAlive);
        QFETCH(int, heartbeatAge);
        QFETCH(bool, listed);
        QFETCH(bool, interrupted);
        OPEN_BACKEND_DATABASE(db);
        DatabaseConnection *connection = db.connection();
        RunRecords records(connection, m_station.path());
        records.ensureTables();
        const qint64 testId = storeTest(connection, QStringLiteral("Shared"));
        OpenRun run;
        run.stationId = station == QLatin1String("this") ? StationIdentity::of(m_station.path())
            : station == QLatin1String("other")          ? StationIdentity::of(QTemporaryDir().path())
                                                         : QString();
        run.host = host == QLatin1String("this") ? RunRecords::thisHost() : QStringLiteral("another-pc");
        run.space = space == QLatin1String("this") ? RunRecords::thisProcessSpace()
            : space == QLatin1String("other")      ? QStringLiteral("another-boot/pid:[1]")
                                                   : QString();
        QVERIFY(space != QLatin1String("this") || !run.space.isEmpty());
        run.pid = processAlive ? qint64(::getppid()) : kGonePid;
        run.heartbeatAge = heartbeatAge;
        QVERIFY(insertOpenRun(connection, testId, run) > 0);

        QCOMPARE(records.runs().size(), listed ? 1 : 0);
        QCOMPARE(records.interrupted(kNow).size(), interrupted ? 1 : 0);
        QCOMPARE(records.interruptedRun(QStringLiteral("Shared"), kNow).has_value(), interrupted);
    }

    // Two programs of this station take up one stale run at once: exactly
    // one claim holds, and a heartbeat written after the read defeats it.
    void claimHasOneWinner_data() { addBackendRows(); }
    void claimHasOneWinner()
    {
        OPEN_BACKEND_DATABASE(db);
        RunRecords first(db.connection(), m_station.path());
        first.ensureTables();
        const qint64 testId = storeTest(db.connection(), QStringLiteral("Stale"));
        OpenRun stale{StationIdentity::of(m_station.path()), RunRecords::thisHost(),
                      QStringLiteral("another-boot/pid:[1]")};
        stale.heartbeatAge = 300;
        const qint64 runId = insertOpenRun(db.connection(), testId, stale);

        const std::unique_ptr<DatabaseConnection> other = db.openAnother();
        QVERIFY(other);
        RunRecords second(other.get(), m_station.path());
        const std::optional<RunRecordRow> seenFirst = first.interruptedRun(QStringLiteral("Stale"), kNow);
        const std::optional<RunRecordRow> seenSecond = second.interruptedRun(QStringLiteral("Stale"), kNow);
        QVERIFY(seenFirst && seenSecond);
        QVERIFY(second.claim(*seenSecond, kNow));
        QVERIFY(!first.claim(*seenFirst, kNow));
        QVERIFY(!first.endInterrupted(*seenFirst));
        QVERIFY(first.interrupted(kNow).isEmpty());

        // The owner wakes up between another's read and its claim.
        const qint64 secondTest = storeTest(db.connection(), QStringLiteral("Waking"));
        const qint64 wakingRun = insertOpenRun(db.connection(), secondTest, stale);
        const std::optional<RunRecordRow> read = first.interruptedRun(QStringLiteral("Waking"), kNow);
        QVERIFY(read);
        QVERIFY(second.heartbeat(wakingRun, kNow));
        QVERIFY(!first.claim(*read, kNow));
        QVERIFY(first.interruptedRun(QStringLiteral("Waking"), kNow.addSecs(60)) == std::nullopt);
        QVERIFY(first.interruptedRun(QStringLiteral("Waking"), kNow.addSecs(121)).has_value());
        // A run that has ended takes no heartbeat: its former owner must stop.
        QVERIFY(!second.heartbeat(runId, kNow));
    }

    // A RUN_RECORD made before the station columns gains them and keeps its
    // rows, which still count by their host.
    void olderTableGainsColumns_data() { addBackendRows(); }
    void olderTableGainsColumns()
    {
        OPEN_BACKEND_DATABASE(db);
        DatabaseConnection *connection = db.connection();
        const qint64 testId = storeTest(connection, QStringLiteral("Older"));
        QSqlQuery q(connection->database());
        QVERIFY(q.exec(
            QStringLiteral(
                "CREATE TABLE RUN_RECORD (RUN_ID %1, TEST_ID INTEGER REFERENCES TEST_INFO (TEST_ID) ON DELETE CASCADE, "
                "UNIT_NO INTEGER, SEQUENCE_NAME VARCHAR(40), HOST_NAME VARCHAR(255), PROCESS_ID BIGINT, "
                "PROCESS_TAG VARCHAR(80), START_TIME TIMESTAMP, END_TIME TIMESTAMP, END_REASON VARCHAR(40), "
                "GAP_FROM DOUBLE PRECISION, GAP_TO DOUBLE PRECISION)")
                .arg(connection->isPostgres() ? QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY "
                                                               "PRIMARY KEY")
                                              : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"))));
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO RUN_RECORD (TEST_ID, UNIT_NO, SEQUENCE_NAME, HOST_NAME, "
                                         "PROCESS_ID, PROCESS_TAG, START_TIME) VALUES (?, 2, 'Seq', ?, ?, '', "
                                         "'2026-03-02 08:00:00')")));
        q.addBindValue(testId);
        q.addBindValue(RunRecords::thisHost());
        q.addBindValue(kGonePid);
        QVERIFY(q.exec());

        RunRecords records(connection, m_station.path());
        const QList<RunRecordRow> interrupted = records.interrupted(kNow);
        QCOMPARE(interrupted.size(), 1);
        QVERIFY(interrupted.first().stationId.isEmpty());
        QCOMPARE(interrupted.first().unit, 2);
        // A new run on the migrated table carries this station.
        RunRecordRow row;
        row.testId = testId;
        row.unit = 2;
        row.sequenceName = QStringLiteral("Seq");
        row.startTime = kNow;
        records.begin(row);
        const QList<RunRecordRow> runs = records.runs();
        QCOMPARE(runs.size(), 2);
        QCOMPARE(runs.first().stationId, records.stationId());
        QCOMPARE(runs.first().heartbeatMs, kNow.toMSecsSinceEpoch());
        QVERIFY(!runs.first().processSpace.isEmpty());
        // Another program adding the columns again changes nothing.
        const std::unique_ptr<DatabaseConnection> other = db.openAnother();
        QVERIFY(other);
        RunRecords again(other.get(), m_station.path());
        QCOMPARE(again.runs().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestRunStations)
#include "tst_runstations.moc"
