#!/usr/bin/env bash
# Configures and builds into ./build (or $ROVUDAZE_BUILD_DIR).
# Arguments: the targets to build (default: everything, tests and benchmarks
# included). ROVUDAZE_BUILD_TESTS=OFF leaves the tests and benchmarks out of
# the configuration.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${ROVUDAZE_BUILD_DIR:-$ROOT/build}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DROVUDAZE_BUILD_TESTS="${ROVUDAZE_BUILD_TESTS:-ON}" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$BUILD" -j"$(nproc)" "${targets[@]}"
