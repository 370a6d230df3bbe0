/*
 * Quantities and labels behind the saved-test charts: how many chart types each mode has and their
 * list texts, which types accept an overlay, viscosity from shear stress and rate, and conversion
 * of stress and temperature into the chosen unit system. The list texts are in the same order as
 * the ChartType2D and ChartType3D values, so a list index is the chart type.
 */
#include "charttypes.h"
#include "sequences/unitsystem.h"

using namespace sequences;
using namespace store;

namespace review {

namespace {
constexpr double kOpeningOffset = 0.0001;
constexpr double kChartOffset = 0.0000001;
// 4.788 dyn/cm² per lb/100 ft², so 47.88 dyn/cm² shows as 10 under EI.
constexpr double kDynPerCm2PerLbfPer100SqFt = 478.8 / 100;
}

int chartTypeCount(ChartMode mode)
{
    return mode == ChartMode::TwoD ? 6 : 3;
}

QStringList chartTypeTexts(ChartMode mode)
{
    if (mode == ChartMode::TwoD)
        return {QStringLiteral("Visc, Temp Vs Time"),   QStringLiteral("Shr. Stress Vs. Shr. Rate"),
                QStringLiteral("Visc Vs. Sample Temp"), QStringLiteral("Viscosity Vs. Shear Rate"),
                QStringLiteral("Shr. Stress Vs. Time"), QStringLiteral("Visc Vs. Time")};
    return {QStringLiteral("Visc Vs. Rate, Time"), QStringLiteral("Visc Vs. Rate, Temp"),
            QStringLiteral("Visc Vs. Temp, Time")};
}

bool isValidChartType(ChartMode mode, int type)
{
    return type >= 0 && type < chartTypeCount(mode);
}

bool isOverlappable(ChartMode mode, int type)
{
    // Only 2D types 1 to 5 qualify; type 0 and every 3D type do not.
    return mode == ChartMode::TwoD && type > ViscTempTime && type < chartTypeCount(mode);
}

double openingViscosity(const TestResultRow &s)
{
    // With stress 50 and rate 100 this gives about 50 cP; at a zero rate the offset keeps the
    // result finite, though very large.
    return 100 * s.shearStress / (kOpeningOffset + s.shearRate);
}

double chartViscosity(const TestResultRow &s)
{
    return 100 * s.shearStress / (kChartOffset + s.shearRate);
}

bool isRampSample(const TestResultRow &s)
{
    // Any nonzero typeId marks a ramp sample, and the NoRamp filter leaves those out.
    return s.typeId != 0;
}

double displayedStress(double dynPerCm2, int unitSystem)
{
    return unitSystem == UnitSystem::EI ? dynPerCm2 / kDynPerCm2PerLbfPer100SqFt : dynPerCm2;
}

QString stressAxisLabel(int unitSystem)
{
    return unitSystem == UnitSystem::EI ? QStringLiteral("Shear Stress (lb/100ft2)")
                                        : QStringLiteral("Shear Stress (dyn/cm2)");
}

double displayedTemperature(double fahrenheit, int unitSystem)
{
    // Stored temperatures are °F: 212 shows as 100 under SI, and stays 212 otherwise.
    return unitSystem == UnitSystem::SI ? (fahrenheit - 32) / 1.8 : fahrenheit;
}

QString temperatureAxisLabel(int unitSystem)
{
    return unitSystem == UnitSystem::SI ? QStringLiteral("Sample Temperature (°C)")
                                        : QStringLiteral("Sample Temperature (°F)");
}

} // namespace review
