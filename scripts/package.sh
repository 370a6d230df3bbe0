#!/usr/bin/env bash
# Builds the Debian package build/rovudaze_<version>_<arch>.deb (or in
# $ROVUDAZE_BUILD_DIR): the programs, manual, desktop entry, icons, AppStream
# metadata and manual pages, with library dependencies taken from the
# binaries. Install it with: apt install ./build/rovudaze_*.deb
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/install-deps.sh"
BUILD="${ROVUDAZE_BUILD_DIR:-$ROOT/build}"
ROVUDAZE_BUILD_TESTS=OFF "$ROOT/scripts/build.sh"
cd "$BUILD"
rm -f rovudaze_*.deb
cpack -G DEB
ls -l "$BUILD"/rovudaze_*.deb
