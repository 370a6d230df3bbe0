#include "shutdownwindow.h"
#include <algorithm>
#include <cmath>

using namespace store;

namespace realtime {

namespace {
// Below this the rotor stands still (about 0.006 rpm on bob B1): a stress
// over it is no viscosity of the fluid.
constexpr double kLeastShearRate = 0.01; // 1/s
}

QString ShutDownWindow::Verdict::describe() const
{
    return QStringLiteral("mean viscosity %1 cP over %2 min %3 %4 cP")
        .arg(meanViscosity, 0, 'f', 1)
        .arg(minutes)
        .arg(shutDown ? QStringLiteral("below") : QStringLiteral("not below"))
        .arg(limit);
}

ShutDownWindow::ShutDownWindow(double minutes, double limitCp)
    : m_minutes(std::isfinite(minutes) ? std::max(0.0, minutes) : 0.0),
      m_limit(std::isfinite(limitCp) ? limitCp : 0.0)
{}

void ShutDownWindow::restartAt(double testSeconds)
{
    m_from = testSeconds;
    m_sum = 0;
    m_count = 0;
}

std::optional<ShutDownWindow::Verdict> ShutDownWindow::add(const TestResultRow &sample)
{
    if (!isActive() || sample.typeId != 0)
        return std::nullopt;
    if (std::isfinite(sample.shearRate) && sample.shearRate >= kLeastShearRate && std::isfinite(sample.shearStress)) {
        m_sum += 100.0 * sample.shearStress / sample.shearRate;
        ++m_count;
    }
    if (sample.resultTime - m_from < m_minutes * 60)
        return std::nullopt;
    const double from = m_from;
    const double sum = m_sum;
    const int count = m_count;
    restartAt(sample.resultTime);
    // Nothing measured (the rotor stood still throughout): nothing to judge.
    if (count == 0)
        return std::nullopt;
    Verdict v;
    v.meanViscosity = sum / count;
    v.samples = count;
    v.fromSeconds = from;
    v.toSeconds = sample.resultTime;
    v.minutes = m_minutes;
    v.limit = m_limit;
    v.shutDown = v.meanViscosity < m_limit;
    return v;
}

} // namespace realtime
