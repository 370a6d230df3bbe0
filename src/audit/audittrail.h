#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace store {
class DatabaseConnection;
}
namespace audit {

// One record of the trail. Its hash covers every other field and the hash
// of the record before it, so a record removed, altered or moved breaks the
// chain at that place.
struct AuditRecord
{
    qint64 id = 0;   // 1, 2, 3 ... in the order written
    QString time;    // ISO 8601 with milliseconds and offset
    QString user;    // operating-system user
    QString station; // station identity
    QString action;
    QString subject; // test or sequence
    QString oldValues;
    QString newValues;
    QString reason;
    QString previousHash;
    QString hash;

    QString computeHash() const;
    // One line: time, user, station, action, subject, reason, values.
    QString line() const;
};

// The hash before the first record.
QString genesisHash();

class AuditTrail
{
public:
    explicit AuditTrail(store::DatabaseConnection &connection) : m_connection(connection) {}

    // Appends the record (its id, previous hash and hash are set here)
    // inside the caller's transaction, or in one of its own. Two writers
    // that read the same last record cannot both append after it.
    // Throws StoreError.
    void append(AuditRecord &record);

    struct Filter
    {
        QString subject; // empty: every record
        QDateTime since; // invalid: from the start
    };
    // Records in the order written. A database without the trail has none.
    QList<AuditRecord> records(const Filter &filter = {});
    // Each broken place of the chain, one line each; empty when sound.
    QStringList verify();

private:
    store::DatabaseConnection &m_connection;
};

} // namespace audit
