/*
 * Keeps the unit system in one atomic shared by all threads, starting at CGS.
 */
#include "unitsystem.h"
#include <atomic>

namespace sequences {

namespace {
std::atomic<int> g_unitSystem{UnitSystem::CGS};
}

int UnitSystem::current()
{
    return g_unitSystem.load();
}
void UnitSystem::set(int value)
{
    g_unitSystem.store(value);
}

} // namespace sequences
