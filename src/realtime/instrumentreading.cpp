/*
 * Turns a decoded frame's fields into a scaled reading, and derives apparent viscosity from a
 * reading.
 */
#include "instrumentreading.h"

namespace realtime {

InstrumentReading readingFromFrame(const kx720::FrameFields &fields, RotorBobPair &pair)
{
    InstrumentReading reading;
    reading.sampleTemperature = double(fields.field(3));
    // This must come before the shear rate is computed, because that step divides by the factor
    // this call updates.
    pair.setCombination(int(fields.field(7)));
    reading.motorSpeed = double(fields.field(6)) / 100.0;
    reading.shearRate = reading.motorSpeed / pair.factor;
    reading.shearStress = double(fields.field(4));
    reading.pH = double(fields.field(8)) / 10.0;
    return reading;
}

double apparentViscosity(const InstrumentReading &reading)
{
    // The tiny offset keeps a zero shear rate from dividing by zero.
    return reading.shearStress / (reading.shearRate + 0.000001) * 100.0;
}

} // namespace realtime
