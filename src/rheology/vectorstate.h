#pragma once

namespace rheology {

// Marks the upper halves of the AVX registers clean.
//
// Some library code (Qt's string hashing on CPUs with VAES, for one) leaves
// them dirty on return. From then on, on many Intel CPUs, every plain SSE
// instruction -- all of our floating-point code and most of Qt's -- pays a
// merge penalty: fits and chart building measured 8 to 13 times slower.
// Numeric work calls this before it starts; it costs about a cycle and does
// nothing on CPUs without AVX.
void clearUpperVectorState();

// The same at every wake-up of the calling thread's event loop, for the
// drawing and layout work that Qt does between our calls (a window's main
// thread). Needs the thread's event dispatcher (an application made).
void clearUpperVectorStateOnEveryWake();

} // namespace rheology
