#!/usr/bin/env bash
# The lab monitor in a real browser: `rovudaze-cli run --port` against
# kx720-sim on a pseudo-terminal stores samples while `rovudaze-cli serve`
# shows the station; headless Chromium opens / and must find the test, its
# sequence and its unit, and, within the same page load, samples stored
# after the page was opened (the page counts them without a reload).
# Argument 1: the build directory. Exit 77 when Chromium is not installed.
set -euo pipefail
BUILD="${1:?build directory}"
CLI="$(cd "$BUILD/tools" && pwd)/rovudaze-cli"
SIM="$(cd "$BUILD/tools" && pwd)/kx720-sim"
CHROMIUM="$(command -v chromium || command -v chromium-browser || true)"
if [ -z "$CHROMIUM" ]; then
  echo "SKIP: chromium is not installed" >&2
  exit 77
fi
WORK="$(mktemp -d)"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in run.out run.err serve.out serve.err dom1.html; do
    [ -f "$WORK/$f" ] && { echo "--- $f" >&2; tail -40 "$WORK/$f" >&2; }
  done
  exit 1
}

cd "$WORK"
"$CLI" init --examples >/dev/null || fail "init"
"$SIM" --units 1 --heat-time 5 >sim.out 2>sim.err &
PIDS+=("$!")
for _ in $(seq 50); do grep -q '^unit 1: /' sim.out && break; sleep 0.1; done
DEV=$(sed -n 's/^unit 1: //p' sim.out)
[ -n "$DEV" ] || fail "no simulator device"

"$CLI" run --unit 1 --sequence "Quick demo" --test "Browser E2E" --port "$DEV" >run.out 2>run.err &
PIDS+=("$!")

"$CLI" serve --listen 127.0.0.1:0 >serve.out 2>serve.err &
PIDS+=("$!")
for _ in $(seq 100); do grep -q '^Serving' serve.out && break; sleep 0.1; done
URL=$(sed -n 's/^Serving the lab monitor on \(http:[^ ]*\).*/\1/p' serve.out)
[ -n "$URL" ] || fail "serve did not start"

# Until the run has stored a few samples.
for _ in $(seq 120); do
  n=$(curl -sf "${URL}api/units" | grep -o '"sample":{' | wc -l || true)
  [ "${n:-0}" -ge 1 ] && break
  sleep 0.5
done
[ "${n:-0}" -ge 1 ] || fail "no running unit with a sample in /api/units"

# Virtual time stands still while a request is open: the chart's request
# for the next sample is held by the server until the run stores one, so
# one page load sees samples stored after it began.
timeout 180 "$CHROMIUM" --headless --no-sandbox --disable-gpu --user-data-dir="$WORK/profile" \
  --virtual-time-budget=4000 --dump-dom "$URL" >dom1.html 2>chromium.err || fail "chromium failed"
grep -q 'class="test-name"[^>]*>Browser E2E<' dom1.html || fail "the page does not show the test"
grep -q 'class="sequence">Quick demo<' dom1.html || fail "the page does not show the sequence"
grep -q 'data-unit="1"' dom1.html || fail "the page does not show unit 1"
grep -q 'Unit 1 ' dom1.html || fail "the page does not name unit 1"
first=$(sed -n 's/.*class="first-count">\([0-9]*\)<.*/\1/p' dom1.html | head -1)
last=$(sed -n 's/.*class="sample-count">\([0-9]*\)<.*/\1/p' dom1.html | head -1)
[ -n "$first" ] && [ -n "$last" ] || fail "no sample counts on the page"
[ "$last" -gt "$first" ] || fail "no sample appeared after the page was loaded ($first at load, $last later)"
grep -q '<canvas' dom1.html || fail "no chart drawn"
echo "monitor page: test, sequence and unit shown; samples $first at load, $last later"
