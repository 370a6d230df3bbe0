#include "databasecheck.h"
#include "databaseconnection.h"
#include <QSqlError>
#include <QSqlQuery>

namespace store {

namespace databasecheck {

namespace {

// child and parent are table names, key is the column they share, and what is the word used for a
// child row in problem lines.
struct Relation
{
    const char *child;
    const char *key;
    const char *parent;
    const char *what;
};

const Relation kRelations[] = {
    {"SEQUENCE_RAMP", "SEQUENCE_ID", "SEQUENCE_INFO", "sequence step"},
    {"SEQUENCE_RAMP_DEFINE", "SEQUENCE_ID", "SEQUENCE_INFO", "shear ramp step"},
    {"TEST_RESULT", "TEST_ID", "TEST_INFO", "sample"},
    {"TEST_ADDITIVE", "TEST_ID", "TEST_INFO", "additive"},
};

const char *const kTables[] = {"SEQUENCE_INFO", "SEQUENCE_RAMP", "SEQUENCE_RAMP_DEFINE",
                               "TEST_INFO",     "TEST_RESULT",   "TEST_ADDITIVE"};

// Runs sql and hands every row to onRow; false (with the problem noted)
// when the statement fails or its rows end on an error.
template<typename OnRow>
bool query(DatabaseConnection *connection, const QString &sql, Report &report, OnRow onRow)
{
    QSqlQuery q(connection->database());
    q.setForwardOnly(true);
    // The problem line starts with the statement itself, so the report shows which check failed.
    if (!q.exec(sql)) {
        report.problems << QStringLiteral("%1: %2").arg(sql, q.lastError().text());
        return false;
    }
    while (q.next())
        onRow(q);
    // Checked after the loop, so an error that stops the reading partway through a table still
    // counts as a problem.
    if (q.lastError().isValid()) {
        report.problems << QStringLiteral("%1: %2").arg(sql, q.lastError().text());
        return false;
    }
    return true;
}

} // namespace

Report run(DatabaseConnection *connection)
{
    Report report;
    if (!connection || !connection->isOpen()) {
        report.problems << QStringLiteral("The database is not open.");
        return report;
    }
    if (!connection->config().isPostgres()) {
        // A sound file gives the single line "ok"; every other line it returns is recorded as an
        // integrity problem.
        query(connection, QStringLiteral("PRAGMA integrity_check"), report, [&](QSqlQuery &q) {
            const QString line = q.value(0).toString();
            if (line != QLatin1String("ok"))
                report.problems << QStringLiteral("integrity: ") + line;
        });
    }
    // Reading every row finds damage the engine's check may not reach and
    // is the only full check the server offers without extensions.
    for (const char *table : kTables) {
        // The row handler does nothing, because only errors met while reading matter here.
        query(connection, QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)), report, [](QSqlQuery &) {});
    }
    for (const Relation &r : kRelations) {
        // The LEFT JOIN leaves p's key NULL for child rows without a parent. Grouping gives one
        // line per missing key, e.g. "foreign key: 3 sample row(s) of TEST_RESULT TEST_ID = 17,
        // which is not in TEST_INFO". A NULL child key never matches, so it is reported as NULL.
        const QString sql = QStringLiteral("SELECT c.%2, COUNT(*) FROM %1 c LEFT JOIN %3 p ON p.%2 = c.%2 "
                                           "WHERE p.%2 IS NULL GROUP BY c.%2 ORDER BY c.%2")
                                .arg(QLatin1String(r.child), QLatin1String(r.key), QLatin1String(r.parent));
        query(connection, sql, report, [&](QSqlQuery &q) {
            report.problems << QStringLiteral("foreign key: %1 %2 row(s) of %3 %4 = %5, which is not in %6")
                                   .arg(q.value(1).toLongLong())
                                   .arg(QLatin1String(r.what), QLatin1String(r.child), QLatin1String(r.key),
                                        q.value(0).isNull() ? QStringLiteral("NULL") : q.value(0).toString(),
                                        QLatin1String(r.parent));
        });
    }
    return report;
}

} // namespace databasecheck

} // namespace store
