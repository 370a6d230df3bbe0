#include "sequencerampdefinetable.h"
#include "databaseconnection.h"

using gateway::take;

SequenceRampDefineTable::SequenceRampDefineTable() : TableGateway(4)
{
    setDefaults();
}

void SequenceRampDefineTable::setDefaults()
{
    m_sequenceDefId = 0;
    m_sequenceId = 0;
    m_rampStepNo = 0;
    m_rampShearRate = 0;
}

void SequenceRampDefineTable::prepareStatements()
{
    m_detail = prepare(QStringLiteral(
        "SELECT SEQUENCE_DEF_ID, SEQUENCE_ID, RAMP_STEP_NO, RAMP_SHEAR_RATE FROM SEQUENCE_RAMP_DEFINE "
        "Where SEQUENCE_ID = ? ORDER BY RAMP_STEP_NO"));
    m_insert = prepare(QStringLiteral(
        "INSERT INTO SEQUENCE_RAMP_DEFINE (SEQUENCE_ID, RAMP_STEP_NO, RAMP_SHEAR_RATE) VALUES (?, ?, ?)"));
    m_delete = prepare(QStringLiteral("DELETE FROM SEQUENCE_RAMP_DEFINE WHERE SEQUENCE_ID = ?"));
}

void SequenceRampDefineTable::connectTo(DatabaseConnection *connection)
{
    attach(connection);
    m_detail.bindValue(0, QVariant(m_sequenceId));
    readRows(m_detail);
    m_current = 0;
    m_eof = m_rowCount == 0;
}

void SequenceRampDefineTable::readDetail()
{
    ensurePrepared();
    m_detail.bindValue(0, QVariant(m_sequenceId));
    readDetailRows(m_detail);
}

void SequenceRampDefineTable::insert()
{
    ensurePrepared();
    m_insert.bindValue(0, QVariant(m_sequenceId));
    m_insert.bindValue(1, m_rampStepNo);
    m_insert.bindValue(2, m_rampShearRate);
    exec(m_insert);
}

void SequenceRampDefineTable::remove()
{
    ensurePrepared();
    m_delete.bindValue(0, QVariant(m_sequenceId));
    exec(m_delete);
}

void SequenceRampDefineTable::loadRow(int i)
{
    setDefaults();
    const QVariantList &r = m_rows.row(i);
    take(r.value(0), m_sequenceDefId);
    take(r.value(1), m_sequenceId);
    take(r.value(2), m_rampStepNo);
    take(r.value(3), m_rampShearRate);
}

QVariantList SequenceRampDefineTable::values()
{
    return {m_sequenceDefId, m_sequenceId, m_rampStepNo, m_rampShearRate};
}

void SequenceRampDefineTable::setValues(const QVariantList &v)
{
    m_sequenceDefId = v.value(0).toLongLong();
    m_sequenceId = v.value(1).toLongLong();
    m_rampStepNo = v.value(2).toDouble();
    m_rampShearRate = v.value(3).toDouble();
}

QVector<SequenceRampRateRow> SequenceRampDefineTable::rampRatesOf(qint64 sequenceId)
{
    ensurePrepared();
    m_detail.bindValue(0, QVariant(sequenceId));
    return readAll<SequenceRampRateRow>(m_detail, [](const QSqlQuery &q) {
        SequenceRampRateRow r;
        take(q.value(0), r.sequenceDefId);
        take(q.value(1), r.sequenceId);
        take(q.value(2), r.rampStepNo);
        take(q.value(3), r.rampShearRate);
        return r;
    });
}

void SequenceRampDefineTable::insert(const SequenceRampRateRow &row)
{
    ensurePrepared();
    m_insert.bindValue(0, QVariant(row.sequenceId));
    m_insert.bindValue(1, row.rampStepNo);
    m_insert.bindValue(2, row.rampShearRate);
    exec(m_insert);
}

void SequenceRampDefineTable::removeOfSequence(qint64 sequenceId)
{
    ensurePrepared();
    m_delete.bindValue(0, QVariant(sequenceId));
    exec(m_delete);
}
