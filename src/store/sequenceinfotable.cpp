/*
 * Reads and writes SEQUENCE_INFO rows, one per stored sequence, through statements prepared once
 * in prepareStatements and reached by each public method after ensurePrepared. Lookups by name or
 * by key share one column list and one row reader. Insert and update share one binder. removeNamed
 * deletes a sequence's rows in the two child tables before the sequence itself, all inside one
 * transaction.
 */
#include "sequenceinfotable.h"
#include "databaseconnection.h"
#include "storeerror.h"

namespace store {

using gateway::take;

namespace {
// The order of these columns is the order infoFrom reads them by index, 0 to 7; a column added or
// moved here must move there too.
const char kColumns[] = "SELECT SEQUENCE_ID, SEQUENCE_NAME, TIME_BEFORE_READ, RAMP_SAMPLE_RATE, SAMPLE_POINTS_AVERAGE, "
                        "SHUT_DOWN_ATIME, SHUT_DOWN_VISC, SAMPLE_INTERVAL";

SequenceInfoRow infoFrom(const QSqlQuery &q)
{
    SequenceInfoRow r;
    take(q.value(0), r.sequenceId);
    take(q.value(1), r.sequenceName);
    take(q.value(2), r.timeBeforeRead);
    take(q.value(3), r.rampSampleRate);
    take(q.value(4), r.samplePointsAverage);
    take(q.value(5), r.shutDownTime);
    take(q.value(6), r.shutDownViscosity);
    take(q.value(7), r.sampleInterval);
    return r;
}

} // namespace

void SequenceInfoTable::prepareStatements()
{
    m_byName = prepare(QString::fromLatin1(kColumns) + QStringLiteral(" FROM SEQUENCE_INFO Where SEQUENCE_NAME = ?"));
    m_byId = prepare(QString::fromLatin1(kColumns) + QStringLiteral(" FROM SEQUENCE_INFO Where SEQUENCE_ID = ?"));
    m_names = prepare(QStringLiteral("SELECT SEQUENCE_NAME FROM SEQUENCE_INFO ORDER BY SEQUENCE_NAME"));
    // SEQUENCE_ID is never bound, so the database assigns it and RETURNING hands it back for
    // insert to read through execReturningKey.
    m_insert = prepare(QStringLiteral(
        "INSERT INTO SEQUENCE_INFO (SEQUENCE_NAME, TIME_BEFORE_READ, RAMP_SAMPLE_RATE, SAMPLE_POINTS_AVERAGE, "
        "SHUT_DOWN_ATIME, SHUT_DOWN_VISC, SAMPLE_INTERVAL) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING SEQUENCE_ID"));
    // Parameters 0 to 6 match the insert's, so bindRow fills both statements; parameter 7 is the
    // key of the row to rewrite.
    m_update = prepare(
        QStringLiteral("UPDATE SEQUENCE_INFO SET SEQUENCE_NAME = ?, TIME_BEFORE_READ = ?, RAMP_SAMPLE_RATE = ?, "
                       "SAMPLE_POINTS_AVERAGE = ?, SHUT_DOWN_ATIME = ?, SHUT_DOWN_VISC = ?, SAMPLE_INTERVAL = ? WHERE "
                       "SEQUENCE_ID = ?"));
    // Both child deletes find their rows through a subquery on the sequence name, so they match
    // only while the SEQUENCE_INFO row still exists.
    m_deleteRamps = prepare(QStringLiteral("DELETE FROM SEQUENCE_RAMP WHERE SEQUENCE_ID IN (SELECT SEQUENCE_ID FROM "
                                           "SEQUENCE_INFO WHERE SEQUENCE_NAME = ?)"));
    m_deleteDefine = prepare(QStringLiteral("DELETE FROM SEQUENCE_RAMP_DEFINE WHERE SEQUENCE_ID IN (SELECT SEQUENCE_ID "
                                            "FROM SEQUENCE_INFO WHERE SEQUENCE_NAME = ?)"));
    m_delete = prepare(QStringLiteral("DELETE FROM SEQUENCE_INFO WHERE SEQUENCE_NAME = ?"));
}

bool SequenceInfoTable::exists(const QString &name)
{
    ensurePrepared();
    bindText(m_byName, 0, name, 40, "SEQUENCE_NAME");
    m_byName.setForwardOnly(true);
    exec(m_byName);
    const bool found = m_byName.next();
    // When a row was found, finish drops the rest of the result so the statement is free for its
    // next use.
    if (found)
        m_byName.finish();
    else
        finishRows(m_byName);
    return found;
}

int SequenceInfoTable::wholeSeconds(double seconds)
{
    // For example, 2.5 gives 2, 3.5 gives 4 and 2.6 gives 3.
    return gateway::roundHalfEven(seconds);
}

QStringList SequenceInfoTable::sequenceNames()
{
    ensurePrepared();
    return readAll<QString>(m_names, [](const QSqlQuery &q) { return q.value(0).toString(); });
}

std::optional<SequenceInfoRow> SequenceInfoTable::find(const QString &name)
{
    ensurePrepared();
    bindText(m_byName, 0, name, 40, "SEQUENCE_NAME");
    return readOne<SequenceInfoRow>(m_byName, infoFrom);
}

std::optional<SequenceInfoRow> SequenceInfoTable::findById(qint64 id)
{
    ensurePrepared();
    m_byId.bindValue(0, QVariant(id));
    return readOne<SequenceInfoRow>(m_byId, infoFrom);
}

void SequenceInfoTable::bindRow(QSqlQuery &q, const SequenceInfoRow &row)
{
    bindText(q, 0, row.sequenceName, 40, "SEQUENCE_NAME");
    q.bindValue(1, row.timeBeforeRead);
    q.bindValue(2, row.rampSampleRate);
    q.bindValue(3, row.samplePointsAverage);
    q.bindValue(4, row.shutDownTime);
    q.bindValue(5, row.shutDownViscosity);
    q.bindValue(6, double(row.sampleInterval));
}

qint64 SequenceInfoTable::insert(const SequenceInfoRow &row)
{
    ensurePrepared();
    bindRow(m_insert, row);
    return execReturningKey(m_insert).toLongLong();
}

void SequenceInfoTable::update(const SequenceInfoRow &row)
{
    ensurePrepared();
    bindRow(m_update, row);
    m_update.bindValue(7, QVariant(row.sequenceId));
    exec(m_update);
}

void SequenceInfoTable::removeNamed(const QString &name)
{
    ensurePrepared();
    // The steps and the ramp staircase go with their sequence, all or nothing.
    connection()->runInTransaction([&] {
        // The children go first: deleting the SEQUENCE_INFO row first would leave the two child
        // subqueries with nothing to match, and the child rows would stay.
        for (QSqlQuery *q : {&m_deleteRamps, &m_deleteDefine, &m_delete}) {
            bindText(*q, 0, name, 40, "SEQUENCE_NAME");
            exec(*q);
        }
    });
}

} // namespace store
