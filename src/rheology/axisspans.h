#pragma once

// The narrowest range a chart axis of each quantity shows, so that an
// instrument's last-digit noise on a steady value does not look like a swing
// across the whole plot. Wider data keeps its own range.
namespace axisspan {

constexpr double kPH = 1.0;              // pH units
constexpr double kTemperatureF = 10.0;   // °F
constexpr double kTemperatureC = 5.0;    // °C, about 10 °F
constexpr double kViscosityCP = 10.0;    // cP
constexpr double kShearRate = 10.0;      // 1/s
constexpr double kShearStressDyn = 10.0; // dyn/cm²
constexpr double kShearStressLb = 2.0;   // lb/100ft², about 10 dyn/cm²
constexpr double kTimeMinutes = 1.0;     // min
constexpr double kTimeSeconds = 60.0;    // s

} // namespace axisspan
