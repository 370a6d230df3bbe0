#pragma once
#include "store/records.h"
#include "store/testresulttable.h"
#include <QtGlobal>
#include <vector>

namespace reports {

// A forward pass over the samples of one test. Reports pull rows one at a
// time so that a test of a million samples never has to be copied.
class SampleSource
{
public:
    virtual ~SampleSource() = default;
    virtual qint64 count() const = 0;
    // Fills row with the next sample; false when there is none left.
    virtual bool next(store::TestResultRow &row) = 0;
};

// Samples the caller already holds (the open test), in the caller's order.
class VectorSampleSource : public SampleSource
{
public:
    explicit VectorSampleSource(const std::vector<store::TestResultRow> &rows) : m_rows(rows) {}
    qint64 count() const override { return qint64(m_rows.size()); }
    bool next(store::TestResultRow &row) override;

private:
    const std::vector<store::TestResultRow> &m_rows;
    size_t m_next = 0;
};

// Samples streamed from the database by the TEST_RESULT gateway. Throws
// StoreError when the query cannot run or a row cannot be read. Run no other
// statement on the connection while the source is being read.
class DatabaseSampleSource : public SampleSource
{
public:
    using Order = store::TestResultStream::Order;

    DatabaseSampleSource(store::DatabaseConnection *connection, qint64 testId, Order order)
        : m_stream(connection, testId, order)
    {}
    qint64 count() const override { return m_stream.count(); }
    bool next(store::TestResultRow &row) override { return m_stream.next(row); }

private:
    store::TestResultStream m_stream;
};

// Orders samples the way the printed data report lists them: by ramp, ramp
// step and time (stable, so equal keys keep their stored order).
std::vector<store::TestResultRow> orderedByRampStepTime(std::vector<store::TestResultRow> rows);

} // namespace reports
