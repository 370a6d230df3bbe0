#include "qualification.h"
#include <cmath>

using namespace store;

namespace qualify {

namespace {
constexpr double kSecondsPerMinute = 60;
// Times are sums of seconds read back from the database: a hold that
// reaches the required minutes to within rounding has reached them.
constexpr double kTimeSlackSeconds = 1e-6;
}

double apparentViscosity(const TestResultRow &sample)
{
    return 100 * sample.shearStress / sample.shearRate;
}

bool counts(const TestResultRow &sample, double rate)
{
    return sample.typeId == 0 && std::abs(sample.shearRate - rate) <= Requirement::kRateTolerance * rate;
}

QualificationPass::QualificationPass(const Requirement &requirement)
    : m_requirement(requirement),
      m_persistSeconds(requirement.persistMinutes * kSecondsPerMinute),
      m_belowMinimum(requirement.minViscosity, m_persistSeconds),
      m_belowBreak(requirement.breakViscosity.value_or(0), m_persistSeconds)
{}

void QualificationPass::add(const TestResultRow &sample)
{
    if (!counts(sample, m_requirement.rate))
        return;
    const double mu = apparentViscosity(sample);
    const double t = sample.resultTime;
    // Nothing can be compared with a value that is not a number.
    if (!std::isfinite(mu) || !std::isfinite(t))
        return;
    ++m_counted;
    m_lastSeconds = t;

    // A higher peak moves the break: only a drop from the latest peak on counts.
    if (!m_peak || mu > *m_peak) {
        m_peak = mu;
        m_peakSeconds = t;
        m_belowBreak.restart();
    }
    if (m_requirement.breakViscosity)
        m_belowBreak.add(t, mu);

    if (!m_reachedSeconds) {
        if (mu >= m_requirement.minViscosity)
            m_reachedSeconds = t;
    } else {
        m_belowMinimum.add(t, mu);
    }
}

Qualification QualificationPass::result() const
{
    Qualification q;
    q.countedSamples = m_counted;
    if (m_peak) {
        q.peakViscosity = m_peak;
        q.peakMinutes = m_peakSeconds / kSecondsPerMinute;
    }
    if (m_reachedSeconds) {
        q.reachedMinutes = *m_reachedSeconds / kSecondsPerMinute;
        const double heldSeconds = m_belowMinimum.dropStart().value_or(m_lastSeconds) - *m_reachedSeconds;
        q.heldMinutes = heldSeconds / kSecondsPerMinute;
        q.passed = heldSeconds + kTimeSlackSeconds >= m_requirement.requiredMinutes * kSecondsPerMinute;
    }
    if (m_requirement.breakViscosity)
        if (const std::optional<double> start = m_belowBreak.dropStart())
            q.breakMinutes = *start / kSecondsPerMinute;
    return q;
}

Qualification qualifySamples(const Requirement &requirement, const std::vector<TestResultRow> &samples)
{
    QualificationPass pass(requirement);
    for (const TestResultRow &s : samples)
        pass.add(s);
    return pass.result();
}

} // namespace qualify
