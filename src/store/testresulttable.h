#pragma once
#include "records.h"
#include "tablegateway.h"
#include <functional>
#include <optional>
#include <vector>

namespace store {

// Told now and then how far a long read has come: rows read so far of the
// rows counted when it began (0 when the count failed; more rows than that
// when samples were stored meanwhile). Returning false stops the read.
using ReadProgress = std::function<bool(qint64 rowsRead, qint64 rowCount)>;

// The samples of one test straight from the database, one row at a time, so
// that a test of a million samples is never copied. Throws StoreError when
// the query cannot run or a row cannot be read: ending on an error is never
// taken for the end of the samples. Run no other statement on the
// connection while the stream is being read (PostgreSQL streams the rows).
class TestResultStream
{
public:
    enum class Order {
        ByTime,         // as stored: RESULT_TIME
        ByRampStepTime, // RAMP_NO, RAMP_STEP_NO, RESULT_TIME
    };

    TestResultStream(DatabaseConnection *connection, qint64 testId, Order order);
    // The samples counted when the stream was opened.
    qint64 count() const { return m_count; }
    // Fills row with the next sample; false after the last one.
    bool next(TestResultRow &row);

private:
    QSqlQuery m_query;
    qint64 m_count = 0;
};

// Gateway of TEST_RESULT: the stored samples of a test, held as plain
// TestResultRow values so that tests of a million samples stay compact.
class TestResultTable : public TableGateway
{
public:
    TestResultTable() = default;
    // Connected at once: throws StoreError(NotOpen) on an unopened connection.
    explicit TestResultTable(DatabaseConnection *connection) { connectTo(connection); }

    // Inserts one sample (its testResultId is ignored) and returns its key.
    // The row is committed (or part of the caller's open transaction) when
    // this returns.
    qint64 insert(const TestResultRow &row);
    // Deletes every sample of the test.
    void removeOfTest(qint64 testId);

    // Reads all samples of a test in RESULT_TIME order, in one allocation.
    // A read that progress stops throws StoreError Cancelled: its rows are
    // never handed back as if they were the whole test.
    static std::vector<TestResultRow> readSamples(DatabaseConnection *connection, qint64 testId,
                                                  const ReadProgress &progress = {});
    // The highest RESULT_TIME stored for the test, nothing when it has no timed sample.
    static std::optional<double> lastResultTime(DatabaseConnection *connection, qint64 testId);
    // Deletes every sample of the tests of that name (inside the caller's transaction).
    static void removeOfTestNamed(DatabaseConnection *connection, const QString &testName);
    // The test's latest sample (highest RESULT_TIME), nothing when it has none.
    static std::optional<TestResultRow> readLastSample(DatabaseConnection *connection, qint64 testId);
    // The test's samples stored after the one keyed afterKey (0: all), in
    // key order, i.e. the order they were stored: a reader's live tail.
    static std::vector<TestResultRow> readSamplesAfterKey(DatabaseConnection *connection, qint64 testId,
                                                          qint64 afterKey);

protected:
    void prepareStatements() override;

private:
    QSqlQuery m_insert, m_delete;
};

} // namespace store
