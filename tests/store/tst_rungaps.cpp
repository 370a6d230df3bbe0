// The gaps of a resumed test as the review and the reports read them: on
// read-only connections too, where RUN_RECORD may not exist and must not be
// created.
#include "store/runrecords.h"
#include "store/storeerror.h"
#include "store/testinfotable.h"
#include "support/testdatabase.h"
#include <QSqlQuery>
#include <QtTest>

using namespace store;

namespace {

const QDateTime kStart(QDate(2026, 3, 2), QTime(8, 0, 0));

qint64 storeTest(DatabaseConnection *connection, const QString &name)
{
    TestInfoRow info;
    info.testName = name;
    info.testTime = QDateTime::currentDateTime();
    return TestInfoTable(connection).insert(info);
}

// A run of the test started at `start`, resumed after a gap when gapTo >= 0.
void recordRun(DatabaseConnection *connection, qint64 testId, const QDateTime &start, double gapFrom, double gapTo)
{
    RunRecords records(connection);
    RunRecordRow row;
    row.testId = testId;
    row.unit = 3;
    row.sequenceName = QStringLiteral("Seq");
    row.startTime = start;
    row.gapFrom = gapFrom;
    row.gapTo = gapTo;
    records.begin(row);
    QVERIFY(records.end(row.runId, start.addSecs(60), QStringLiteral("interrupted")));
}

bool hasRunRecordTable(DatabaseConnection *connection)
{
    for (const QString &table : connection->database().tables())
        if (table.compare(QLatin1String("RUN_RECORD"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

std::unique_ptr<DatabaseConnection> readOnly(const TestDatabase &db)
{
    DatabaseConfig config = db.config();
    config.readOnly = true;
    auto connection = std::make_unique<DatabaseConnection>(config);
    return connection->open() ? std::move(connection) : nullptr;
}

} // namespace

class TestRunGaps : public QObject
{
    Q_OBJECT

private slots:
    // Gaps in time order, whatever order the runs were recorded in, with
    // clock times from the test's first start; each test only its own.
    void gapsOfATest_data() { addBackendRows(); }
    void gapsOfATest()
    {
        OPEN_BACKEND_DATABASE(db);
        const qint64 cut = storeTest(db.connection(), QStringLiteral("Cut twice"));
        const qint64 other = storeTest(db.connection(), QStringLiteral("Other"));
        recordRun(db.connection(), cut, kStart.addSecs(1000), 500, 990);
        recordRun(db.connection(), cut, kStart, -1, -1);
        recordRun(db.connection(), cut, kStart.addSecs(300), 120, 310.5);
        recordRun(db.connection(), other, kStart.addDays(1), -1, -1);

        const std::unique_ptr<DatabaseConnection> reader = readOnly(db);
        QVERIFY(reader);
        for (DatabaseConnection *connection : {db.connection(), reader.get()}) {
            const QList<RunGap> gaps = RunRecords(connection).gaps(cut);
            QCOMPARE(gaps.size(), 2);
            QCOMPARE(gaps[0].from, 120.0);
            QCOMPARE(gaps[0].to, 310.5);
            QCOMPARE(gaps[0].seconds(), 190.5);
            QCOMPARE(gaps[0].fromTime, kStart.addSecs(120));
            QCOMPARE(gaps[0].toTime, kStart.addMSecs(310500));
            QCOMPARE(gaps[1].from, 500.0);
            QCOMPARE(gaps[1].toTime, kStart.addSecs(990));
            QVERIFY(RunRecords(connection).gaps(other).isEmpty());
        }
    }

    // No table: no gaps, on a writable and on a read-only connection, and
    // the reading creates none.
    void noTableNoGaps_data() { addBackendRows(); }
    void noTableNoGaps()
    {
        OPEN_BACKEND_DATABASE(db);
        const qint64 test = storeTest(db.connection(), QStringLiteral("Never resumed"));
        const std::unique_ptr<DatabaseConnection> reader = readOnly(db);
        QVERIFY(reader);
        QVERIFY(RunRecords(reader.get()).gaps(test).isEmpty());
        QVERIFY(RunRecords(db.connection()).gaps(test).isEmpty());
        QVERIFY(!hasRunRecordTable(db.connection()));
    }

    // A table that cannot be read is an error, never "no gaps".
    void unreadableTableIsAnError_data() { addBackendRows(); }
    void unreadableTableIsAnError()
    {
        OPEN_BACKEND_DATABASE(db);
        QSqlQuery q(db.connection()->database());
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE RUN_RECORD (RUN_ID INTEGER)")));
        QVERIFY_THROWS_EXCEPTION(StoreError, RunRecords(db.connection()).gaps(1));
        DatabaseConnection closed(db.config());
        QVERIFY_THROWS_EXCEPTION(StoreError, RunRecords(&closed).gaps(1));
    }
};

QTEST_GUILESS_MAIN(TestRunGaps)
#include "tst_rungaps.moc"
