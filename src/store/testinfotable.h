#pragma once
#include "records.h"
#include "tablegateway.h"
#include <QDateTime>

namespace store {

// Gateway of TEST_INFO: the header row of a recorded test.
class TestInfoTable : public TableGateway
{
public:
    TestInfoTable() = default;
    // Connected at once: throws StoreError(NotOpen) on an unopened connection.
    explicit TestInfoTable(DatabaseConnection *connection) { connectTo(connection); }

    // Every stored test, newest first (no time last).
    QVector<TestListEntry> list();
    // The test of that name or key; nothing when none is stored. A name
    // longer than the column throws StoreError(Statement). A NULL column
    // reads as the row's default, TEST_TIME as the time of reading.
    std::optional<TestInfoRow> find(const QString &name);
    std::optional<TestInfoRow> findById(qint64 id);
    // Whether the test of that key is stored with a NULL TEST_TIME (which
    // reads as the time of reading).
    bool storedWithoutTime(qint64 id);
    // Inserts the row (its testId is ignored) and returns the key the
    // database gave. Throws StoreError(Duplicate) when the name is stored.
    qint64 insert(const TestInfoRow &row);
    // Rewrites the row of row.testId; TEST_TIME of nullDate() is stored as NULL.
    void update(const TestInfoRow &row);
    // Deletes the test of that name with its samples and additives.
    void removeNamed(const QString &name);

    static QDateTime nullDate(); // 1 January 1800 00:00

protected:
    void prepareStatements() override;

private:
    static void bindRow(QSqlQuery &q, const TestInfoRow &row, bool nullForOldDate);

    QSqlQuery m_byName, m_byId, m_timeById, m_list, m_insert, m_update, m_delete, m_deleteAdditives;
};

} // namespace store
