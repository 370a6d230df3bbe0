/*
 * Base machinery shared by the table gateways. It keeps the connection pointer and the connection
 * generation the subclass statements were prepared for, and it prepares those statements again
 * only when that generation changes. It also provides helpers for running statements, reading a
 * returned key, ending row loops, and binding length-checked text. Every failure becomes a
 * StoreError. The gateway::take conversions leave the target field unchanged when the value is
 * NULL.
 */
#include "tablegateway.h"
#include "databaseconnection.h"
#include "sqlstatements.h"
#include "storeerror.h"
#include <QDateTime>
#include <QSqlError>
#include <cmath>

namespace store {

void TableGateway::connectTo(DatabaseConnection *connection)
{
    m_connection = connection;
    // Resetting to -1 forces preparation even if the new connection happens to report the
    // generation the old one had.
    m_preparedGeneration = -1;
    ensurePrepared();
}

void TableGateway::ensurePrepared()
{
    if (!m_connection)
        throw StoreError(StoreError::Code::NotOpen, -1, QStringLiteral("The table is not connected to a database."));
    m_connection->requireOpen();
    // Statements are prepared again only when the connection's generation differs from the one
    // recorded at the last preparation.
    if (m_preparedGeneration == m_connection->generation())
        return;
    prepareStatements();
    // Recorded only after prepareStatements() returns, so a throw there leaves the gateway
    // unprepared and the next call tries again.
    m_preparedGeneration = m_connection->generation();
}

QSqlQuery TableGateway::prepare(const QString &statement) const
{
    return sql::prepare(m_connection, statement);
}

void TableGateway::exec(QSqlQuery &query)
{
    sql::exec(query);
}

QVariant TableGateway::execReturningKey(QSqlQuery &query)
{
    exec(query);
    QVariant key;
    if (query.next())
        key = query.value(0);
    // The remaining rows are drained so the statement is stepped to its end before finishRows().
    while (query.next()) {}
    finishRows(query);
    // This is checked after finishRows(), so a driver error is thrown in preference to the
    // missing-key error.
    if (!key.isValid())
        throw StoreError(StoreError::Code::Statement, -1,
                         QStringLiteral("The database returned no key for the new row."));
    return key;
}

void TableGateway::finishRows(QSqlQuery &query)
{
    // The error is taken before finish() releases the statement.
    const QSqlError error = query.lastError();
    query.finish();
    if (error.isValid())
        throw StoreError::fromDriver(error);
}

void TableGateway::bindText(QSqlQuery &query, int position, const QString &value, int size, const char *column)
{
    // Length is counted in QString units. For example, a 41-character name against size 40 throws,
    // and the message shows its first 20 characters.
    if (value.size() > size)
        throw StoreError(StoreError::Code::Statement, -1,
                         QStringLiteral("%1 holds at most %2 characters; \"%3...\" has %4.")
                             .arg(QLatin1String(column))
                             .arg(size)
                             .arg(value.left(20))
                             .arg(value.size()));
    // A null QString is bound as an empty string, so the column receives '' rather than NULL.
    query.bindValue(position, value.isNull() ? QString(QLatin1String("")) : value);
}

namespace gateway {

void take(const QVariant &v, double &field)
{
    if (!v.isNull())
        field = v.toDouble();
}

void take(const QVariant &v, int &field)
{
    if (!v.isNull())
        field = roundHalfEven(v.toDouble());
}

void take(const QVariant &v, qint64 &field)
{
    // std::llround rounds ties away from zero, so 2.5 becomes 3 here, unlike the int overload.
    if (!v.isNull())
        field = std::llround(v.toDouble());
}

void take(const QVariant &v, QString &field)
{
    if (!v.isNull())
        field = v.toString();
}

void take(const QVariant &v, QDateTime &field)
{
    if (v.isNull())
        return;
    if (v.metaType().id() == QMetaType::QDateTime) {
        field = v.toDateTime();
        return;
    }
    const QString text = v.toString();
    // The text form that timeValue writes is tried first, then ISO 8601; text matching neither
    // leaves the field unchanged.
    QDateTime parsed = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, Qt::ISODate);
    if (parsed.isValid())
        field = parsed;
}

int roundHalfEven(double value)
{
    return int(std::nearbyint(value)); // default rounding mode: to nearest, ties to even
}

} // namespace gateway

} // namespace store
