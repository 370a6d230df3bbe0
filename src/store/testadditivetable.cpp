/*
 * Gateway for the TEST_ADDITIVE rows belonging to one TEST_ID. Its three statements are prepared
 * per connection generation, and each public method calls ensurePrepared() before binding and
 * running its statement.
 */
#include "testadditivetable.h"
#include "databaseconnection.h"

namespace store {

using gateway::take;

void TestAdditiveTable::prepareStatements()
{
    m_detail = prepare(QStringLiteral("SELECT TESTADD_ID, TEST_ID, ADDITIVE_NM, ADD_CONCEN, ADD_UNIT, ADD_LOTNO FROM "
                                      "TEST_ADDITIVE Where TEST_ID = ?"));
    m_insert = prepare(QStringLiteral(
        "INSERT INTO TEST_ADDITIVE (TEST_ID, ADDITIVE_NM, ADD_CONCEN, ADD_UNIT, ADD_LOTNO) VALUES (?, ?, ?, ?, ?)"));
    m_delete = prepare(QStringLiteral("DELETE FROM TEST_ADDITIVE WHERE TEST_ID = ?"));
}

QVector<TestAdditiveRow> TestAdditiveTable::additivesOf(qint64 testId)
{
    ensurePrepared();
    m_detail.bindValue(0, QVariant(testId));
    // The SELECT has no ORDER BY, so rows come back in whatever order the back end returns them.
    return readAll<TestAdditiveRow>(m_detail, [](const QSqlQuery &q) {
        TestAdditiveRow r;
        take(q.value(0), r.testAddId);
        take(q.value(1), r.testId);
        take(q.value(2), r.additiveName);
        take(q.value(3), r.concentration);
        take(q.value(4), r.unit);
        take(q.value(5), r.lotNo);
        return r;
    });
}

void TestAdditiveTable::insert(const TestAdditiveRow &row)
{
    ensurePrepared();
    m_insert.bindValue(0, QVariant(row.testId));
    // Each of the three text columns accepts at most 40 characters. A longer value throws before
    // exec, so nothing is inserted.
    bindText(m_insert, 1, row.additiveName, 40, "ADDITIVE_NM");
    // The concentration is bound unchecked, as given in the row.
    m_insert.bindValue(2, row.concentration);
    bindText(m_insert, 3, row.unit, 40, "ADD_UNIT");
    bindText(m_insert, 4, row.lotNo, 40, "ADD_LOTNO");
    exec(m_insert);
}

void TestAdditiveTable::removeOfTest(qint64 testId)
{
    ensurePrepared();
    m_delete.bindValue(0, QVariant(testId));
    exec(m_delete);
}

} // namespace store
