/*
 * Keeps one job requirement per test in JOB_REQUIREMENT, a table created outside the core schema.
 * ensureTable creates it through DatabaseConnection::createTables once per connection generation,
 * so after a reconnect the table is checked again. save upserts a row keyed by TEST_ID. read only
 * checks whether the table exists and never creates it, so it returns nothing where the table has
 * not been made.
 */
#include "jobrequirements.h"
#include "databaseconnection.h"
#include "sqlstatements.h"
#include "storeerror.h"
#include <QSqlError>
#include <QSqlQuery>

namespace store {

namespace {

// %1 key type, %2 text, %3 double, %4 timestamp
const char *const kTables[] = {
    "CREATE TABLE IF NOT EXISTS JOB_REQUIREMENT ("
    " TEST_ID INTEGER PRIMARY KEY REFERENCES TEST_INFO (TEST_ID) ON DELETE CASCADE,"
    " SHEAR_RATE %3 NOT NULL,"
    " MIN_VISC %3 NOT NULL,"
    " REQUIRED_MIN %3 NOT NULL,"
    " BREAK_VISC %3,"
    " PERSIST_MIN %3 NOT NULL)",
};

// The advisory lock key for createTables; it is only used on PostgreSQL.
constexpr int kCreateLock = 720723;

} // namespace

JobRequirements::JobRequirements(DatabaseConnection *connection) : m_connection(connection) {}

void JobRequirements::ensureTable()
{
    if (!m_connection)
        throw StoreError(StoreError::Code::NotOpen, -1, QStringLiteral("No database connection."));
    m_connection->requireOpen();
    // The same generation means the table was already checked on this opening of the connection.
    if (m_tableGeneration == m_connection->generation())
        return;
    m_connection->createTables(m_connection->isPostgres() ? sql::forPostgres(kTables) : sql::forSqlite(kTables),
                               kCreateLock);
    m_tableGeneration = m_connection->generation();
}

bool JobRequirements::hasTable()
{
    if (!m_connection)
        throw StoreError(StoreError::Code::NotOpen, -1, QStringLiteral("No database connection."));
    m_connection->requireOpen();
    return sql::hasTable(m_connection, QStringLiteral("JOB_REQUIREMENT"));
}

void JobRequirements::save(const JobRequirementRow &row)
{
    ensureTable();
    // The upsert makes a second save for the same test replace every column.
    QSqlQuery q = sql::prepare(
        m_connection,
        QStringLiteral(
            "INSERT INTO JOB_REQUIREMENT (TEST_ID, SHEAR_RATE, MIN_VISC, REQUIRED_MIN, BREAK_VISC, PERSIST_MIN) "
            "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (TEST_ID) DO UPDATE SET SHEAR_RATE = excluded.SHEAR_RATE, "
            "MIN_VISC = excluded.MIN_VISC, REQUIRED_MIN = excluded.REQUIRED_MIN, BREAK_VISC = excluded.BREAK_VISC, "
            "PERSIST_MIN = excluded.PERSIST_MIN"));
    q.bindValue(0, row.testId);
    q.bindValue(1, row.shearRate);
    q.bindValue(2, row.minViscosity);
    q.bindValue(3, row.requiredMinutes);
    // An absent break viscosity is bound as a typed double null, which stores NULL.
    q.bindValue(4, row.breakViscosity ? QVariant(*row.breakViscosity) : QVariant(QMetaType(QMetaType::Double)));
    q.bindValue(5, row.persistMinutes);
    sql::exec(q);
    // A requirement of a test that is not stored would stand for nothing.
    if (q.numRowsAffected() == 0)
        throw StoreError(StoreError::Code::Statement, -1,
                         QStringLiteral("The job requirement of test %1 was not stored.").arg(row.testId));
}

std::optional<JobRequirementRow> JobRequirements::read(qint64 testId)
{
    // A missing table means no requirement has been saved yet, so the result is empty and nothing
    // is created.
    if (!hasTable())
        return std::nullopt;
    QSqlQuery q = sql::prepare(
        m_connection,
        QStringLiteral(
            "SELECT TEST_ID, SHEAR_RATE, MIN_VISC, REQUIRED_MIN, BREAK_VISC, PERSIST_MIN FROM JOB_REQUIREMENT "
            "WHERE TEST_ID = ?"));
    q.setForwardOnly(true);
    q.bindValue(0, testId);
    sql::exec(q);
    if (!q.next()) {
        // next() is also false on a driver error, which is told apart here from an empty result.
        if (q.lastError().isValid())
            throw StoreError::fromDriver(q.lastError());
        return std::nullopt;
    }
    JobRequirementRow row;
    row.testId = q.value(0).toLongLong();
    row.shearRate = q.value(1).toDouble();
    row.minViscosity = q.value(2).toDouble();
    row.requiredMinutes = q.value(3).toDouble();
    // A NULL BREAK_VISC leaves breakViscosity empty.
    if (!q.value(4).isNull())
        row.breakViscosity = q.value(4).toDouble();
    row.persistMinutes = q.value(5).toDouble();
    return row;
}

} // namespace store
