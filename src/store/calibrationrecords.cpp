/*
 * Stores calibration checks of units and their readings at each shear rate in two tables, built
 * for SQLite or PostgreSQL from one list of statements. Every public call first runs ensureTables,
 * which creates the tables once for each generation of the connection. save writes a check and all
 * its readings in one transaction, hands the change to the connection's recorder inside it, and
 * only then copies the new ids into the row. The readers return checks newest first and load
 * readings by check id in a separate query.
 */
#include "calibrationrecords.h"
#include "changerecorder.h"
#include <QJsonDocument>
#include <QJsonObject>
#include "databaseconnection.h"
#include "sqlstatements.h"
#include "storeerror.h"
#include "tablegateway.h"
#include <QSqlError>
#include <QSqlQuery>

namespace store {

namespace {

// %1 key type, %2 text, %3 double, %4 timestamp
const char *const kTables[] = {
    "CREATE TABLE IF NOT EXISTS CALIBRATION_CHECK ("
    " CHECK_ID %1,"
    " UNIT_NO INTEGER,"
    " CHECK_DATE %4,"
    " STANDARD_NAME %2,"
    " STANDARD_LOT %2,"
    " OPERATOR_NAME %2,"
    " TOLERANCE_PCT %3,"
    " BOB_NO %2,"
    " PASSED INTEGER)",

    "CREATE TABLE IF NOT EXISTS CALIBRATION_READING ("
    " READING_ID %1,"
    " CHECK_ID INTEGER REFERENCES CALIBRATION_CHECK (CHECK_ID) ON DELETE CASCADE,"
    " SHEAR_RATE %3,"
    " MEAN_TEMP %3,"
    " MEASURED_VISC %3,"
    " CERTIFIED_VISC %3,"
    " DEVIATION_PCT %3,"
    " PASSED INTEGER)",

    "CREATE INDEX IF NOT EXISTS CALIBRATION_CHECK_BY_UNIT ON CALIBRATION_CHECK (UNIT_NO, CHECK_DATE)",
    "CREATE INDEX IF NOT EXISTS CALIBRATION_READING_BY_CHECK ON CALIBRATION_READING (CHECK_ID)",
};

// The longest text any text column takes; checkedText enforces it before a value is bound.
constexpr int kTextSize = 40;

// Too long throws a Statement StoreError naming the column and showing the first 20 characters; a
// 45-character lot gives "STANDARD_LOT holds at most 40 characters; ... has 45." A null string is
// bound as an empty one rather than as NULL.
QString checkedText(const QString &value, const char *column)
{
    if (value.size() > kTextSize)
        throw StoreError(StoreError::Code::Statement, -1,
                         QStringLiteral("%1 holds at most %2 characters; \"%3...\" has %4.")
                             .arg(QLatin1String(column))
                             .arg(kTextSize)
                             .arg(value.left(20))
                             .arg(value.size()));
    return value.isNull() ? QStringLiteral("") : value;
}

const char kCheckColumns[] = "SELECT CHECK_ID, UNIT_NO, CHECK_DATE, STANDARD_NAME, STANDARD_LOT, OPERATOR_NAME, "
                             "TOLERANCE_PCT, BOB_NO, PASSED FROM CALIBRATION_CHECK";

} // namespace

// Both dialects come from the same kTables, so the two schemas cannot drift apart.
QStringList CalibrationRecords::sqliteStatements()
{
    return sql::forSqlite(kTables);
}

QStringList CalibrationRecords::postgresStatements()
{
    return sql::forPostgres(kTables);
}

CalibrationRecords::CalibrationRecords(DatabaseConnection *connection) : m_connection(connection) {}

void CalibrationRecords::ensureTables()
{
    // A closed connection fails in requireOpen before the generation test, so it is never mistaken
    // for tables already made.
    if (!m_connection)
        throw StoreError(StoreError::Code::NotOpen, -1, QStringLiteral("No database connection."));
    m_connection->requireOpen();
    // m_tablesGeneration starts at -1, so the first call always creates the tables. A later
    // generation of the connection creates them again; IF NOT EXISTS makes that repeat harmless.
    if (m_tablesGeneration == m_connection->generation())
        return;
    m_connection->createTables(m_connection->isPostgres() ? postgresStatements() : sqliteStatements(), 720721);
    // Recorded only after createTables returns, so a failed creation is tried again on the next
    // call.
    m_tablesGeneration = m_connection->generation();
}

void CalibrationRecords::save(CalibrationCheckRow &row)
{
    ensureTables();
    // Declared outside the lambda so the ids leave the transaction; they reach row only after
    // runInTransaction returns.
    qint64 checkId = 0;
    QList<qint64> readingIds;
    m_connection->runInTransaction([&] {
        // RETURNING gives the generated CHECK_ID back as a result row, read with next() below.
        QSqlQuery check = sql::prepare(
            m_connection,
            QStringLiteral(
                "INSERT INTO CALIBRATION_CHECK (UNIT_NO, CHECK_DATE, STANDARD_NAME, STANDARD_LOT, OPERATOR_NAME, "
                "TOLERANCE_PCT, BOB_NO, PASSED) VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING CHECK_ID"));
        check.bindValue(0, row.unit);
        // The date is bound as text in a fixed format to the second, and any milliseconds are
        // dropped.
        check.bindValue(1, row.date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        check.bindValue(2, checkedText(row.standard, "STANDARD_NAME"));
        check.bindValue(3, checkedText(row.lot, "STANDARD_LOT"));
        check.bindValue(4, checkedText(row.operatorName, "OPERATOR_NAME"));
        check.bindValue(5, row.tolerancePercent);
        check.bindValue(6, checkedText(row.bob, "BOB_NO"));
        check.bindValue(7, row.passed ? 1 : 0);
        sql::exec(check);
        if (!check.next())
            throw StoreError(StoreError::Code::Statement, -1, QStringLiteral("The new calibration check has no id."));
        checkId = check.value(0).toLongLong();
        // Releases the result so the connection is free for the reading inserts.
        check.finish();

        // Prepared once and rebound for each reading, all under the same checkId.
        QSqlQuery reading = sql::prepare(
            m_connection,
            QStringLiteral(
                "INSERT INTO CALIBRATION_READING (CHECK_ID, SHEAR_RATE, MEAN_TEMP, MEASURED_VISC, CERTIFIED_VISC, "
                "DEVIATION_PCT, PASSED) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING READING_ID"));
        for (const CalibrationReadingRow &r : std::as_const(row.readings)) {
            reading.bindValue(0, checkId);
            reading.bindValue(1, r.shearRate);
            reading.bindValue(2, r.meanTemperature);
            reading.bindValue(3, r.measuredViscosity);
            reading.bindValue(4, r.certifiedViscosity);
            reading.bindValue(5, r.deviationPercent);
            reading.bindValue(6, r.passed ? 1 : 0);
            sql::exec(reading);
            // A reading insert that returns no row gets id 0, so readingIds stays aligned with
            // row.readings by index.
            readingIds << (reading.next() ? reading.value(0).toLongLong() : 0);
            reading.finish();
        }
        // Called inside the transaction, so a recorder that throws undoes the check and its
        // readings too.
        if (ChangeRecorder *recorder = m_connection->changeRecorder()) {
            StoreChange change;
            change.action = StoreChange::Action::CalibrationRecorded;
            change.subject = QStringLiteral("unit %1").arg(row.unit);
            // The check id goes in as a string; readings are not part of the recorded values.
            const QJsonObject values{{QStringLiteral("check"), QString::number(checkId)},
                                     {QStringLiteral("standard"), row.standard},
                                     {QStringLiteral("lot"), row.lot},
                                     {QStringLiteral("operator"), row.operatorName},
                                     {QStringLiteral("bob"), row.bob},
                                     {QStringLiteral("passed"), row.passed}};
            change.newValues = QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
            recorder->changed(*m_connection, change);
        }
    });
    // Only a committed check gets its ids.
    row.checkId = checkId;
    // readingIds.value(i) gives 0 for any index past its end.
    for (int i = 0; i < row.readings.size(); ++i) {
        row.readings[i].checkId = checkId;
        row.readings[i].readingId = readingIds.value(i);
    }
}

QList<CalibrationCheckRow> CalibrationRecords::selectChecks(int unit, bool passingOnly, int limit)
{
    ensureTables();
    // The column order of kCheckColumns fixes the q.value indexes read below.
    QString sql = QString::fromLatin1(kCheckColumns) + QStringLiteral(" WHERE UNIT_NO = ?");
    if (passingOnly)
        sql += QStringLiteral(" AND PASSED = 1");
    // CHECK_ID breaks ties between equal dates, so with limit 1 the higher id of two checks made
    // in the same second wins.
    sql += QStringLiteral(" ORDER BY CHECK_DATE DESC, CHECK_ID DESC");
    // A limit of 0 or less reads all rows: checks passes 0 and latest passes 1.
    if (limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(limit);
    QSqlQuery q = sql::prepare(m_connection, sql);
    q.setForwardOnly(true);
    q.bindValue(0, unit);
    sql::exec(q);
    QList<CalibrationCheckRow> rows;
    while (q.next()) {
        CalibrationCheckRow row;
        row.checkId = q.value(0).toLongLong();
        row.unit = q.value(1).toInt();
        gateway::take(q.value(2), row.date);
        row.standard = q.value(3).toString();
        row.lot = q.value(4).toString();
        row.operatorName = q.value(5).toString();
        row.tolerancePercent = q.value(6).toDouble();
        row.bob = q.value(7).toString();
        // PASSED is stored as 0 or 1; any nonzero value reads as passed.
        row.passed = q.value(8).toInt() != 0;
        rows << row;
    }
    return rows;
}

// Returns nullopt when the unit has no check, or no passing one when passingOnly is set; otherwise
// it loads the readings with a second query.
std::optional<CalibrationCheckRow> CalibrationRecords::latest(int unit, bool passingOnly)
{
    QList<CalibrationCheckRow> rows = selectChecks(unit, passingOnly, 1);
    if (rows.isEmpty())
        return std::nullopt;
    CalibrationCheckRow row = rows.first();
    row.readings = readings(row.checkId);
    return row;
}

std::optional<CalibrationCheckRow> CalibrationRecords::lastCheck(int unit)
{
    return latest(unit, false);
}

std::optional<CalibrationCheckRow> CalibrationRecords::lastPassingCheck(int unit)
{
    return latest(unit, true);
}

QList<CalibrationCheckRow> CalibrationRecords::checks(int unit)
{
    return selectChecks(unit, false, 0);
}

QList<CalibrationReadingRow> CalibrationRecords::readings(qint64 checkId)
{
    ensureTables();
    // Ordering by READING_ID returns readings in the order save inserted them.
    QSqlQuery q = sql::prepare(
        m_connection,
        QStringLiteral(
            "SELECT READING_ID, CHECK_ID, SHEAR_RATE, MEAN_TEMP, MEASURED_VISC, CERTIFIED_VISC, DEVIATION_PCT, PASSED "
            "FROM CALIBRATION_READING WHERE CHECK_ID = ? ORDER BY READING_ID"));
    q.setForwardOnly(true);
    q.bindValue(0, checkId);
    sql::exec(q);
    QList<CalibrationReadingRow> rows;
    while (q.next()) {
        CalibrationReadingRow r;
        r.readingId = q.value(0).toLongLong();
        r.checkId = q.value(1).toLongLong();
        r.shearRate = q.value(2).toDouble();
        r.meanTemperature = q.value(3).toDouble();
        r.measuredViscosity = q.value(4).toDouble();
        r.certifiedViscosity = q.value(5).toDouble();
        r.deviationPercent = q.value(6).toDouble();
        r.passed = q.value(7).toInt() != 0;
        rows << r;
    }
    return rows;
}

} // namespace store
