#pragma once
#include "records.h"
#include "tablegateway.h"

namespace store {

// Gateway of SEQUENCE_RAMP: the timed steps of a sequence.
class SequenceRampTable : public TableGateway
{
public:
    SequenceRampTable() = default;
    // Connected at once: throws StoreError(NotOpen) on an unopened connection.
    explicit SequenceRampTable(DatabaseConnection *connection) { connectTo(connection); }

    // The steps of a sequence in RAMP_NO order.
    QVector<SequenceStepRow> stepsOf(qint64 sequenceId);
    // Inserts the row (its sequenceRampId is ignored).
    void insert(const SequenceStepRow &row);
    // Deletes every step of the sequence.
    void removeOfSequence(qint64 sequenceId);

protected:
    void prepareStatements() override;

private:
    QSqlQuery m_detail, m_insert, m_delete;
};

} // namespace store
