#pragma once
#include "instrumentreading.h"

namespace realtime {

// The readings of one sample, summed as they are taken.
class SampleAverage
{
public:
    void add(const InstrumentReading &reading);
    int count() const { return m_count; }
    // The means; other values (motor speed) from `latest`. Needs count() > 0.
    InstrumentReading mean(const InstrumentReading &latest) const;
    void reset() { *this = SampleAverage{}; }

private:
    InstrumentReading m_sums;
    int m_count = 0;
};

} // namespace realtime
