#include "audittables.h"
#include "store/databaseconnection.h"
#include "store/storeerror.h"
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

using namespace store;

namespace audit {

namespace {

// %1 big integer type. The trail's keys are given by the program (each
// record's number follows its predecessor's), so no generated key.
const char *const kTables[] = {
    "CREATE TABLE IF NOT EXISTS AUDIT_TRAIL ("
    " AUDIT_ID %1 PRIMARY KEY,"
    " AUDIT_TIME TEXT NOT NULL,"
    " OS_USER TEXT,"
    " STATION_ID TEXT,"
    " ACTION TEXT NOT NULL,"
    " SUBJECT TEXT,"
    " OLD_VALUES TEXT,"
    " NEW_VALUES TEXT,"
    " REASON TEXT,"
    " PREV_HASH TEXT NOT NULL UNIQUE,"
    " HASH TEXT NOT NULL)",

    "CREATE TABLE IF NOT EXISTS TEST_DIGEST ("
    " TEST_ID INTEGER PRIMARY KEY REFERENCES TEST_INFO (TEST_ID) ON DELETE CASCADE,"
    " CONTENT_HASH TEXT NOT NULL,"
    " SAMPLE_CHAIN TEXT NOT NULL,"
    " SAMPLE_COUNT %1 NOT NULL)",

    "CREATE TABLE IF NOT EXISTS TEST_APPROVAL ("
    " TEST_ID INTEGER PRIMARY KEY REFERENCES TEST_INFO (TEST_ID) ON DELETE CASCADE,"
    " APPROVED_BY TEXT NOT NULL,"
    " APPROVED_AT TEXT NOT NULL,"
    " MEANING TEXT NOT NULL)",
};

QStringList build(const QString &bigInteger)
{
    QStringList out;
    for (const char *t : kTables)
        out << QString::fromLatin1(t).replace(QLatin1String("%1"), bigInteger);
    return out;
}

// Connections (by name) whose tables are known to be there, with the
// generation they were checked in.
QHash<QString, int> g_created;

} // namespace

QStringList sqliteStatements()
{
    return build(QStringLiteral("INTEGER"));
}

QStringList postgresStatements()
{
    return build(QStringLiteral("BIGINT"));
}

void ensureTables(DatabaseConnection &connection)
{
    connection.requireOpen();
    const QString name = connection.database().connectionName();
    if (g_created.value(name, -1) == connection.generation())
        return;
    connection.createTables(connection.isPostgres() ? postgresStatements() : sqliteStatements(), 720728);
    // Tables made inside a transaction are there only once it commits.
    if (!connection.isInTransaction())
        g_created.insert(name, connection.generation());
}

bool hasTables(DatabaseConnection &connection)
{
    const QStringList tables = connection.database().tables();
    return tables.contains(QStringLiteral("AUDIT_TRAIL"), Qt::CaseInsensitive);
}

} // namespace audit
