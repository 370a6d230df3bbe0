#pragma once
#include <QString>
#include <QStringList>

namespace store {
class DatabaseConnection;
}
namespace audit {

// Each broken place of the trail and each test whose rows no longer give
// the digest the program kept, one line each. Throws StoreError when a read fails.
QStringList checkDatabase(store::DatabaseConnection &connection);

// Whether a digest printed on a report is the test's digest now (as
// recomputed from its rows); the answer in words in `detail`.
bool checkPrintedDigest(store::DatabaseConnection &connection, const QString &testName, const QString &digestHex,
                        QString *detail);

// The digest of the test's rows as they are now; empty when not stored.
QString currentDigest(store::DatabaseConnection &connection, const QString &testName);

} // namespace audit
