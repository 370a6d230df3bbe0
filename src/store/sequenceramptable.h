#pragma once
#include "records.h"
#include "tablegateway.h"

// Gateway of SEQUENCE_RAMP: the timed steps of a sequence.
class SequenceRampTable : public TableGateway
{
public:
    SequenceRampTable();
    // Connected at once: throws StoreError(NotOpen) on an unopened connection.
    explicit SequenceRampTable(DatabaseConnection *connection) : SequenceRampTable() { attach(connection); }

    void connectTo(DatabaseConnection *connection);
    void setDefaults() override;
    void readDetail();          // steps of sequenceId() in RAMP_NO order
    void insert();
    void remove();              // all steps of sequenceId()
    QVariantList values();
    void setValues(const QVariantList &values);

    qint64 sequenceRampId() const { return m_sequenceRampId; }
    void setSequenceRampId(qint64 value) { m_sequenceRampId = value; }
    qint64 sequenceId() const { return m_sequenceId; }
    void setSequenceId(qint64 value) { m_sequenceId = value; }
    double rampNo() const { return m_rampNo; }
    void setRampNo(double value) { m_rampNo = value; }
    double rampElapseTime() const { return m_rampElapseTime; }
    void setRampElapseTime(double value) { m_rampElapseTime = value; }
    double rampTemp() const { return m_rampTemp; }
    void setRampTemp(double value) { m_rampTemp = value; }
    double rampStartError() const { return m_rampStartError; }
    void setRampStartError(double value) { m_rampStartError = value; }
    double shearRate() const { return m_shearRate; }
    void setShearRate(double value) { m_shearRate = value; }
    double runRamp() const { return m_runRamp; }
    void setRunRamp(double value) { m_runRamp = value; }
    double recordRate() const { return m_recordRate; }
    void setRecordRate(double value) { m_recordRate = value; }

    // The steps of a sequence in RAMP_NO order.
    QVector<SequenceStepRow> stepsOf(qint64 sequenceId);
    // Inserts the row (its sequenceRampId is ignored).
    void insert(const SequenceStepRow &row);
    // Deletes every step of the sequence.
    void removeOfSequence(qint64 sequenceId);

protected:
    void loadRow(int i) override;
    void prepareStatements() override;

private:
    qint64 m_sequenceRampId = 0;
    qint64 m_sequenceId = 0;
    double m_rampNo = 1;
    double m_rampElapseTime = 0;
    double m_rampTemp = 0;
    double m_rampStartError = 0;
    double m_shearRate = 100;
    double m_runRamp = 1;
    double m_recordRate = 20;

    QSqlQuery m_detail, m_insert, m_delete;
};
