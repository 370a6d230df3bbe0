#!/usr/bin/env bash
# `cmake --install` into a scratch prefix: the desktop entry and the AppStream
# metadata pass their validators and point at what is installed, every icon
# size is there at its size, the manual pages render, and the installed
# programs answer --help and --version (the version CMake set) without a
# display. Argument 1: the build directory. Exits 77 (skipped) without the
# validators (packages desktop-file-utils and appstream).
set -euo pipefail
BUILD="${1:?build directory}"
for tool in desktop-file-validate appstreamcli file; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool not installed (scripts/install-deps.sh)"; exit 77; }
done
PREFIX="$(mktemp -d)"
trap 'rm -rf "$PREFIX"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
APP=org.rovudaze.Rovudaze
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
[ -n "$VERSION" ] || fail "no project version in $BUILD/CMakeCache.txt"

desktop="$PREFIX/share/applications/$APP.desktop"
metainfo="$PREFIX/share/metainfo/$APP.metainfo.xml"
desktop-file-validate "$desktop" || fail "desktop entry rejected"
appstreamcli validate --no-net "$metainfo" || fail "AppStream metadata rejected"
grep -q "<launchable type=\"desktop-id\">$APP.desktop</launchable>" "$metainfo" || fail "metadata does not launch $APP.desktop"
grep -q "<release version=\"$VERSION\"" "$metainfo" || fail "metadata release is not $VERSION"

# The menu entry starts an installed program in the default station folder,
# with an installed icon.
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ "$exec_line" = "rovudaze --desktop" ] || fail "Exec=$exec_line"
[ -x "$PREFIX/bin/rovudaze" ] || fail "rovudaze not installed"
[ "$(sed -n 's/^Icon=//p' "$desktop")" = "$APP" ] || fail "icon name"
[ -f "$PREFIX/share/icons/hicolor/scalable/apps/$APP.svg" ] || fail "no scalable icon"
for size in 16 22 24 32 48 64 128 256; do
  png="$PREFIX/share/icons/hicolor/${size}x${size}/apps/$APP.png"
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  file "$png" | grep -q "PNG image data, $size x $size," || fail "$(file "$png")"
done
[ -f "$PREFIX/share/doc/rovudaze/manual/manual.html" ] || fail "manual not installed"

for program in rovudaze rovudaze-cli kx720-sim; do
  page="$PREFIX/share/man/man1/$program.1.gz"
  [ -f "$page" ] || fail "no manual page for $program"
  if command -v groff >/dev/null; then
    warnings=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1) || fail "$program.1: groff failed"
    [ -z "$warnings" ] || fail "$program.1: $warnings"
  fi
  zcat "$page" | grep -q "\"Rovudaze $VERSION\"" || fail "$program.1 does not say version $VERSION"
  # No display: --help and --version must not need one.
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$PREFIX/bin/$program" --version) \
    || fail "$program --version failed"
  [ "$out" = "$program $VERSION" ] || fail "$program --version said: $out"
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$PREFIX/bin/$program" --help) \
    || fail "$program --help failed"
  grep -qi "usage" <<<"$out" || fail "$program --help said: $out"
done
echo "installed files OK ($VERSION)"
