#include "vectorstate.h"
#include <QAbstractEventDispatcher>
#include <QObject>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace {

__attribute__((target("avx"))) void zeroUpper()
{
    _mm256_zeroupper();
}

// Asked on first use, not in a static initializer that might run before
// the compiler's own CPU detection.
bool hasAvx()
{
    static const bool avx = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return avx;
}

} // namespace

namespace rheology {

void clearUpperVectorState()
{
    if (hasAvx())
        zeroUpper();
}

} // namespace rheology

#else

namespace rheology {

void clearUpperVectorState() {}

} // namespace rheology

#endif

namespace rheology {

void clearUpperVectorStateOnEveryWake()
{
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, &clearUpperVectorState);
}

} // namespace rheology
