#include "sequenceramptable.h"
#include "databaseconnection.h"

using gateway::take;

SequenceRampTable::SequenceRampTable() : TableGateway(9)
{
    setDefaults();
}

void SequenceRampTable::setDefaults()
{
    m_sequenceRampId = 0;
    m_sequenceId = 0;
    m_rampNo = 1;
    m_rampElapseTime = 0;
    m_rampTemp = 0;
    m_rampStartError = 0;
    m_shearRate = 100;
    m_runRamp = 1;
    m_recordRate = 20;
}

void SequenceRampTable::prepareStatements()
{
    m_detail = prepare(QStringLiteral(
        "SELECT SEQUENCE_RAMP_ID, SEQUENCE_ID, RAMP_NO, RAMP_ELAPSE_TIME, RAMP_TEMP, RAMP_START_ERROR, SHEAR_RATE, "
        "RUN_RAMP, RECORD_RATE FROM SEQUENCE_RAMP Where SEQUENCE_ID = ? ORDER BY RAMP_NO"));
    m_insert = prepare(QStringLiteral(
        "INSERT INTO SEQUENCE_RAMP (SEQUENCE_ID, RAMP_NO, RAMP_ELAPSE_TIME, RAMP_TEMP, RAMP_START_ERROR, SHEAR_RATE, "
        "RUN_RAMP, RECORD_RATE) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    m_delete = prepare(QStringLiteral("DELETE FROM SEQUENCE_RAMP WHERE SEQUENCE_ID = ?"));
}

void SequenceRampTable::connectTo(DatabaseConnection *connection)
{
    attach(connection);
    // Rows are taken but not loaded into the fields.
    m_detail.bindValue(0, QVariant(m_sequenceId));
    readRows(m_detail);
    m_current = 0;
    m_eof = m_rowCount == 0;
}

void SequenceRampTable::readDetail()
{
    ensurePrepared();
    m_detail.bindValue(0, QVariant(m_sequenceId));
    readDetailRows(m_detail);
}

void SequenceRampTable::insert()
{
    ensurePrepared();
    m_insert.bindValue(0, QVariant(m_sequenceId));
    m_insert.bindValue(1, m_rampNo);
    m_insert.bindValue(2, m_rampElapseTime);
    m_insert.bindValue(3, m_rampTemp);
    m_insert.bindValue(4, m_rampStartError);
    m_insert.bindValue(5, m_shearRate);
    m_insert.bindValue(6, m_runRamp);
    m_insert.bindValue(7, m_recordRate);
    exec(m_insert);
}

void SequenceRampTable::remove()
{
    ensurePrepared();
    m_delete.bindValue(0, QVariant(m_sequenceId));
    exec(m_delete);
}

void SequenceRampTable::loadRow(int i)
{
    setDefaults();
    const QVariantList &r = m_rows.row(i);
    take(r.value(0), m_sequenceRampId);
    take(r.value(1), m_sequenceId);
    take(r.value(2), m_rampNo);
    take(r.value(3), m_rampElapseTime);
    take(r.value(4), m_rampTemp);
    take(r.value(5), m_rampStartError);
    take(r.value(6), m_shearRate);
    take(r.value(7), m_runRamp);
    take(r.value(8), m_recordRate);
}

QVariantList SequenceRampTable::values()
{
    return {m_sequenceRampId, m_sequenceId, m_rampNo, m_rampElapseTime, m_rampTemp, m_rampStartError,
            m_shearRate, m_runRamp, m_recordRate};
}

void SequenceRampTable::setValues(const QVariantList &v)
{
    m_sequenceRampId = v.value(0).toLongLong();
    m_sequenceId = v.value(1).toLongLong();
    m_rampNo = v.value(2).toDouble();
    m_rampElapseTime = v.value(3).toDouble();
    m_rampTemp = v.value(4).toDouble();
    m_rampStartError = v.value(5).toDouble();
    m_shearRate = v.value(6).toDouble();
    m_runRamp = v.value(7).toDouble();
    m_recordRate = v.value(8).toDouble();
}

QVector<SequenceStepRow> SequenceRampTable::stepsOf(qint64 sequenceId)
{
    ensurePrepared();
    m_detail.bindValue(0, QVariant(sequenceId));
    return readAll<SequenceStepRow>(m_detail, [](const QSqlQuery &q) {
        SequenceStepRow r;
        take(q.value(0), r.sequenceRampId);
        take(q.value(1), r.sequenceId);
        take(q.value(2), r.rampNo);
        take(q.value(3), r.rampElapseTime);
        take(q.value(4), r.rampTemp);
        take(q.value(5), r.rampStartError);
        take(q.value(6), r.shearRate);
        take(q.value(7), r.runRamp);
        take(q.value(8), r.recordRate);
        return r;
    });
}

void SequenceRampTable::insert(const SequenceStepRow &row)
{
    ensurePrepared();
    m_insert.bindValue(0, QVariant(row.sequenceId));
    m_insert.bindValue(1, row.rampNo);
    m_insert.bindValue(2, row.rampElapseTime);
    m_insert.bindValue(3, row.rampTemp);
    m_insert.bindValue(4, row.rampStartError);
    m_insert.bindValue(5, row.shearRate);
    m_insert.bindValue(6, row.runRamp);
    m_insert.bindValue(7, row.recordRate);
    exec(m_insert);
}

void SequenceRampTable::removeOfSequence(qint64 sequenceId)
{
    ensurePrepared();
    m_delete.bindValue(0, QVariant(sequenceId));
    exec(m_delete);
}
