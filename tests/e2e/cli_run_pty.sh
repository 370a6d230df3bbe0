#!/usr/bin/env bash
# A short sequence run in real time by `rovudaze-cli run --port` against the
# kx720-sim program on a pseudo-terminal; the stored samples and the
# evaluated ramp are checked afterwards. The same run against an instrument
# that starts slowly (5 s and 12 s after ENQ) must complete with the same
# samples, and one whose device vanishes must not stop the test clock.
# Cases run side by side, each in its own folder.
# Argument 1: the build directory.
set -euo pipefail
BUILD="${1:?build directory}"
CLI="$(cd "$BUILD/tools" && pwd)/rovudaze-cli"
SIM="$(cd "$BUILD/tools" && pwd)/kx720-sim"
WORK="$(mktemp -d)"
SIM_PIDS=()
cleanup() {
  for pid in "${SIM_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# start_case NAME SIM-ARGS...: a database and a simulator in $WORK/NAME;
# prints the simulator's device.
start_case() {
  local name="$1"; shift
  mkdir -p "$WORK/$name"
  cd "$WORK/$name"
  "$CLI" init --examples >/dev/null || fail "$name: init"
  "$SIM" --units 1 --heat-time 5 --verbose "$@" >sim.out 2>sim.err &
  SIM_PIDS+=("$!")
  for _ in $(seq 50); do grep -q '^unit 1: /' sim.out && break; sleep 0.1; done
  DEV=$(sed -n 's/^unit 1: //p' sim.out)
  [ -n "$DEV" ] || fail "$name: no simulator device"
}

# run_case NAME: the demo run on the case's device, in the background.
RUN_PIDS=()
run_case() {
  local name="$1"
  ( cd "$WORK/$name" && timeout 400 "$CLI" run --unit 1 --sequence "Quick demo" --test "E2E pty" --port "$DEV" \
      --fluid "HEC 40" --researcher "CI" --additive "HEC:40:ppt:L7" >run.out 2>run.err; echo $? >run.rc ) &
  RUN_PIDS+=("$!")
}

for name in prompt slow5 slow12; do
  case $name in
    prompt) start_case $name ;;
    slow5) start_case $name --fault slow-start=5 ;;
    slow12) start_case $name --fault slow-start=12 ;;
  esac
  run_case $name
done

# An instrument that hangs up 10 s after it starts streaming, its device
# gone for good: the run goes on without it, its test time keeping pace with
# the wall clock, and the port fault is never called cleared. Stopped with
# Ctrl-C after 20 s without the port.
start_case lost --fault disconnect=10
started=$(date +%s)
"$CLI" run --unit 1 --sequence "Quick demo" --test "E2E lost" --port "$DEV" >run.out 2>run.err &
LOST_PID=$!
for _ in $(seq 600); do grep -q '^fault:' run.err && break; sleep 0.1; done
grep -q '^fault:' run.err || { cat run.out run.err >&2; fail "lost: no port fault reported"; }
sleep 20
kill -INT "$LOST_PID"
interrupted=$(date +%s)
set +e
wait "$LOST_PID"
lost_rc=$?
set -e

for pid in "${RUN_PIDS[@]}"; do wait "$pid" || true; done

[ "$lost_rc" = 3 ] || { cat run.out run.err >&2; fail "lost: exit status $lost_rc, expected 3 (stopped)"; }
grep -q 'No Response' run.out || { cat run.out >&2; fail "lost: the status never said No Response"; }
if grep -q 'fault cleared' run.err; then cat run.err >&2; fail "lost: fault cleared with no device"; fi
test_time=$(sed -n 's/.*stopped by the operator after \([0-9:]*\);.*/\1/p' run.out | awk -F: '{ print $1 * 3600 + $2 * 60 + $3 }')
wall=$((interrupted - started))
[ -n "$test_time" ] || { cat run.out >&2; fail "lost: no test time in the summary"; }
awk -v t="$test_time" -v w="$wall" 'BEGIN { exit !(t >= w - 5 && t <= w + 8) }' \
  || { cat run.out >&2; fail "lost: $test_time s of test time in $wall s"; }
[ "$(sqlite3 KX720pH.db "SELECT COUNT(*) FROM TEST_RESULT")" -ge 1 ] || fail "lost: the samples before the hang-up were not kept"
echo "ok (lost): $test_time s of test time in $wall s, no premature all-clear"

# check_case NAME: the database holds the normal samples and three ramp samples of ramp 1.
check_case() {
  local name="$1"
  cd "$WORK/$name"
  [ "$(cat run.rc)" = 0 ] || { cat run.out run.err >&2; fail "$name: run exited with $(cat run.rc)"; }
  grep -q 'completed' run.out || { cat run.out >&2; fail "$name: the test did not complete"; }
  count() { sqlite3 KX720pH.db "$1"; }
  [ "$(count "SELECT COUNT(*) FROM TEST_INFO WHERE TEST_NAME = 'E2E pty'")" = 1 ] || fail "$name: no test row"
  [ "$(count "SELECT COUNT(*) FROM TEST_ADDITIVE")" = 1 ] || fail "$name: additive not stored"
  ramp=$(count "SELECT COUNT(*) FROM TEST_RESULT WHERE RESULT_TYPE_ID = 1 AND RAMP_NO = 1")
  [ "$ramp" = 3 ] || fail "$name: expected 3 ramp samples, got $ramp"
  # One command for the step and one per ramp step: a slow start is waited for, not restarted.
  commands=$(grep -c 'set-point' sim.err || true)
  [ "$commands" = 4 ] || fail "$name: expected 4 step commands, got $commands"
  normal=$(count "SELECT COUNT(*) FROM TEST_RESULT WHERE RESULT_TYPE_ID = 0")
  [ "$normal" -ge 2 ] || fail "$name: expected normal samples, got $normal"
  steps=$(count "SELECT GROUP_CONCAT(RAMP_STEP_NO) FROM (SELECT CAST(RAMP_STEP_NO AS INTEGER) AS RAMP_STEP_NO FROM TEST_RESULT WHERE RESULT_TYPE_ID = 1 ORDER BY RESULT_TIME)")
  [ "$steps" = "1,2,3" ] || fail "$name: ramp steps $steps"
  # The ramp rates follow the staircase 100, 170, 40 1/s.
  rates=$(count "SELECT GROUP_CONCAT(CAST(ROUND(RESULT_SHEAR_RATE) AS INTEGER)) FROM (SELECT RESULT_SHEAR_RATE FROM TEST_RESULT WHERE RESULT_TYPE_ID = 1 ORDER BY RESULT_TIME)")
  [ "$rates" = "100,170,40" ] || fail "$name: ramp rates $rates"

  # The stored ramp evaluates as a shear-thinning power law close to the simulator's fluid (n = 0.5).
  "$CLI" evaluate --test "E2E pty" --format csv >eval.csv || fail "$name: evaluate"
  row=$(sed -n 2p eval.csv)
  n=$(echo "$row" | cut -d, -f4)
  awk -v n="$n" 'BEGIN { exit !(n > 0.45 && n < 0.55) }' || fail "$name: n' = $n in: $row"
  echo "ok ($name): $normal normal and $ramp ramp samples, n' = $n"
}
check_case prompt
check_case slow5
check_case slow12
