#include "testadditivetable.h"
#include "databaseconnection.h"

using gateway::take;

TestAdditiveTable::TestAdditiveTable() : TableGateway(6)
{
    setDefaults();
}

void TestAdditiveTable::setDefaults()
{
    m_testAddId = 0;
    m_testId = 0;
    m_additiveName.clear();
    m_concentration = 0;
    m_unit.clear();
    m_lotNo.clear();
}

void TestAdditiveTable::prepareStatements()
{
    m_detail = prepare(QStringLiteral(
        "SELECT TESTADD_ID, TEST_ID, ADDITIVE_NM, ADD_CONCEN, ADD_UNIT, ADD_LOTNO FROM TEST_ADDITIVE Where TEST_ID = ?"));
    m_insert = prepare(QStringLiteral(
        "INSERT INTO TEST_ADDITIVE (TEST_ID, ADDITIVE_NM, ADD_CONCEN, ADD_UNIT, ADD_LOTNO) VALUES (?, ?, ?, ?, ?)"));
    m_delete = prepare(QStringLiteral("DELETE FROM TEST_ADDITIVE WHERE TEST_ID = ?"));
}

void TestAdditiveTable::connectTo(DatabaseConnection *connection)
{
    attach(connection);
    m_detail.bindValue(0, QVariant(m_testId));
    readRows(m_detail);
    m_current = 0;
    m_eof = m_rowCount == 0;
}

void TestAdditiveTable::readDetail()
{
    ensurePrepared();
    m_detail.bindValue(0, QVariant(m_testId));
    readDetailRows(m_detail);
}

void TestAdditiveTable::insert()
{
    ensurePrepared();
    m_testAddId = 0;
    m_insert.bindValue(0, QVariant(m_testId));
    bindText(m_insert, 1, m_additiveName, 40, "ADDITIVE_NM");
    m_insert.bindValue(2, m_concentration);
    bindText(m_insert, 3, m_unit, 40, "ADD_UNIT");
    bindText(m_insert, 4, m_lotNo, 40, "ADD_LOTNO");
    exec(m_insert);
}

void TestAdditiveTable::remove()
{
    ensurePrepared();
    m_delete.bindValue(0, QVariant(m_testId));
    exec(m_delete);
}

void TestAdditiveTable::loadRow(int i)
{
    setDefaults();
    const QVariantList &r = m_rows.row(i);
    take(r.value(0), m_testAddId);
    take(r.value(1), m_testId);
    take(r.value(2), m_additiveName);
    take(r.value(3), m_concentration);
    take(r.value(4), m_unit);
    take(r.value(5), m_lotNo);
}

QVariantList TestAdditiveTable::values()
{
    return {m_testAddId, m_testId, m_additiveName, m_concentration, m_unit, m_lotNo};
}

void TestAdditiveTable::setValues(const QVariantList &v)
{
    m_testAddId = v.value(0).toLongLong();
    m_testId = v.value(1).toLongLong();
    m_additiveName = v.value(2).toString();
    m_concentration = v.value(3).toDouble();
    m_unit = v.value(4).toString();
    m_lotNo = v.value(5).toString();
}

TestAdditiveRow TestAdditiveTable::row() const
{
    TestAdditiveRow r;
    r.testAddId = m_testAddId;
    r.testId = m_testId;
    r.additiveName = m_additiveName;
    r.concentration = m_concentration;
    r.unit = m_unit;
    r.lotNo = m_lotNo;
    return r;
}

QVector<TestAdditiveRow> TestAdditiveTable::additivesOf(qint64 testId)
{
    ensurePrepared();
    m_detail.bindValue(0, QVariant(testId));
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
    bindText(m_insert, 1, row.additiveName, 40, "ADDITIVE_NM");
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
