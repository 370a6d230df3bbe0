/*
 * Reads, adds and deletes the step rows of one sequence in SEQUENCE_RAMP, keyed by SEQUENCE_ID.
 * Each method first calls ensurePrepared so that the three statements exist. removeOfSequence
 * deletes every step of the sequence and runs no transaction of its own.
 */
#include "sequenceramptable.h"
#include "databaseconnection.h"

namespace store {

using gateway::take;

void SequenceRampTable::prepareStatements()
{
    // stepsOf reads these nine columns by index 0 to 8, so their order here fixes the field each
    // one lands in; ORDER BY RAMP_NO returns the steps in sequence order.
    m_detail = prepare(QStringLiteral(
        "SELECT SEQUENCE_RAMP_ID, SEQUENCE_ID, RAMP_NO, RAMP_ELAPSE_TIME, RAMP_TEMP, RAMP_START_ERROR, SHEAR_RATE, "
        "RUN_RAMP, RECORD_RATE FROM SEQUENCE_RAMP Where SEQUENCE_ID = ? ORDER BY RAMP_NO"));
    // SEQUENCE_RAMP_ID is not listed, so the database assigns it; insert binds the other eight
    // columns in this order.
    m_insert = prepare(QStringLiteral(
        "INSERT INTO SEQUENCE_RAMP (SEQUENCE_ID, RAMP_NO, RAMP_ELAPSE_TIME, RAMP_TEMP, RAMP_START_ERROR, SHEAR_RATE, "
        "RUN_RAMP, RECORD_RATE) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    m_delete = prepare(QStringLiteral("DELETE FROM SEQUENCE_RAMP WHERE SEQUENCE_ID = ?"));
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

} // namespace store
