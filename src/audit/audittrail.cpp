/*
 * Keeps the audit trail in AUDIT_TRAIL as a hash chain. Each record is hashed through Canonical
 * over its fields and its predecessor's hash, then appended with the next id. Only append writes,
 * and it creates the tables first. records and verify both read through forEachRecord in id order
 * and return nothing on a database without the trail. verify walks the chain to find gaps,
 * reordering, broken links and altered records.
 */
#include "audittrail.h"
#include "audittables.h"
#include "canonical.h"
#include "store/databaseconnection.h"
#include "store/sqlstatements.h"
#include "store/storeerror.h"
#include <QSqlError>
#include <QSqlQuery>

using namespace store;

namespace audit {

namespace {
// fromQuery reads columns by index in this order, and append binds its values in this order, so
// all three must change together.
const char *const kColumns = "AUDIT_ID, AUDIT_TIME, OS_USER, STATION_ID, ACTION, SUBJECT, OLD_VALUES, NEW_VALUES, "
                             "REASON, PREV_HASH, HASH";

AuditRecord fromQuery(const QSqlQuery &q)
{
    AuditRecord r;
    r.id = q.value(0).toLongLong();
    r.time = q.value(1).toString();
    r.user = q.value(2).toString();
    r.station = q.value(3).toString();
    r.action = q.value(4).toString();
    r.subject = q.value(5).toString();
    r.oldValues = q.value(6).toString();
    r.newValues = q.value(7).toString();
    r.reason = q.value(8).toString();
    r.previousHash = q.value(9).toString();
    r.hash = q.value(10).toString();
    return r;
}

// Runs sql and hands each record to onRecord; throws StoreError.
template<typename OnRecord>
void forEachRecord(DatabaseConnection &connection, const QString &where, const QVariantList &values, OnRecord onRecord)
{
    QSqlQuery q = sql::prepare(
        &connection,
        QStringLiteral("SELECT %1 FROM AUDIT_TRAIL %2 ORDER BY AUDIT_ID").arg(QLatin1String(kColumns), where));
    // Forward-only lets the driver stream rows instead of keeping them for scrolling back.
    q.setForwardOnly(true);
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    sql::exec(q);
    while (q.next())
        onRecord(fromQuery(q));
    // next() also returns false on a fetch error, so the error is checked once the loop ends.
    if (q.lastError().isValid())
        throw StoreError::fromDriver(q.lastError());
}

QString shortValues(const AuditRecord &r)
{
    QStringList parts;
    if (!r.oldValues.isEmpty())
        parts << QStringLiteral("was %1").arg(r.oldValues);
    if (!r.newValues.isEmpty())
        parts << QStringLiteral("now %1").arg(r.newValues);
    return parts.join(QLatin1Char(' '));
}
} // namespace

QString genesisHash()
{
    return QString(64, QLatin1Char('0'));
}

QString AuditRecord::computeHash() const
{
    // The kind tag, and each field's own tag and length, go into the hashed bytes. Moving text
    // from one field to the next therefore changes the hash: subject "a" with empty reason differs
    // from empty subject with reason "a". The hash field itself is not covered.
    return Canonical("audit-record-1")
        .integer(id)
        .text(time)
        .text(user)
        .text(station)
        .text(action)
        .text(subject)
        .text(oldValues)
        .text(newValues)
        .text(reason)
        .text(previousHash)
        .sha256Hex();
}

QString AuditRecord::line() const
{
    // An empty subject shows as "-" and any other subject is quoted. Reason and values are added
    // only when not empty, and the parts are joined by two spaces.
    QStringList parts{QString::number(id),
                      time,
                      user,
                      station,
                      action,
                      subject.isEmpty() ? QStringLiteral("-") : QStringLiteral("\"%1\"").arg(subject)};
    if (!reason.isEmpty())
        parts << QStringLiteral("reason: %1").arg(reason);
    const QString values = shortValues(*this);
    if (!values.isEmpty())
        parts << values;
    return parts.join(QStringLiteral("  "));
}

void AuditTrail::append(AuditRecord &record)
{
    ensureTables(m_connection);
    // Reading the last record and inserting after it happen in one transaction. On PostgreSQL the
    // advisory lock is held until that transaction ends, so a second station waits instead of
    // reading the same last record.
    m_connection.runInTransaction([&] {
        if (m_connection.isPostgres()) {
            // Stations sharing a server append one after the other.
            QSqlQuery lock = sql::prepare(&m_connection, QStringLiteral("SELECT pg_advisory_xact_lock(720729)"));
            sql::exec(lock);
            // finish releases the result set before the connection runs its next statement.
            lock.finish();
        }
        QSqlQuery last = sql::prepare(
            &m_connection, QStringLiteral("SELECT AUDIT_ID, HASH FROM AUDIT_TRAIL ORDER BY AUDIT_ID DESC LIMIT 1"));
        sql::exec(last);
        // These defaults hold for an empty trail: the first record gets id 1 and the genesis hash
        // as its predecessor.
        record.id = 1;
        record.previousHash = genesisHash();
        if (last.next()) {
            record.id = last.value(0).toLongLong() + 1;
            record.previousHash = last.value(1).toString();
        } else if (last.lastError().isValid()) {
            throw StoreError::fromDriver(last.lastError());
        }
        last.finish();
        // The hash is computed only after id and previousHash are set, since it covers both.
        record.hash = record.computeHash();
        QSqlQuery insert =
            sql::prepare(&m_connection,
                         QStringLiteral("INSERT INTO AUDIT_TRAIL (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                             .arg(QLatin1String(kColumns)));
        const QVariantList values{record.id,     record.time,         record.user,      record.station,
                                  record.action, record.subject,      record.oldValues, record.newValues,
                                  record.reason, record.previousHash, record.hash};
        for (int i = 0; i < values.size(); ++i)
            insert.bindValue(i, values.at(i));
        sql::exec(insert);
    });
}

QList<AuditRecord> AuditTrail::records(const Filter &filter)
{
    m_connection.requireOpen();
    QList<AuditRecord> out;
    if (!hasTables(m_connection))
        return out;
    QString where;
    QVariantList values;
    if (!filter.subject.isEmpty()) {
        where = QStringLiteral("WHERE SUBJECT = ?");
        values << filter.subject;
    }
    forEachRecord(m_connection, where, values, [&](const AuditRecord &r) {
        // Times carry their own offset: compared as instants, not as text.
        if (filter.since.isValid()) {
            const QDateTime when = QDateTime::fromString(r.time, Qt::ISODateWithMs);
            // A time that does not parse is kept rather than filtered out, so a damaged record
            // still shows.
            if (when.isValid() && when < filter.since)
                return;
        }
        out.append(r);
    });
    return out;
}

QStringList AuditTrail::verify()
{
    m_connection.requireOpen();
    QStringList problems;
    if (!hasTables(m_connection))
        return problems;
    qint64 expectedId = 1;
    QString expectedPrevious = genesisHash();
    forEachRecord(m_connection, QString(), {}, [&](const AuditRecord &r) {
        const QString which =
            QStringLiteral("audit trail: record %1 (%2 \"%3\", %4)").arg(r.id).arg(r.action, r.subject, r.time);
        // Ids are checked before links: on a gap or a reorder, the link mismatch is not reported
        // as well. For example, after records 1 and 2, a record numbered 5 reports 3 to 4 as
        // missing.
        if (r.id != expectedId)
            problems << (r.id > expectedId
                             ? QStringLiteral("audit trail: record(s) %1 to %2 are missing before record %3")
                                   .arg(expectedId)
                                   .arg(r.id - 1)
                                   .arg(r.id)
                             : QStringLiteral("audit trail: record %1 is out of order").arg(r.id));
        else if (r.previousHash != expectedPrevious)
            problems << which
                    + QStringLiteral(" does not follow the record before it: a record was removed, altered "
                                     "or put in between");
        // The hash is checked for every record, independently of the link check. An edited record
        // is therefore reported as altered, and the record after it as not following it.
        if (r.computeHash() != r.hash)
            problems << which + QStringLiteral(" was altered after it was written");
        // The walk goes on from the record actually read. One gap then gives one message, not one
        // for every later record.
        expectedId = r.id + 1;
        expectedPrevious = r.hash;
    });
    return problems;
}

} // namespace audit
