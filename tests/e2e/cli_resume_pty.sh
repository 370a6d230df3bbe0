#!/usr/bin/env bash
# A run of `rovudaze-cli run --port` against kx720-sim on a pseudo-terminal
# is killed (SIGKILL) during its timed step, listed as interrupted, and
# taken up again by `rovudaze-cli run --resume` on the same port, which
# finishes the sequence: the test's samples are in time order, none twice,
# with one gap and no sample inside it.
# Argument 1: the build directory.
set -euo pipefail
BUILD="${1:?build directory}"
CLI="$(cd "$BUILD/tools" && pwd)/rovudaze-cli"
SIM="$(cd "$BUILD/tools" && pwd)/kx720-sim"
WORK="$(mktemp -d)"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
count() { sqlite3 KX720pH.db "$1"; }

cd "$WORK"
"$CLI" init --examples >/dev/null || fail "init"
"$SIM" --units 1 --heat-time 5 --verbose >sim.out 2>sim.err &
PIDS+=("$!")
for _ in $(seq 50); do grep -q '^unit 1: /' sim.out && break; sleep 0.1; done
DEV=$(sed -n 's/^unit 1: //p' sim.out)
[ -n "$DEV" ] || fail "no simulator device"

"$CLI" run --unit 1 --sequence "Quick demo" --test "E2E resume" --port "$DEV" >run1.out 2>run1.err &
RUN_PID=$!
PIDS+=("$RUN_PID")
# Killed once two samples of the timed step are stored.
for _ in $(seq 600); do
  [ "$(count "SELECT COUNT(*) FROM TEST_RESULT" 2>/dev/null || echo 0)" -ge 2 ] && break
  sleep 0.1
done
[ "$(count "SELECT COUNT(*) FROM TEST_RESULT")" -ge 2 ] || { cat run1.out run1.err >&2; fail "no samples before the kill"; }
kill -KILL "$RUN_PID"
wait "$RUN_PID" 2>/dev/null || true
before=$(count "SELECT COUNT(*) FROM TEST_RESULT")
[ "$(count "SELECT COUNT(*) FROM TEST_RESULT WHERE RESULT_TYPE_ID = 1")" = 0 ] || fail "killed after the timed step"

"$CLI" runs --interrupted >runs1.out || fail "runs --interrupted"
[ "$(wc -l <runs1.out)" = 1 ] || { cat runs1.out >&2; fail "expected one interrupted run"; }
grep -q '^E2E resume | unit 1 | .* | - | interrupted$' runs1.out || { cat runs1.out >&2; fail "interrupted run not listed"; }

sleep 3
set +e
timeout 400 "$CLI" run --resume --test "E2E resume" --port "$DEV" >run2.out 2>run2.err
rc=$?
set -e
[ "$rc" = 0 ] || { cat run2.out run2.err >&2; fail "resume exited with $rc"; }
grep -q 'resumed at' run2.out || { cat run2.out >&2; fail "no resume line"; }
grep -q 'completed' run2.out || { cat run2.out >&2; fail "the resumed test did not complete"; }

# Two runs of the one test: the first interrupted, the second completed.
"$CLI" runs >runs2.out || fail "runs"
[ "$(sed -n 's/.* | //p' runs2.out | paste -sd,)" = "completed,interrupted" ] || { cat runs2.out >&2; fail "run records"; }
"$CLI" runs --interrupted >runs3.out
[ ! -s runs3.out ] || { cat runs3.out >&2; fail "still listed as interrupted"; }

[ "$(count "SELECT COUNT(*) FROM TEST_INFO")" = 1 ] || fail "the resume made a new test"
after=$(count "SELECT COUNT(*) FROM TEST_RESULT")
[ "$after" -gt "$before" ] || fail "nothing stored after the resume"
# Stored in time order, none twice.
disorder=$(count "SELECT COUNT(*) FROM TEST_RESULT a JOIN TEST_RESULT b ON b.TEST_RESULT_ID > a.TEST_RESULT_ID WHERE b.RESULT_TIME <= a.RESULT_TIME")
[ "$disorder" = 0 ] || fail "$disorder samples out of time order or stored twice"
[ "$(count "SELECT COUNT(*) FROM RUN_RECORD WHERE GAP_TO IS NOT NULL")" = 1 ] || fail "expected one gap"
from=$(count "SELECT GAP_FROM FROM RUN_RECORD WHERE GAP_TO IS NOT NULL")
to=$(count "SELECT GAP_TO FROM RUN_RECORD WHERE GAP_TO IS NOT NULL")
last_before=$(count "SELECT MAX(RESULT_TIME) FROM (SELECT RESULT_TIME FROM TEST_RESULT ORDER BY TEST_RESULT_ID LIMIT $before)")
awk -v f="$from" -v l="$last_before" 'BEGIN { exit !(f == l) }' || fail "gap starts at $from, last sample at $last_before"
inside=$(count "SELECT COUNT(*) FROM TEST_RESULT WHERE RESULT_TIME > $from AND RESULT_TIME < $to")
[ "$inside" = 0 ] || fail "$inside samples inside the gap $from..$to"
# The ramp after the resume is whole.
[ "$(count "SELECT COUNT(*) FROM TEST_RESULT WHERE RESULT_TYPE_ID = 1")" = 3 ] || fail "ramp samples"
echo "ok: $before samples before the kill, $after in all, gap $from..$to s"
