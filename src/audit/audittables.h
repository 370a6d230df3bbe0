#pragma once
#include <QStringList>

namespace store {
class DatabaseConnection;
}
// The audit's tables beside the test tables: the trail, the per-test digest
// and the approvals. Created when missing; existing tables are left alone.
namespace audit {

QStringList sqliteStatements();
QStringList postgresStatements();
// Creates the tables once per (re)opened connection. Throws StoreError.
void ensureTables(store::DatabaseConnection &connection);
// Whether the trail's table is there (a database from before it has none).
bool hasTables(store::DatabaseConnection &connection);

} // namespace audit
