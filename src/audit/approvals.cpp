/*
 * Reads, writes and deletes the one approval row a test may have in TEST_APPROVAL, using the
 * connection the Approvals object was built with. Reading never creates the audit tables, so a
 * database without them simply has no approvals. Writing and clearing create the tables first.
 */
#include "approvals.h"
#include "audittables.h"
#include "store/databaseconnection.h"
#include "store/sqlstatements.h"
#include "store/storeerror.h"
#include <QSqlError>
#include <QSqlQuery>

using namespace store;

namespace audit {

QString Approval::text() const
{
    return QStringLiteral("approved by %1 on %2 (%3)").arg(by, at, meaning);
}

std::optional<Approval> Approvals::of(qint64 testId)
{
    if (!hasTables(m_connection))
        return std::nullopt;
    QSqlQuery q = sql::prepare(
        &m_connection, QStringLiteral("SELECT APPROVED_BY, APPROVED_AT, MEANING FROM TEST_APPROVAL WHERE TEST_ID = ?"));
    q.bindValue(0, testId);
    sql::exec(q);
    // No row can mean either "no approval" or a failed fetch. The driver's last error tells the
    // two apart, so a read failure is thrown rather than reported as not approved.
    if (!q.next()) {
        if (q.lastError().isValid())
            throw StoreError::fromDriver(q.lastError());
        return std::nullopt;
    }
    return Approval{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
}

void Approvals::set(qint64 testId, const Approval &approval)
{
    // This is a plain INSERT with TEST_ID as the table's key, so the database rejects a second
    // approval for the same test instead of replacing the first.
    ensureTables(m_connection);
    QSqlQuery q = sql::prepare(
        &m_connection,
        QStringLiteral("INSERT INTO TEST_APPROVAL (TEST_ID, APPROVED_BY, APPROVED_AT, MEANING) VALUES (?, ?, ?, ?)"));
    q.bindValue(0, testId);
    q.bindValue(1, approval.by);
    q.bindValue(2, approval.at);
    q.bindValue(3, approval.meaning);
    sql::exec(q);
}

void Approvals::clear(qint64 testId)
{
    ensureTables(m_connection);
    QSqlQuery q = sql::prepare(&m_connection, QStringLiteral("DELETE FROM TEST_APPROVAL WHERE TEST_ID = ?"));
    q.bindValue(0, testId);
    sql::exec(q);
}

} // namespace audit
