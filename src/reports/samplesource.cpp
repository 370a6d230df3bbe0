/*
 * Feeds report painters one sample at a time, either from a vector the caller holds or from rows
 * sorted into the printed report's order.
 */
#include "samplesource.h"
#include <algorithm>

using namespace store;

namespace reports {

bool VectorSampleSource::next(TestResultRow &row)
{
    // The referenced vector must outlive the source.
    if (m_next >= m_rows.size())
        return false;
    row = m_rows[m_next++];
    return true;
}

std::vector<TestResultRow> orderedByRampStepTime(std::vector<TestResultRow> rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const TestResultRow &a, const TestResultRow &b) {
        if (a.rampNo != b.rampNo)
            return a.rampNo < b.rampNo;
        if (a.rampStepNo != b.rampStepNo)
            return a.rampStepNo < b.rampStepNo;
        return a.resultTime < b.resultTime;
    });
    return rows;
}

} // namespace reports
