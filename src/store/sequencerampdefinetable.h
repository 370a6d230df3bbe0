#pragma once
#include "records.h"
#include "tablegateway.h"

// Gateway of SEQUENCE_RAMP_DEFINE: the shear-rate staircase of a sequence.
class SequenceRampDefineTable : public TableGateway
{
public:
    SequenceRampDefineTable();
    // Connected at once: throws StoreError(NotOpen) on an unopened connection.
    explicit SequenceRampDefineTable(DatabaseConnection *connection) : SequenceRampDefineTable() { attach(connection); }

    void connectTo(DatabaseConnection *connection);
    void setDefaults() override;
    void readDetail();          // ramp steps of sequenceId() in RAMP_STEP_NO order
    void insert();
    void remove();              // all ramp steps of sequenceId()
    int rampStepCount() const { return m_rowCount; }
    QVariantList values();
    void setValues(const QVariantList &values);

    qint64 sequenceDefId() const { return m_sequenceDefId; }
    void setSequenceDefId(qint64 value) { m_sequenceDefId = value; }
    qint64 sequenceId() const { return m_sequenceId; }
    void setSequenceId(qint64 value) { m_sequenceId = value; }
    double rampStepNo() const { return m_rampStepNo; }
    void setRampStepNo(double value) { m_rampStepNo = value; }
    double rampShearRate() const { return m_rampShearRate; }
    void setRampShearRate(double value) { m_rampShearRate = value; }

    // The ramp steps of a sequence in RAMP_STEP_NO order.
    QVector<SequenceRampRateRow> rampRatesOf(qint64 sequenceId);
    // Inserts the row (its sequenceDefId is ignored).
    void insert(const SequenceRampRateRow &row);
    // Deletes every ramp step of the sequence.
    void removeOfSequence(qint64 sequenceId);

protected:
    void loadRow(int i) override;
    void prepareStatements() override;

private:
    qint64 m_sequenceDefId = 0;
    qint64 m_sequenceId = 0;
    double m_rampStepNo = 0;
    double m_rampShearRate = 0;

    QSqlQuery m_detail, m_insert, m_delete;
};
