// Calibration records, on SQLite and (when the throwaway server is up)
// PostgreSQL: stored and read back, latest and latest passing check of a
// unit, tables created beside the test tables.
#include "store/calibrationrecords.h"
#include "store/databaseconnection.h"
#include "store/storeerror.h"
#include "support/testdatabase.h"
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace store;

namespace {

// Each test opens its database through OPEN_BACKEND_DATABASE from the test support. Each _data
// function fills its rows with addBackendRows, and the test body runs once per row.
#define OPEN_DB(db) OPEN_BACKEND_DATABASE(db)

// Builds a check with three readings. Reading i has shear rate 1021.4 / (i + 1), giving 1021.4,
// 510.7 and about 340.47, and its temperature, measured viscosity and deviation are raised by i.
// Reading 0 always passes; the other two pass only when the whole check does.
CalibrationCheckRow makeCheck(int unit, const QDateTime &date, bool passed, const QString &lot = QStringLiteral("L1"))
{
    CalibrationCheckRow check;
    check.unit = unit;
    check.date = date;
    check.standard = QStringLiteral("N100");
    check.lot = lot;
    check.operatorName = QStringLiteral("QA lab");
    check.tolerancePercent = 2.5;
    check.bob = QStringLiteral("R1B1");
    check.passed = passed;
    for (int i = 0; i < 3; ++i) {
        CalibrationReadingRow r;
        r.shearRate = 1021.4 / (i + 1);
        r.meanTemperature = 77.25 + i;
        r.measuredViscosity = 100.125 + i;
        r.certifiedViscosity = 99.875;
        r.deviationPercent = 0.25 + i;
        r.passed = passed || i == 0;
        check.readings << r;
    }
    return check;
}

// Returns -1 when the query fails, for example once the table has been dropped, so a missing table
// is not mistaken for an empty one.
int countRows(DatabaseConnection *c, const QString &table)
{
    QSqlQuery q(c->database());
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// Whole seconds, so the date can be compared exactly after a round trip through the database.
const QDateTime kDay(QDate(2026, 3, 14), QTime(9, 30, 5));

} // namespace

class TestCalibrationRecords : public QObject
{
    Q_OBJECT
private slots:
    void storedAndReadBack_data() { addBackendRows(); }
    void storedAndReadBack();
    void latestAndLatestPassing_data() { addBackendRows(); }
    void latestAndLatestPassing();
    void refusedCheckLeavesNothing_data() { addBackendRows(); }
    void refusedCheckLeavesNothing();
    void tablesBesideTheTestTables_data() { addBackendRows(); }
    void tablesBesideTheTestTables();
};

void TestCalibrationRecords::storedAndReadBack()
{
    OPEN_DB(db);
    CalibrationRecords records(db.connection());
    CalibrationCheckRow check = makeCheck(4, kDay, false);
    // save writes checkId into the row passed in and gives each reading its own readingId plus the
    // check's id.
    records.save(check);
    QVERIFY(check.checkId > 0);
    for (const CalibrationReadingRow &r : std::as_const(check.readings)) {
        QCOMPARE(r.checkId, check.checkId);
        QVERIFY(r.readingId > 0);
    }

    // Read through a connection of its own: the check was committed.
    const std::unique_ptr<DatabaseConnection> other = db.openAnother();
    CalibrationRecords reader(other.get());
    const std::optional<CalibrationCheckRow> back = reader.lastCheck(4);
    QVERIFY(back);
    QCOMPARE(back->checkId, check.checkId);
    QCOMPARE(back->unit, 4);
    QCOMPARE(back->date, kDay);
    QCOMPARE(back->standard, check.standard);
    QCOMPARE(back->lot, check.lot);
    QCOMPARE(back->operatorName, check.operatorName);
    QCOMPARE(back->tolerancePercent, 2.5);
    QCOMPARE(back->bob, QStringLiteral("R1B1"));
    QCOMPARE(back->passed, false);
    QCOMPARE(back->readings.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const CalibrationReadingRow &a = check.readings.at(i);
        const CalibrationReadingRow &b = back->readings.at(i);
        QCOMPARE(b.readingId, a.readingId);
        QCOMPARE(b.shearRate, a.shearRate);
        QCOMPARE(b.meanTemperature, a.meanTemperature);
        QCOMPARE(b.measuredViscosity, a.measuredViscosity);
        QCOMPARE(b.certifiedViscosity, a.certifiedViscosity);
        QCOMPARE(b.deviationPercent, a.deviationPercent);
        QCOMPARE(b.passed, a.passed);
    }
    // A unit with no checks gives an empty optional rather than another unit's check.
    QVERIFY(!reader.lastCheck(5));
}

void TestCalibrationRecords::latestAndLatestPassing()
{
    OPEN_DB(db);
    CalibrationRecords records(db.connection());
    QList<CalibrationCheckRow> stored = {
        makeCheck(1, kDay.addDays(-40), true, QStringLiteral("old pass")),
        makeCheck(1, kDay.addDays(-10), true, QStringLiteral("recent pass")),
        makeCheck(1, kDay, false, QStringLiteral("latest fail")),
        makeCheck(2, kDay.addDays(1), true, QStringLiteral("other unit")),
    };
    // Stored out of date order: the date decides, not the order of storing.
    for (int i : {2, 0, 3, 1})
        records.save(stored[i]);

    // lastCheck(1) goes by date, so the failing check dated kDay wins even though it was stored
    // first. Unit 2's check, a day later, does not count.
    const auto last = records.lastCheck(1);
    QVERIFY(last);
    QCOMPARE(last->lot, QStringLiteral("latest fail"));
    QVERIFY(!last->passed);
    // The latest passing check is the one 10 days back, not the one 40 days back, and it comes
    // with its readings.
    const auto passing = records.lastPassingCheck(1);
    QVERIFY(passing);
    QCOMPARE(passing->lot, QStringLiteral("recent pass"));
    QCOMPARE(passing->readings.size(), 3);
    // checks lists a unit's checks newest first: latest fail, recent pass, old pass.
    const QList<CalibrationCheckRow> all = records.checks(1);
    QCOMPARE(all.size(), 3);
    QCOMPARE(all.at(0).lot, QStringLiteral("latest fail"));
    QCOMPARE(all.at(2).lot, QStringLiteral("old pass"));
    // Unit 3 has no checks at all, so it has no passing one either.
    QVERIFY(!records.lastPassingCheck(3));
}

void TestCalibrationRecords::refusedCheckLeavesNothing()
{
    OPEN_DB(db);
    CalibrationRecords records(db.connection());
    // A 41-character lot makes save throw StoreError. Afterwards the row keeps checkId 0, neither
    // table holds a row, and no transaction is left open.
    CalibrationCheckRow check = makeCheck(1, kDay, true, QString(41, QLatin1Char('x')));
    QVERIFY_THROWS_EXCEPTION(StoreError, records.save(check));
    QCOMPARE(check.checkId, 0);
    QCOMPARE(countRows(db.connection(), QStringLiteral("CALIBRATION_CHECK")), 0);
    QCOMPARE(countRows(db.connection(), QStringLiteral("CALIBRATION_READING")), 0);
    QVERIFY(!db.connection()->isInTransaction());
    // The connection goes on: the next check is stored.
    CalibrationCheckRow good = makeCheck(1, kDay, true);
    // The same connection and records object then store the next check normally, with its three
    // readings.
    records.save(good);
    QCOMPARE(countRows(db.connection(), QStringLiteral("CALIBRATION_READING")), 3);

    // Readings that cannot be written take their check back with them.
    QSqlQuery drop(db.connection()->database());
    // With the readings table dropped, the check row can be inserted but its readings cannot.
    QVERIFY(drop.exec(QStringLiteral("DROP TABLE CALIBRATION_READING")));
    CalibrationCheckRow orphan = makeCheck(1, kDay.addDays(1), true, QStringLiteral("orphan"));
    QVERIFY_THROWS_EXCEPTION(StoreError, records.save(orphan));
    QCOMPARE(orphan.checkId, 0);
    // The failed check is rolled back together with its readings, so only the earlier good check
    // remains.
    QCOMPARE(countRows(db.connection(), QStringLiteral("CALIBRATION_CHECK")), 1);
    QVERIFY(!db.connection()->isInTransaction());
}

void TestCalibrationRecords::tablesBesideTheTestTables()
{
    OPEN_DB(db);
    auto columns = [&db](const QString &table) {
        // PostgreSQL folds unquoted identifiers to lower case, so the name is looked up in lower
        // case there. A table that does not exist gives an empty record and a count of 0.
        return db.connection()->database().record(db.connection()->isPostgres() ? table.toLower() : table).count();
    };
    const int testInfoColumns = columns(QStringLiteral("TEST_INFO"));
    // TEST_INFO must already exist before CalibrationRecords is used.
    QVERIFY(testInfoColumns > 0);
    CalibrationRecords records(db.connection());
    QVERIFY(!records.lastCheck(1)); // a read creates the missing tables
    QVERIFY(countRows(db.connection(), QStringLiteral("CALIBRATION_CHECK")) == 0);
    QCOMPARE(columns(QStringLiteral("CALIBRATION_CHECK")), 9);
    QCOMPARE(columns(QStringLiteral("CALIBRATION_READING")), 8);
    // Creating the calibration tables leaves TEST_INFO's columns as they were.
    QCOMPARE(columns(QStringLiteral("TEST_INFO")), testInfoColumns);
    // Creating them again (another station, a reopened connection) is harmless.
    CalibrationRecords again(db.connection());
    CalibrationCheckRow check = makeCheck(1, kDay, true);
    again.save(check);
    // After a reconnect, the stored check is still read back.
    QVERIFY(db.connection()->reconnect());
    QVERIFY(again.lastCheck(1));
}

QTEST_GUILESS_MAIN(TestCalibrationRecords)
#include "tst_calibrationrecords.moc"
