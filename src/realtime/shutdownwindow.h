#pragma once
#include "store/records.h"
#include <QString>
#include <optional>

namespace realtime {

// The automatic shut-down rule of a running test: the mean apparent
// viscosity (100 × shear stress / shear rate, cP, as the unit window shows
// it) of the normal-step samples over a stated number of minutes of test
// time, judged against a limit.
//
// Windows follow each other: the first opens at the start of the run (or at
// the point a resumed run takes up its schedule), and each is judged at the
// first normal-step sample that brings the test time it covers to the
// stated minutes; the next one opens there. Test time, not a count of
// samples: steps may record at their own rate. Ramp samples and samples of
// a rotor at rest (no apparent viscosity) stay out of the mean. A limit of
// 0 or below turns the rule off.
class ShutDownWindow
{
public:
    struct Verdict
    {
        bool shutDown = false;
        double meanViscosity = 0; // cP
        int samples = 0;          // samples in the mean
        double fromSeconds = 0;   // test time the window covered
        double toSeconds = 0;
        double minutes = 0; // the rule it was judged by
        double limit = 0;   // cP

        // "mean viscosity 41.2 cP over 20 min below 50 cP"
        QString describe() const;
    };

    ShutDownWindow() = default;
    ShutDownWindow(double minutes, double limitCp);

    bool isActive() const { return m_limit > 0; }
    // Forgets the open window and opens a new one at this test second.
    void restartAt(double testSeconds);
    // A stored sample; a verdict when it completes the window.
    std::optional<Verdict> add(const store::TestResultRow &sample);

private:
    double m_minutes = 20;
    double m_limit = 0;
    double m_from = 0;
    double m_sum = 0;
    int m_count = 0;
};

} // namespace realtime
