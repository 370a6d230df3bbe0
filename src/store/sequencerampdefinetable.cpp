/*
 * Reads, adds and deletes the ramp staircase rows of one sequence, keyed by SEQUENCE_ID, through
 * three statements prepared once and reached after ensurePrepared.
 */
#include "sequencerampdefinetable.h"
#include "databaseconnection.h"

namespace store {

using gateway::take;

void SequenceRampDefineTable::prepareStatements()
{
    // ORDER BY RAMP_STEP_NO returns the steps in staircase order, and rampRatesOf reads these
    // columns by index 0 to 3 in this order.
    m_detail = prepare(
        QStringLiteral("SELECT SEQUENCE_DEF_ID, SEQUENCE_ID, RAMP_STEP_NO, RAMP_SHEAR_RATE FROM SEQUENCE_RAMP_DEFINE "
                       "Where SEQUENCE_ID = ? ORDER BY RAMP_STEP_NO"));
    // SEQUENCE_DEF_ID is left out, so the database assigns it and the row's own value is ignored.
    m_insert = prepare(QStringLiteral(
        "INSERT INTO SEQUENCE_RAMP_DEFINE (SEQUENCE_ID, RAMP_STEP_NO, RAMP_SHEAR_RATE) VALUES (?, ?, ?)"));
    m_delete = prepare(QStringLiteral("DELETE FROM SEQUENCE_RAMP_DEFINE WHERE SEQUENCE_ID = ?"));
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

} // namespace store
