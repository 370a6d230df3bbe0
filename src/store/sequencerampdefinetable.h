#pragma once
#include "records.h"
#include "tablegateway.h"

namespace store {

// Gateway of SEQUENCE_RAMP_DEFINE: the shear-rate staircase of a sequence.
class SequenceRampDefineTable : public TableGateway
{
public:
    SequenceRampDefineTable() = default;
    // Connected at once: throws StoreError(NotOpen) on an unopened connection.
    explicit SequenceRampDefineTable(DatabaseConnection *connection) { connectTo(connection); }

    // The ramp steps of a sequence in RAMP_STEP_NO order.
    QVector<SequenceRampRateRow> rampRatesOf(qint64 sequenceId);
    // Inserts the row (its sequenceDefId is ignored).
    void insert(const SequenceRampRateRow &row);
    // Deletes every ramp step of the sequence.
    void removeOfSequence(qint64 sequenceId);

protected:
    void prepareStatements() override;

private:
    QSqlQuery m_detail, m_insert, m_delete;
};

} // namespace store
