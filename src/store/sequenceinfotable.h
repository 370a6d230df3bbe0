#pragma once
#include "records.h"
#include "tablegateway.h"
#include <QStringList>

namespace store {

// Gateway of SEQUENCE_INFO: one row per stored test sequence.
class SequenceInfoTable : public TableGateway
{
public:
    SequenceInfoTable() = default;
    // Connected at once: throws StoreError(NotOpen) on an unopened connection.
    explicit SequenceInfoTable(DatabaseConnection *connection) { connectTo(connection); }

    // The stored sequence names in name order.
    QStringList sequenceNames();
    // The sequence of that name or key; nothing when none is stored. A NULL
    // column reads as the row's default.
    std::optional<SequenceInfoRow> find(const QString &name);
    std::optional<SequenceInfoRow> findById(qint64 id);
    // Whether a sequence of this name is stored (exact, case-sensitive).
    bool exists(const QString &name);
    // Inserts the row (its sequenceId is ignored) and returns the key the
    // database gave. Throws StoreError(Duplicate) when the name is stored.
    qint64 insert(const SequenceInfoRow &row);
    // Rewrites the row of row.sequenceId.
    void update(const SequenceInfoRow &row);
    // Deletes the sequence(s) of that name with their steps and ramp rows.
    void removeNamed(const QString &name);
    // A sample interval as stored: whole seconds, rounded half to even.
    static int wholeSeconds(double seconds);

protected:
    void prepareStatements() override;

private:
    static void bindRow(QSqlQuery &q, const SequenceInfoRow &row);

    QSqlQuery m_byName, m_byId, m_names, m_insert, m_update, m_delete, m_deleteRamps, m_deleteDefine;
};

} // namespace store
