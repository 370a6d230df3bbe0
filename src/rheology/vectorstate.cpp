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

const bool kHasAvx = __builtin_cpu_supports("avx");

} // namespace

namespace rheology {

void clearUpperVectorState()
{
    if (kHasAvx)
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
