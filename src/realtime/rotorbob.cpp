/*
 * Gives each rotor/bob combination number 1 to 6 a speed factor, found by dividing kBaseFactor by
 * a fixed divisor per number. It also maps text keys to those numbers.
 */
#include "rotorbob.h"

#include <array>

namespace realtime {

std::optional<double> RotorBobPair::factorFor(int combination)
{
    switch (combination) {
    case 1:
        return kBaseFactor;
    case 2:
        // For example, 0.58744 / 3.185 gives about 0.1844.
        return kBaseFactor / 3.185;
    case 3:
        // Combinations 3 and 4 share the same factor.
        return kBaseFactor / 0.22146;
    case 4:
        return kBaseFactor / 0.22146;
    case 5:
        return kBaseFactor / 0.4995;
    case 6:
        return kBaseFactor / 0.15743;
    default:
        return std::nullopt;
    }
}

void RotorBobPair::setCombination(int number)
{
    combination = number;
    // An unknown number still replaces the combination, but the previous factor stays.
    if (const auto known = factorFor(number))
        factor = *known;
}

std::optional<RotorBobPair> RotorBobPair::fromKey(std::string_view key)
{
    struct Entry
    {
        std::string_view key;
        int combination;
    };
    // Keys are compared exactly, so a lower-case "r1b4" is not found.
    static constexpr std::array<Entry, 6> table{{
        {"R1B1", 1},
        {"R2B1", 2},
        {"R3B1", 3},
        {"R1B2", 4},
        {"R1B5", 5},
        {"R1B4", 6},
    }};
    for (const Entry &entry : table) {
        if (entry.key == key)
            return RotorBobPair{entry.combination, *factorFor(entry.combination)};
    }
    return std::nullopt;
}

} // namespace realtime
