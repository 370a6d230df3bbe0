#pragma once
#include "records.h"
#include "tablegateway.h"

namespace store {

// Gateway of TEST_ADDITIVE: the additives of a test's fluid.
class TestAdditiveTable : public TableGateway
{
public:
    TestAdditiveTable() = default;
    // Connected at once: throws StoreError(NotOpen) on an unopened connection.
    explicit TestAdditiveTable(DatabaseConnection *connection) { connectTo(connection); }

    // The additives of a test in the order the store returns them.
    QVector<TestAdditiveRow> additivesOf(qint64 testId);
    // Inserts the row (its testAddId is ignored).
    void insert(const TestAdditiveRow &row);
    // Deletes every additive of the test.
    void removeOfTest(qint64 testId);

protected:
    void prepareStatements() override;

private:
    QSqlQuery m_detail, m_insert, m_delete;
};

} // namespace store
