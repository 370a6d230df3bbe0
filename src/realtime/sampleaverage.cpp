/*
 * Sums the five measured values of each reading as it arrives and divides by the count only when
 * mean() is asked. Every other field of the result is copied from the caller's latest reading.
 * reset() clears both the sums and the count.
 */
#include "sampleaverage.h"

namespace realtime {

void SampleAverage::add(const InstrumentReading &reading)
{
    m_sums.pH += reading.pH;
    m_sums.sampleTemperature += reading.sampleTemperature;
    m_sums.shearRate += reading.shearRate;
    m_sums.pressure += reading.pressure;
    m_sums.shearStress += reading.shearStress;
    ++m_count;
}

InstrumentReading SampleAverage::mean(const InstrumentReading &latest) const
{
    InstrumentReading avg = latest;
    avg.pH = m_sums.pH / m_count;
    avg.sampleTemperature = m_sums.sampleTemperature / m_count;
    avg.shearRate = m_sums.shearRate / m_count;
    avg.pressure = m_sums.pressure / m_count;
    avg.shearStress = m_sums.shearStress / m_count;
    return avg;
}

} // namespace realtime
