#!/usr/bin/env bash
# Calibration checks in real time by `rovudaze-cli calibrate --port` against
# kx720-sim on pseudo-terminals: a perfect Newtonian oil passes (exit 0), one
# read with a 10 % torque error fails (exit 1); both are recorded. The two
# checks run side by side (each takes about seven minutes: six rates held a
# minute each). Bad options exit 2. Argument 1: the build directory.
set -euo pipefail
BUILD="${1:?build directory}"
CLI="$BUILD/tools/rovudaze-cli"
SIM="$BUILD/tools/kx720-sim"
WORK="$(mktemp -d)"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$WORK"

expect_usage() {
  local rc=0
  "$CLI" calibrate "$@" >/dev/null 2>usage.err || rc=$?
  [ "$rc" = 2 ] || fail "calibrate $* exited $rc, expected 2"
}
expect_usage --standard N100 --viscosity 100@77 --simulate                  # no unit
expect_usage --unit 9 --standard N100 --viscosity 100@77 --simulate
expect_usage --unit 1 --viscosity 100@77 --simulate                         # no standard
expect_usage --unit 1 --standard N100 --viscosity 100 --simulate            # no temperature
expect_usage --unit 1 --standard N100 --viscosity 100@77 --tolerance 0 --simulate
expect_usage --unit 1 --standard N100 --viscosity 100@77 --port /dev/null --simulate
expect_usage --unit 1 --standard N100 --viscosity 100@77 --bob R9B9 --simulate
[ ! -e KX720pH.db ] || fail "a refused command created the database"

# In-process simulated oil, virtual time: the same verdicts in a moment.
rc=0; "$CLI" calibrate --unit 5 --standard N100 --viscosity 100@77 --simulate >sim-good.run 2>&1 || rc=$?
[ "$rc" = 0 ] || { cat sim-good.run >&2; fail "simulated perfect oil: exit $rc"; }
rc=0; "$CLI" calibrate --unit 5 --standard N100 --viscosity 100@77 --simulate --torque-error 10 >sim-bad.run 2>&1 || rc=$?
[ "$rc" = 1 ] || { cat sim-bad.run >&2; fail "simulated 10 % torque error: exit $rc"; }
# An instrument that cannot be reached ends with a message, not a verdict.
rc=0; "$CLI" calibrate --unit 5 --standard N100 --viscosity 100@77 --port /dev/null >/dev/null 2>&1 || rc=$?
[ "$rc" = 1 ] || fail "an instrument that does not answer: exit $rc"
rm -f KX720pH.db*

# start_sim NAME ARGS...: one simulated unit (started here, not in a
# subshell, so that cleanup knows its PID); device_of NAME prints its device.
start_sim() {
  local name="$1"; shift
  "$SIM" --units 1 "$@" >"$name.out" 2>"$name.err" &
  PIDS+=("$!")
}
device_of() {
  for _ in $(seq 50); do grep -q '^unit 1: /' "$1.out" && break; sleep 0.1; done
  sed -n 's/^unit 1: //p' "$1.out"
}
start_sim good --fluid newtonian:100 --ambient 77
start_sim bad --fluid newtonian:100 --ambient 77 --torque-error 10
GOOD=$(device_of good)
BAD=$(device_of bad)
[ -n "$GOOD" ] && [ -n "$BAD" ] || fail "no simulator device"

"$CLI" init >/dev/null || fail "init"
calibrate() {
  timeout 600 "$CLI" calibrate --unit "$1" --standard "N100" --lot "L-7" --operator "CI" \
    --viscosity 140@68,100@77,60@95 --port "$2" "${@:3}"
}
rc_good=0; rc_bad=0
calibrate 1 "$GOOD" --certificate good.pdf >good.run 2>good.runerr & P1=$!
calibrate 2 "$BAD" >bad.run 2>bad.runerr & P2=$!
wait "$P1" || rc_good=$?
wait "$P2" || rc_bad=$?
[ "$rc_good" = 0 ] || { cat good.run good.runerr >&2; fail "perfect oil: exit $rc_good"; }
[ "$rc_bad" = 1 ] || { cat bad.run bad.runerr >&2; fail "10 % torque error: exit $rc_bad"; }
grep -q 'PASSED' good.run || fail "no PASSED line"
grep -q 'FAILED' bad.run || fail "no FAILED line"
[ "$(grep -c ' pass$' good.run)" = 6 ] || { cat good.run >&2; fail "not six passing rates"; }
[ "$(grep -c ' FAIL$' bad.run)" = 6 ] || { cat bad.run >&2; fail "not six failing rates"; }
[ -s good.pdf ] || fail "no certificate"
head -c 5 good.pdf | grep -q '%PDF' || fail "certificate is not a PDF"

q() { sqlite3 KX720pH.db "$1"; }
[ "$(q "SELECT PASSED FROM CALIBRATION_CHECK WHERE UNIT_NO = 1")" = 1 ] || fail "unit 1 check not recorded as passed"
[ "$(q "SELECT PASSED FROM CALIBRATION_CHECK WHERE UNIT_NO = 2")" = 0 ] || fail "unit 2 check not recorded as failed"
[ "$(q "SELECT STANDARD_NAME || '/' || STANDARD_LOT || '/' || OPERATOR_NAME FROM CALIBRATION_CHECK WHERE UNIT_NO = 1")" = "N100/L-7/CI" ] \
  || fail "standard, lot or operator not recorded"
[ "$(q "SELECT COUNT(*) FROM CALIBRATION_READING")" = 12 ] || fail "expected 12 readings"
# The 10 % error shows in every recorded deviation.
bad_devs=$(q "SELECT COUNT(*) FROM CALIBRATION_READING r JOIN CALIBRATION_CHECK c ON c.CHECK_ID = r.CHECK_ID WHERE c.UNIT_NO = 2 AND r.DEVIATION_PCT BETWEEN 8.5 AND 11.5 AND r.PASSED = 0")
[ "$bad_devs" = 6 ] || fail "deviations of the miscalibrated unit: $bad_devs of 6 near +10 %"
echo "ok: pass and fail recorded, certificate written"
