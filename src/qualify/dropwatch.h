#pragma once
#include <optional>

namespace qualify {

// Finds the first drop below a level in samples fed in time order: a sample
// below the level starts a drop when no sample within the persistence after
// it is at or above the level (a test that ends sooner counts to its end).
//
// One pending start is enough: a sample at or above the level cancels every
// pending start in the persistence before it, i.e. all of them, since the
// earliest pending start is the oldest; and once a sample lies past the
// persistence of the pending start, that start is a drop. Each sample costs
// constant work, with no look-back.
class DropWatch
{
public:
    DropWatch(double level, double persistSeconds) : m_level(level), m_persist(persistSeconds) {}

    void add(double seconds, double value)
    {
        if (m_drop)
            return;
        if (m_pending && seconds > *m_pending + m_persist) {
            m_drop = m_pending;
            return;
        }
        if (value < m_level) {
            if (!m_pending)
                m_pending = seconds;
        } else {
            m_pending.reset();
        }
    }
    // Forgets everything fed so far.
    void restart()
    {
        m_pending.reset();
        m_drop.reset();
    }
    // The start of the first drop, taking the samples fed so far as the
    // whole test.
    std::optional<double> dropStart() const { return m_drop ? m_drop : m_pending; }
    // Whether a drop has already lasted the persistence, whatever follows.
    bool dropConfirmed() const { return m_drop.has_value(); }

private:
    double m_level;
    double m_persist;
    std::optional<double> m_pending;
    std::optional<double> m_drop;
};

} // namespace qualify
