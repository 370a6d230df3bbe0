/*
 * Keeps the UNIT_LIVE_STATE table, one row per station and unit, that a monitor reads to see what
 * each unit is doing now. LiveStateTable::ensureTable creates it in the connection's dialect,
 * upsert writes one unit's row over its old one in a single statement, and readAll returns every
 * row without ever creating the table. Small helpers convert values both ways: missing or
 * non-finite numbers and empty names are stored as NULL, and NULL reads back as an empty optional
 * or empty text. Times are stored as ISO text with their UTC offset.
 */
#include "livestate.h"
#include "databaseconnection.h"
#include "sqlstatements.h"
#include "storeerror.h"
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>

namespace store {

namespace {

// %1 key type, %2 text, %3 double, %4 timestamp. Times are text with their
// offset (and milliseconds since 1970 for the heartbeat), so that a reader
// in another time zone sees the same instant.
const char *const kTables[] = {
    "CREATE TABLE IF NOT EXISTS UNIT_LIVE_STATE ("
    " STATION_ID VARCHAR(80) NOT NULL,"
    " STATION_NAME VARCHAR(255),"
    " UNIT_NO INTEGER NOT NULL,"
    " TEST_ID INTEGER,"
    " TEST_NAME VARCHAR(255),"
    " SEQUENCE_NAME VARCHAR(255),"
    " STATE VARCHAR(80),"
    " STEP_NO INTEGER,"
    " RAMP_STEP_NO INTEGER,"
    " TEST_SECONDS INTEGER,"
    " SAMPLE_TIME %3,"
    " SAMPLE_TEMP %3,"
    " SHEAR_RATE %3,"
    " SHEAR_STRESS %3,"
    " VISCOSITY %3,"
    " PH %3,"
    " PLANNED_END VARCHAR(40),"
    " FAULT_TEXT VARCHAR(1000),"
    " HEARTBEAT VARCHAR(40),"
    " HEARTBEAT_MS BIGINT,"
    " PRIMARY KEY (STATION_ID, UNIT_NO))",
};

// Longest texts the columns hold (PostgreSQL refuses longer ones).
constexpr int kNameLength = 255;
constexpr int kStateLength = 80;
constexpr int kFaultLength = 1000;

// A missing value, NaN and infinity all become a NULL typed as double; readAll turns that NULL
// back into an empty optional.
QVariant nullable(const std::optional<double> &v)
{
    // A value that is not a number has no place in a row a monitor reads.
    return v && std::isfinite(*v) ? QVariant(*v) : QVariant(QMetaType(QMetaType::Double));
}

// Empty text is stored as NULL, and readAll's toString gives it back as empty text, so the value
// round-trips.
QVariant nullableText(const QString &text)
{
    return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

// Keeps NULL apart from 0: a stored 0 reads back as 0, not as none.
std::optional<double> optionalDouble(const QVariant &v)
{
    if (v.isNull())
        return std::nullopt;
    return v.toDouble();
}

const char kColumns[] = "STATION_ID, STATION_NAME, UNIT_NO, TEST_ID, TEST_NAME, SEQUENCE_NAME, STATE, STEP_NO, "
                        "RAMP_STEP_NO, TEST_SECONDS, SAMPLE_TIME, SAMPLE_TEMP, SHEAR_RATE, SHEAR_STRESS, VISCOSITY, "
                        "PH, PLANNED_END, FAULT_TEXT, HEARTBEAT, HEARTBEAT_MS";

// Only checks that the table exists, so readAll never runs CREATE TABLE.
bool hasTable(DatabaseConnection *connection)
{
    return sql::hasTable(connection, QStringLiteral("UNIT_LIVE_STATE"));
}

// A null connection throws NotOpen before any other check; otherwise the connection's own
// requireOpen decides.
void requireConnection(DatabaseConnection *connection)
{
    if (!connection)
        throw StoreError(StoreError::Code::NotOpen, -1, QStringLiteral("No database connection."));
    connection->requireOpen();
}

} // namespace

// Example: a stress of 5 at a rate of 100 gives 100 × 5 / 100 = 5 cP. A rate of 0 would divide by
// zero and a non-finite input would give a non-finite result, so both give none.
std::optional<double> LiveStateRow::viscosityOf(double shearStress, double shearRate)
{
    if (shearRate == 0 || !std::isfinite(shearRate) || !std::isfinite(shearStress))
        return std::nullopt;
    return 100.0 * shearStress / shearRate;
}

// An invalid time gives empty text, which upsert stores as NULL for the planned end.
QString LiveStateRow::isoText(const QDateTime &time)
{
    if (!time.isValid())
        return {};
    // Local times carry no offset in Qt's ISO text: give them theirs.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

// Reverses isoText: empty text gives an invalid time, and text with an offset parses to that same
// instant.
QDateTime LiveStateRow::fromIsoText(const QString &text)
{
    return text.isEmpty() ? QDateTime() : QDateTime::fromString(text, Qt::ISODate);
}

// The statements are put into the connection's dialect before createTables runs them.
void LiveStateTable::ensureTable(DatabaseConnection *connection)
{
    requireConnection(connection);
    connection->createTables(connection->isPostgres() ? sql::forPostgres(kTables) : sql::forSqlite(kTables), 720724);
}

// One statement inserts or overwrites: when the key (STATION_ID, UNIT_NO) already exists, every
// other column takes the new value from excluded, so no row is left half old and half new. An
// empty station id is refused before the transaction because it is part of the key.
void LiveStateTable::upsert(DatabaseConnection *connection, const LiveStateRow &row)
{
    requireConnection(connection);
    if (row.stationId.isEmpty())
        throw StoreError(StoreError::Code::Statement, -1, QStringLiteral("A unit's live state needs its station."));
    connection->runInTransaction([&] {
        QSqlQuery q = sql::prepare(
            connection,
            QStringLiteral(
                "INSERT INTO UNIT_LIVE_STATE (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                "ON CONFLICT (STATION_ID, UNIT_NO) DO UPDATE SET STATION_NAME = excluded.STATION_NAME, "
                "TEST_ID = excluded.TEST_ID, TEST_NAME = excluded.TEST_NAME, SEQUENCE_NAME = excluded.SEQUENCE_NAME, "
                "STATE = excluded.STATE, STEP_NO = excluded.STEP_NO, RAMP_STEP_NO = excluded.RAMP_STEP_NO, "
                "TEST_SECONDS = excluded.TEST_SECONDS, SAMPLE_TIME = excluded.SAMPLE_TIME, "
                "SAMPLE_TEMP = excluded.SAMPLE_TEMP, SHEAR_RATE = excluded.SHEAR_RATE, "
                "SHEAR_STRESS = excluded.SHEAR_STRESS, VISCOSITY = excluded.VISCOSITY, PH = excluded.PH, "
                "PLANNED_END = excluded.PLANNED_END, FAULT_TEXT = excluded.FAULT_TEXT, "
                "HEARTBEAT = excluded.HEARTBEAT, HEARTBEAT_MS = excluded.HEARTBEAT_MS")
                .arg(QLatin1String(kColumns)));
        // Values bind by position, so their order must match kColumns exactly: twenty values for
        // twenty placeholders.
        int i = 0;
        // Cut to 80 characters, the width of STATION_ID.
        q.bindValue(i++, row.stationId.left(80));
        q.bindValue(i++, row.stationName.left(kNameLength));
        q.bindValue(i++, row.unit);
        // No test gives a NULL TEST_ID, and readAll leaves testId empty for it.
        q.bindValue(i++, row.testId ? QVariant(*row.testId) : QVariant(QMetaType(QMetaType::LongLong)));
        q.bindValue(i++, nullableText(row.testName.left(kNameLength)));
        q.bindValue(i++, nullableText(row.sequenceName.left(kNameLength)));
        // The state is bound as given, so unlike the names, an empty state is not turned into
        // NULL.
        q.bindValue(i++, row.state.left(kStateLength));
        q.bindValue(i++, row.stepNo);
        q.bindValue(i++, row.rampStepNo);
        q.bindValue(i++, row.testSeconds);
        q.bindValue(i++, nullable(row.sampleTime));
        q.bindValue(i++, nullable(row.sampleTemp));
        q.bindValue(i++, nullable(row.shearRate));
        q.bindValue(i++, nullable(row.shearStress));
        q.bindValue(i++, nullable(row.viscosity));
        q.bindValue(i++, nullable(row.pH));
        q.bindValue(i++, nullableText(LiveStateRow::isoText(row.plannedEnd)));
        // Empty, never NULL: "no fault" reads the same everywhere.
        q.bindValue(i++,
                    QVariant(row.faultText.left(kFaultLength).isNull() ? QStringLiteral("")
                                                                       : row.faultText.left(kFaultLength)));
        // The heartbeat is stored twice: as offset text, and as milliseconds since 1970, which
        // compare without any time zone.
        q.bindValue(i++, LiveStateRow::isoText(row.heartbeat));
        q.bindValue(i++, row.heartbeatMs);
        sql::exec(q);
    });
}

// Rows come back ordered by station and then unit, so repeated reads list the units in a stable
// order.
std::vector<LiveStateRow> LiveStateTable::readAll(DatabaseConnection *connection)
{
    requireConnection(connection);
    // The monitor reads on read-only connections: never create the table here.
    if (!hasTable(connection))
        return {};
    QSqlQuery q = sql::prepare(
        connection,
        QStringLiteral("SELECT %1 FROM UNIT_LIVE_STATE ORDER BY STATION_ID, UNIT_NO").arg(QLatin1String(kColumns)));
    q.setForwardOnly(true);
    sql::exec(q);
    std::vector<LiveStateRow> rows;
    while (q.next()) {
        LiveStateRow r;
        // Column indexes follow the order of kColumns.
        r.stationId = q.value(0).toString();
        r.stationName = q.value(1).toString();
        r.unit = q.value(2).toInt();
        // A NULL TEST_ID leaves testId empty; 0 does not stand for idle.
        if (!q.value(3).isNull())
            r.testId = q.value(3).toLongLong();
        r.testName = q.value(4).toString();
        r.sequenceName = q.value(5).toString();
        r.state = q.value(6).toString();
        r.stepNo = q.value(7).toInt();
        r.rampStepNo = q.value(8).toInt();
        r.testSeconds = q.value(9).toLongLong();
        r.sampleTime = optionalDouble(q.value(10));
        r.sampleTemp = optionalDouble(q.value(11));
        r.shearRate = optionalDouble(q.value(12));
        r.shearStress = optionalDouble(q.value(13));
        r.viscosity = optionalDouble(q.value(14));
        r.pH = optionalDouble(q.value(15));
        r.plannedEnd = LiveStateRow::fromIsoText(q.value(16).toString());
        r.faultText = q.value(17).toString();
        r.heartbeat = LiveStateRow::fromIsoText(q.value(18).toString());
        r.heartbeatMs = q.value(19).toLongLong();
        rows.push_back(std::move(r));
    }
    // A read that breaks off is an error, not a shorter list.
    if (q.lastError().isValid())
        throw StoreError::fromDriver(q.lastError());
    return rows;
}

} // namespace store
