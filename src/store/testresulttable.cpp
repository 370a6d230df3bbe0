/*
 * Reads and writes the TEST_RESULT samples of a test. The static readers prepare a fresh
 * forward-only query on the connection for each call, rather than using the per-generation
 * statements that insert() and removeOfTest() use. fetchAll() collects rows, reporting progress
 * and checking for cancellation every 2048 rows, and it turns a loop that ended on an error into a
 * throw. TestResultStream instead hands out rows one at a time. insert() records each sample
 * through the connection's ChangeRecorder when one is present.
 */
#include "testresulttable.h"
#include "databaseconnection.h"
#include "changerecorder.h"
#include "sqlstatements.h"
#include "storeerror.h"
#include <QSqlError>
#include <algorithm>
#include <cmath>

namespace store {

namespace {
#define SELECT_SAMPLES                                                                                                 \
    "SELECT TEST_RESULT_ID, TEST_ID, RAMP_NO, RAMP_STEP_NO, RESULT_TIME, RESULT_SAMPLE_TEMP, "                         \
    "RESULT_PRESS, RESULT_SHEAR_RATE, RESULT_SHEAR_STRESS, RESULT_TYPE_ID, RESULT_BATH_TEMP "                          \
    "FROM TEST_RESULT Where TEST_ID = ? "
// TEST_RESULT_ID breaks ties between equal times, so samples with the same RESULT_TIME come back
// in insertion-key order.
const char kDetail[] = SELECT_SAMPLES "ORDER BY RESULT_TIME, TEST_RESULT_ID";
const char kByRampStepTime[] = SELECT_SAMPLES "ORDER BY RAMP_NO, RAMP_STEP_NO, RESULT_TIME, TEST_RESULT_ID";
const char kCount[] = "SELECT COUNT(*) FROM TEST_RESULT WHERE TEST_ID = ?";
// The index on (TEST_ID, RESULT_TIME) answers this without a scan.
const char kLast[] = SELECT_SAMPLES "ORDER BY RESULT_TIME DESC, TEST_RESULT_ID DESC LIMIT 1";
// Keys only grow: what was stored after a reader's last look has a larger one.
const char kAfterKey[] = SELECT_SAMPLES "AND TEST_RESULT_ID > ? ORDER BY TEST_RESULT_ID";
#undef SELECT_SAMPLES

// Rows between two progress reports: often enough for a bar and a prompt
// Cancel, rarely enough to cost nothing per row.
constexpr qint64 kProgressRows = 2048;

// NULL columns read as the defaults (0).
void readRow(const QSqlQuery &query, TestResultRow &row)
{
    // Column c of the SELECT goes to row[c] by position, so the SELECT lists the columns in the
    // row's own order.
    for (int c = 0; c < TestResultRow::columnCount; ++c) {
        const QVariant v = query.value(c);
        row[c] = v.isNull() ? 0.0 : v.toDouble();
    }
}

// rowCount is used only as the total passed to progress; the loop runs until the query ends,
// whatever the count said.
void fetchAll(QSqlQuery &query, std::vector<TestResultRow> &out, const ReadProgress &progress = {}, qint64 rowCount = 0)
{
    out.clear(); // keeps any reserved capacity
    qint64 nextReport = kProgressRows;
    while (query.next()) {
        TestResultRow row;
        readRow(query, row);
        out.push_back(row);
        // With a progress callback, reports go out at 2048, 4096, 6144 rows and so on. A false
        // return finishes the query and throws Cancelled.
        if (progress && qint64(out.size()) == nextReport) {
            nextReport += kProgressRows;
            if (!progress(qint64(out.size()), rowCount)) {
                query.finish();
                throw StoreError(StoreError::Code::Cancelled, -1, QStringLiteral("The read was cancelled."));
            }
        }
    }
    const QSqlError error = query.lastError();
    query.finish();
    // A loop that ended on an error is not the end of the samples.
    if (error.isValid())
        throw StoreError::fromDriver(error);
    // Every row is in: a stop asked for now changes nothing.
    if (progress)
        progress(qint64(out.size()), rowCount);
}
} // namespace

void TestResultTable::prepareStatements()
{
    m_insert = prepare(QStringLiteral(
        "INSERT INTO TEST_RESULT (TEST_ID, RAMP_NO, RAMP_STEP_NO, RESULT_TIME, RESULT_SAMPLE_TEMP, RESULT_PRESS, "
        "RESULT_SHEAR_RATE, RESULT_SHEAR_STRESS, RESULT_TYPE_ID, RESULT_BATH_TEMP) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?) "
        "RETURNING TEST_RESULT_ID"));
    m_delete = prepare(QStringLiteral("DELETE FROM TEST_RESULT WHERE TEST_ID = ?"));
}

std::vector<TestResultRow> TestResultTable::readSamples(DatabaseConnection *connection, qint64 testId,
                                                        const ReadProgress &progress)
{
    if (!connection)
        throw StoreError(StoreError::Code::NotOpen, -1, QStringLiteral("No database connection."));
    connection->requireOpen();
    QSqlQuery query(connection->database());
    query.setForwardOnly(true);
    if (!query.prepare(QString::fromLatin1(kDetail)))
        throw StoreError::fromDriver(query.lastError());
    // Counted from the index first: a million samples then fill one
    // allocation, and progress has its total.
    std::vector<TestResultRow> rows;
    // The count is best-effort: a failed prepare, exec or fetch leaves 0, which only costs the
    // reservation and the progress total. std::max keeps a negative value from reaching reserve().
    qint64 rowCount = 0;
    {
        QSqlQuery count(connection->database());
        count.setForwardOnly(true);
        if (count.prepare(QString::fromLatin1(kCount))) {
            count.bindValue(0, QVariant(testId));
            if (count.exec() && count.next())
                rowCount = std::max<qint64>(0, count.value(0).toLongLong());
        }
        rows.reserve(std::size_t(rowCount));
    }
    // The first report is (0, total), made before the samples query runs, so the caller can cancel
    // before any row is read.
    if (progress && !progress(0, rowCount))
        throw StoreError(StoreError::Code::Cancelled, -1, QStringLiteral("The read was cancelled."));
    query.bindValue(0, QVariant(testId));
    if (!query.exec())
        throw StoreError::fromDriver(query.lastError());
    fetchAll(query, rows, progress, rowCount);
    return rows;
}

TestResultStream::TestResultStream(DatabaseConnection *connection, qint64 testId, Order order)
{
    if (!connection)
        throw StoreError(StoreError::Code::NotOpen, -1, QStringLiteral("No database connection."));
    connection->requireOpen();
    // Each query here takes testId as its only bound parameter.
    const auto run = [testId](QSqlQuery &query, const char *sql) {
        query.setForwardOnly(true);
        if (!query.prepare(QString::fromLatin1(sql)))
            throw StoreError::fromDriver(query.lastError());
        query.bindValue(0, testId);
        if (!query.exec())
            throw StoreError::fromDriver(query.lastError());
    };
    {
        // The count query must be gone before the rows are asked for: with
        // PostgreSQL a forward-only query that outlives the next one's start
        // cuts that one short when it is destroyed.
        QSqlQuery counter(connection->database());
        run(counter, kCount);
        // Unlike readSamples, a count that cannot be read throws here rather than falling back to
        // 0.
        if (!counter.next())
            throw StoreError::fromDriver(counter.lastError());
        // m_count and the rows come from two separate queries run one after the other.
        m_count = counter.value(0).toLongLong();
    }
    // The row query is created only after counter has gone out of scope, as the comment above
    // requires.
    m_query = QSqlQuery(connection->database());
    run(m_query, order == Order::ByTime ? kDetail : kByRampStepTime);
}

bool TestResultStream::next(TestResultRow &row)
{
    if (!m_query.next()) {
        const QSqlError error = m_query.lastError();
        m_query.finish();
        // Ending on an error is not the end of the samples: a damaged
        // database must never pass for a shorter test.
        if (error.isValid())
            throw StoreError::fromDriver(error);
        // False is returned only after a clean end; the query is finished by then.
        return false;
    }
    readRow(m_query, row);
    return true;
}

std::optional<double> TestResultTable::lastResultTime(DatabaseConnection *connection, qint64 testId)
{
    QSqlQuery q =
        sql::prepare(connection, QStringLiteral("SELECT MAX(RESULT_TIME) FROM TEST_RESULT WHERE TEST_ID = ?"));
    q.bindValue(0, testId);
    sql::exec(q);
    // MAX over no rows gives one row holding NULL, which is returned as nullopt below.
    const QVariant last = q.next() ? q.value(0) : QVariant();
    const QSqlError error = q.lastError();
    q.finish();
    if (error.isValid())
        throw StoreError::fromDriver(error);
    if (last.isNull())
        return std::nullopt;
    return last.toDouble();
}

void TestResultTable::removeOfTestNamed(DatabaseConnection *connection, const QString &testName)
{
    QSqlQuery q = sql::prepare(
        connection,
        QStringLiteral("DELETE FROM TEST_RESULT WHERE TEST_ID IN (SELECT TEST_ID FROM TEST_INFO WHERE TEST_NAME = ?)"));
    // Bound directly rather than through bindText, so no length check applies to the name here.
    q.bindValue(0, testName);
    sql::exec(q);
}

std::optional<TestResultRow> TestResultTable::readLastSample(DatabaseConnection *connection, qint64 testId)
{
    if (!connection)
        throw StoreError(StoreError::Code::NotOpen, -1, QStringLiteral("No database connection."));
    connection->requireOpen();
    QSqlQuery query(connection->database());
    query.setForwardOnly(true);
    if (!query.prepare(QString::fromLatin1(kLast)))
        throw StoreError::fromDriver(query.lastError());
    query.bindValue(0, QVariant(testId));
    if (!query.exec())
        throw StoreError::fromDriver(query.lastError());
    std::vector<TestResultRow> rows;
    // No progress callback is passed; LIMIT 1 gives this read at most one row.
    fetchAll(query, rows);
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

std::vector<TestResultRow> TestResultTable::readSamplesAfterKey(DatabaseConnection *connection, qint64 testId,
                                                                qint64 afterKey)
{
    if (!connection)
        throw StoreError(StoreError::Code::NotOpen, -1, QStringLiteral("No database connection."));
    connection->requireOpen();
    QSqlQuery query(connection->database());
    query.setForwardOnly(true);
    if (!query.prepare(QString::fromLatin1(kAfterKey)))
        throw StoreError::fromDriver(query.lastError());
    query.bindValue(0, QVariant(testId));
    // The caller passes the largest key it has seen. For example, 500 returns keys 501 and above,
    // in key order.
    query.bindValue(1, QVariant(afterKey));
    if (!query.exec())
        throw StoreError::fromDriver(query.lastError());
    std::vector<TestResultRow> rows;
    fetchAll(query, rows);
    return rows;
}

qint64 TestResultTable::insert(const TestResultRow &row)
{
    ensurePrepared();
    // The row holds testId as a double, rounded here to the integer key; for example, 12.0 becomes
    // 12.
    m_insert.bindValue(0, QVariant(qint64(std::llround(row.testId))));
    // Columns 0 (the sample key) and 1 (the test key) are not bound by this loop. Column c goes to
    // position c-1, so RAMP_NO, row[2], lands at position 1.
    for (int c = 2; c < TestResultRow::columnCount; ++c)
        m_insert.bindValue(c - 1, row[c]);
    ChangeRecorder *recorder = connection()->changeRecorder();
    // Without a recorder the insert runs alone; execReturningKey steps it to its end.
    if (!recorder)
        return execReturningKey(m_insert).toLongLong();
    // The sample and its part of the test's digest go in together.
    qint64 key = 0;
    connection()->runInTransaction([&] {
        key = execReturningKey(m_insert).toLongLong();
        // The recorder receives the stored form of the sample: the key the database gave and the
        // rounded test key.
        TestResultRow stored = row;
        stored.testResultId = double(key);
        stored.testId = double(std::llround(row.testId));
        recorder->sampleStored(*connection(), stored);
    });
    return key;
}

void TestResultTable::removeOfTest(qint64 testId)
{
    ensurePrepared();
    // Deletes by key, while removeOfTestNamed() deletes through the test's name.
    m_delete.bindValue(0, QVariant(testId));
    exec(m_delete);
}

} // namespace store
