// The live state of a station's units, on SQLite and (when the throwaway
// server is up) PostgreSQL: one row per station and unit, written over in
// place, values that are not there read back as not there, times with their
// offset from UTC.
#include "store/databaseconnection.h"
#include "store/livestate.h"
#include "store/storeerror.h"
#include "support/testdatabase.h"
#include <QSqlQuery>
#include <QTimeZone>
#include <QtTest>

using namespace store;

namespace {

// A fixed heartbeat 3600 seconds east of UTC, so round trips can check that the offset is kept
// rather than converted away.
const QDateTime kBeat(QDate(2026, 3, 14), QTime(9, 30, 5), QTimeZone(3600));

// Every optional field is filled, so one round trip covers each column.
LiveStateRow runningRow(const QString &station, int unit)
{
    LiveStateRow r;
    r.stationId = station;
    r.stationName = QStringLiteral("lab-pc-1");
    r.unit = unit;
    r.testId = 42;
    r.testName = QStringLiteral("Guar 40 ppt");
    r.sequenceName = QStringLiteral("Frac 250F");
    r.state = QStringLiteral("Running");
    r.stepNo = 3;
    r.rampStepNo = 0;
    r.testSeconds = 3725;
    r.sampleTime = 3720;
    r.sampleTemp = 249.5;
    r.shearRate = 100.25;
    r.shearStress = 80.5;
    // Taken from viscosityOf rather than typed in, so the expected value matches whatever the
    // function computes.
    r.viscosity = LiveStateRow::viscosityOf(80.5, 100.25);
    r.pH = 7.125;
    r.plannedEnd = kBeat.addSecs(3600);
    r.faultText = QStringLiteral("Unit 1: the port is gone");
    r.heartbeat = kBeat;
    r.heartbeatMs = kBeat.toMSecsSinceEpoch();
    return r;
}

// Test and measurement fields keep their defaults, so a round trip checks that they read back as
// absent.
LiveStateRow idleRow(const QString &station, int unit)
{
    LiveStateRow r;
    r.stationId = station;
    r.stationName = QStringLiteral("lab-pc-1");
    r.unit = unit;
    r.state = QStringLiteral("InActive");
    r.heartbeat = kBeat;
    r.heartbeatMs = kBeat.toMSecsSinceEpoch();
    return r;
}

// A failing QCOMPARE returns only from this helper; the failure is still recorded against the
// running test.
void compareRows(const LiveStateRow &got, const LiveStateRow &want)
{
    QCOMPARE(got.stationId, want.stationId);
    QCOMPARE(got.stationName, want.stationName);
    QCOMPARE(got.unit, want.unit);
    QCOMPARE(got.testId, want.testId);
    QCOMPARE(got.testName, want.testName);
    QCOMPARE(got.sequenceName, want.sequenceName);
    QCOMPARE(got.state, want.state);
    QCOMPARE(got.stepNo, want.stepNo);
    QCOMPARE(got.rampStepNo, want.rampStepNo);
    QCOMPARE(got.testSeconds, want.testSeconds);
    QCOMPARE(got.sampleTime, want.sampleTime);
    QCOMPARE(got.sampleTemp, want.sampleTemp);
    QCOMPARE(got.shearRate, want.shearRate);
    QCOMPARE(got.shearStress, want.shearStress);
    QCOMPARE(got.viscosity, want.viscosity);
    QCOMPARE(got.pH, want.pH);
    QCOMPARE(got.plannedEnd, want.plannedEnd);
    QCOMPARE(got.faultText, want.faultText);
    QCOMPARE(got.heartbeat, want.heartbeat);
    QCOMPARE(got.heartbeatMs, want.heartbeatMs);
}

} // namespace

class TestLiveState : public QObject
{
    Q_OBJECT
private slots:
    // Each available backend gets one running row and one idle row.
    void storedAndReadBack_data()
    {
        QTest::addColumn<TestDatabase::Backend>("backend");
        QTest::addColumn<bool>("running");
        for (TestDatabase::Backend b : TestDatabase::backends()) {
            QTest::newRow(qPrintable(TestDatabase::name(b) + QStringLiteral(" running"))) << b << true;
            QTest::newRow(qPrintable(TestDatabase::name(b) + QStringLiteral(" idle"))) << b << false;
        }
    }
    void storedAndReadBack()
    {
        OPEN_BACKEND_DATABASE(db);
        QFETCH(bool, running);
        LiveStateTable::ensureTable(db.connection());
        const LiveStateRow row = running ? runningRow(QStringLiteral("st-a"), 1) : idleRow(QStringLiteral("st-a"), 1);
        LiveStateTable::upsert(db.connection(), row);
        // Read by another program, as the monitor does.
        const std::unique_ptr<DatabaseConnection> reader = db.openAnother();
        // Reading through a second connection proves the upsert reached the database and does not
        // live only in the writer's session.
        const std::vector<LiveStateRow> rows = LiveStateTable::readAll(reader.get());
        // A single upsert gives exactly one row.
        QCOMPARE(rows.size(), std::size_t(1));
        compareRows(rows.front(), row);
    }

    void oneRowPerStationAndUnit_data() { addBackendRows(); }
    void oneRowPerStationAndUnit()
    {
        OPEN_BACKEND_DATABASE(db);
        DatabaseConnection *c = db.connection();
        LiveStateTable::ensureTable(c);
        // Written out of order, while readAll is expected to return them sorted by station, then
        // unit: st-a/1, st-a/2, st-b/2.
        LiveStateTable::upsert(c, runningRow(QStringLiteral("st-b"), 2));
        LiveStateTable::upsert(c, runningRow(QStringLiteral("st-a"), 2));
        LiveStateTable::upsert(c, runningRow(QStringLiteral("st-a"), 1));
        // The test on st-a's unit 2 ends: its row is written over, values gone.
        LiveStateRow ended = idleRow(QStringLiteral("st-a"), 2);
        ended.heartbeat = kBeat.addSecs(5);
        ended.heartbeatMs = ended.heartbeat.toMSecsSinceEpoch();
        // Same station and unit as an earlier row, so it replaces that row in place. The running
        // row's optional values must come back cleared.
        LiveStateTable::upsert(c, ended);

        const std::vector<LiveStateRow> rows = LiveStateTable::readAll(c);
        // Three rows, not four, because st-a unit 2 was written over.
        QCOMPARE(rows.size(), std::size_t(3));
        QCOMPARE(rows[0].stationId, QStringLiteral("st-a"));
        QCOMPARE(rows[0].unit, 1);
        compareRows(rows[1], ended);
        QCOMPARE(rows[2].stationId, QStringLiteral("st-b"));
        // Writing over st-a's unit 2 must leave st-b's row untouched.
        QVERIFY(rows[2].testId.has_value());
    }

    void noTableReadsAsNoRows_data() { addBackendRows(); }
    void noTableReadsAsNoRows()
    {
        OPEN_BACKEND_DATABASE(db);
        // Before ensureTable, readAll reports no rows rather than throwing.
        QVERIFY(LiveStateTable::readAll(db.connection()).empty());
        // A write before the table is there is refused, never taken as done.
        QVERIFY_THROWS_EXCEPTION(StoreError, LiveStateTable::upsert(db.connection(), idleRow(QStringLiteral("s"), 1)));
        LiveStateTable::ensureTable(db.connection());
        // A second ensureTable must be harmless and keep the table empty.
        LiveStateTable::ensureTable(db.connection());
        QVERIFY(LiveStateTable::readAll(db.connection()).empty());
    }

    void rowWithoutStationRefused()
    {
        TestDatabase db;
        LiveStateTable::ensureTable(db.connection());
        // An empty station id is refused with StoreError, and nothing gets stored.
        QVERIFY_THROWS_EXCEPTION(StoreError, LiveStateTable::upsert(db.connection(), idleRow(QString(), 1)));
        QVERIFY(LiveStateTable::readAll(db.connection()).empty());
    }

    void damagedTableReadFails()
    {
        TestDatabase db;
        QSqlQuery q(db.connection()->database());
        // A table of that name that is not the live state: an error, not "no units".
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE UNIT_LIVE_STATE (X INTEGER)")));
        // A table with the wrong columns makes readAll throw instead of reporting no units.
        QVERIFY_THROWS_EXCEPTION(StoreError, LiveStateTable::readAll(db.connection()));
    }

    void viscosity_data()
    {
        QTest::addColumn<double>("stress");
        QTest::addColumn<double>("rate");
        QTest::addColumn<bool>("defined");
        QTest::addColumn<double>("cP");
        // A stress of 80.5 at a rate of 100 gives 80.5, that is, stress × 100 / rate for these
        // rows; no stress gives 0.
        QTest::newRow("ordinary") << 80.5 << 100.0 << true << 80.5;
        QTest::newRow("rotor at rest") << 12.0 << 0.0 << false << 0.0;
        QTest::newRow("no stress") << 0.0 << 170.0 << true << 0.0;
        QTest::newRow("not a number") << qQNaN() << 170.0 << false << 0.0;
    }
    void viscosity()
    {
        QFETCH(double, stress);
        QFETCH(double, rate);
        QFETCH(bool, defined);
        QFETCH(double, cP);
        const std::optional<double> v = LiveStateRow::viscosityOf(stress, rate);
        // A zero rate and a NaN stress give no value instead of infinity or NaN.
        QCOMPARE(v.has_value(), defined);
        if (defined)
            QCOMPARE(*v, cP);
    }

    void timesCarryTheirOffset_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        // The same instant converted to UTC is written with "Z", and an invalid time is written as
        // an empty string.
        QTest::newRow("offset") << kBeat << QStringLiteral("2026-03-14T09:30:05+01:00");
        QTest::newRow("utc") << kBeat.toUTC() << QStringLiteral("2026-03-14T08:30:05Z");
        QTest::newRow("none") << QDateTime() << QString();
    }
    void timesCarryTheirOffset()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        QCOMPARE(LiveStateRow::isoText(time), text);
        // Parsing the text must give back the same QDateTime, offset included.
        QCOMPARE(LiveStateRow::fromIsoText(text), time);
        // Local time, whatever the machine's zone: the offset is written out.
        const QString local = LiveStateRow::isoText(kBeat.toLocalTime());
        // Whatever zone the machine is in, the local-time text must end in Z or in an explicit
        // ±hh:mm offset.
        QVERIFY2(QRegularExpression(QStringLiteral("(Z|[+-]\\d\\d:\\d\\d)$")).match(local).hasMatch(),
                 qPrintable(local));
    }
};

QTEST_GUILESS_MAIN(TestLiveState)
#include "tst_livestate.moc"
