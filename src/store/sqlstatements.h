#pragma once
#include "storeerror.h"
#include <QSqlQuery>
#include <QStringList>
#include <span>

namespace store {

class DatabaseConnection;

// Small pieces shared by the record tables kept beside the six test tables
// (calibration checks, run records): their CREATE statements for either back
// end, and statements that throw StoreError instead of returning false.
namespace sql {

// The statements with %1 replaced by the back end's type of a generated key
// column, %2 by its text type, %3 by its floating-point type and %4 by its
// timestamp type.
QStringList forSqlite(std::span<const char *const> statements);
QStringList forPostgres(std::span<const char *const> statements);

// Executes a prepared statement; throws StoreError when it fails.
void exec(QSqlQuery &query);
// A statement prepared on the connection; throws StoreError when it cannot be.
QSqlQuery prepare(DatabaseConnection *connection, const QString &statement);
// Whether the table (its name in capitals) exists; throws StoreError when
// the back end cannot say.
bool hasTable(DatabaseConnection *connection, const QString &name);
// The table or index a "CREATE TABLE|[UNIQUE] INDEX IF NOT EXISTS NAME"
// statement makes; empty for any other statement.
QString createdIfMissing(const QString &statement);

} // namespace sql

} // namespace store
