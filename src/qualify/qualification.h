#pragma once
#include "dropwatch.h"
#include "requirement.h"
#include "store/records.h"
#include <optional>
#include <vector>

namespace qualify {

// How a test met a requirement. Times in minutes from the start of the test,
// viscosities in cP; a time that never came is empty.
struct Qualification
{
    std::optional<double> peakViscosity;
    std::optional<double> peakMinutes;    // the earliest time of the peak
    std::optional<double> reachedMinutes; // first viscosity at or above the minimum
    double heldMinutes = 0;               // from reached to the first drop below the minimum after it
    std::optional<double> breakMinutes;   // first drop below the break level at or after the peak
    bool passed = false;
    qint64 countedSamples = 0;

    bool operator==(const Qualification &) const = default;
};

// Apparent viscosity of a sample in cP.
double apparentViscosity(const store::TestResultRow &sample);
// Whether a sample is judged: a normal-step sample within the rate's tolerance.
bool counts(const store::TestResultRow &sample, double rate);

// One pass over a test's samples in time order: constant work and memory
// per sample, so a sample can be added as it is stored, and the state so
// far read at any time.
class QualificationPass
{
public:
    explicit QualificationPass(const Requirement &requirement);

    void add(const store::TestResultRow &sample);
    // The qualification, taking the samples added so far as the whole test.
    Qualification result() const;
    // Whether the viscosity, once reached, has fallen below the minimum for
    // the persistence: true from the sample that shows it on, whatever the
    // samples after it hold.
    bool belowRequirement() const { return m_belowMinimum.dropConfirmed(); }

private:
    Requirement m_requirement;
    double m_persistSeconds;
    qint64 m_counted = 0;
    double m_lastSeconds = 0;
    std::optional<double> m_peak;
    double m_peakSeconds = 0;
    std::optional<double> m_reachedSeconds;
    DropWatch m_belowMinimum; // fed from the sample after reached on
    DropWatch m_belowBreak;   // fed from the latest peak on
};

Qualification qualifySamples(const Requirement &requirement, const std::vector<store::TestResultRow> &samples);

} // namespace qualify
