#!/usr/bin/env bash
# `rovudaze-cli run --port` against kx720-sim on pseudo-terminals when the
# line is bad or another instrument answers behind the port:
# - frames that fail their checks (every one malformed, noise before every
#   one) give no sample and "No Response"; noise before every second frame
#   still gives a complete test, its ramp read at the ramp's own rates;
# - the port (a link to a relay in front of the unit's instrument) is lost and
#   the link pointed at another instrument: that is a fault, nothing of it is
#   stored; once the link leads to the unit's own device again, the run goes on.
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

# start_sim OUT ARGS...: a one-unit simulator; sets DEV to its device.
start_sim() {
  local out="$1"; shift
  "$SIM" --units 1 --verbose "$@" >"$out" 2>"$out.err" &
  PIDS+=("$!")
  for _ in $(seq 50); do grep -q '^unit 1: /' "$out" && break; sleep 0.1; done
  DEV=$(sed -n 's/^unit 1: //p' "$out")
  [ -n "$DEV" ] || fail "$out: no simulator device"
}

# run_test NAME DEVICE [SECONDS]: the demo sequence on the device in the
# background, in $WORK/NAME; stopped with Ctrl-C after SECONDS if given.
run_test() {
  local name="$1" dev="$2" seconds="${3:-}"
  (
    cd "$WORK/$name"
    "$CLI" run --unit 1 --sequence "Quick demo" --test "$name" --port "$dev" >run.out 2>run.err &
    pid=$!
    echo "$pid" >run.pid
    if [ -n "$seconds" ]; then sleep "$seconds"; kill -INT "$pid"; fi
    set +e; wait "$pid"; echo $? >run.rc
  ) &
  PIDS+=("$!")
}

new_case() { mkdir -p "$WORK/$1"; (cd "$WORK/$1" && "$CLI" init --examples >/dev/null) || fail "$1: init"; }

# --- Frames that fail their checks -----------------------------------------
LINE_PIDS=()
for name in malformed garbage halfgarbage; do
  new_case $name
  case $name in
    malformed) start_sim "$WORK/$name/sim.out" --heat-time 5 --fault malformed=1; run_test $name "$DEV" 45 ;;
    garbage) start_sim "$WORK/$name/sim.out" --heat-time 5 --fault garbage=1 --seed 7; run_test $name "$DEV" 45 ;;
    halfgarbage) start_sim "$WORK/$name/sim.out" --heat-time 5 --fault garbage=2; run_test $name "$DEV" ;;
  esac
  LINE_PIDS+=("$!")
done

# --- Another instrument behind the port --------------------------------------
# The unit's instrument (76 °F) sits behind a socat relay; the run's port is
# a link to the relay's pseudo-terminal. The second instrument is at 194 °F.
new_case swap
cd "$WORK/swap"
start_sim sim-own.out --ambient 76 --heat-time 1000000
own=$DEV
start_sim sim-other.out --ambient 194 --heat-time 1000000
other=$DEV
# start_relay: a relay in front of the own instrument; sets RELAY_PID and RELAY_PTY.
start_relay() {
  rm -f relay.link
  socat pty,raw,echo=0,link="$PWD/relay.link" "$own",raw,echo=0 2>/dev/null &
  RELAY_PID=$!
  PIDS+=("$RELAY_PID")
  for _ in $(seq 50); do [ -e relay.link ] && break; sleep 0.1; done
  RELAY_PTY=$(readlink -f relay.link)
  [ -c "$RELAY_PTY" ] || fail "swap: socat made no pseudo-terminal"
}
start_relay
first_pty=$RELAY_PTY
ln -s "$first_pty" port
run_test swap "$PWD/port"
SWAP_RUN=$!

wait_for() {   # wait_for SECONDS COMMAND...: until the command succeeds
  local seconds="$1"; shift
  for _ in $(seq $((seconds * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}
wait_for 5 test -s run.pid || fail "swap: the run did not start"
samples() { count "SELECT COUNT(*) FROM TEST_RESULT"; }
more_samples_than() { [ "$(samples)" -gt "$1" ]; }
wait_for 60 more_samples_than 0 || { cat run.out run.err >&2; fail "swap: no sample before the loss"; }

kill "$RELAY_PID"                                  # the line is lost ...
wait_for 20 grep -q 'went away\|not found\|disappeared' run.err || { cat run.err >&2; fail "swap: the loss was not reported"; }
ln -sfn "$other" port                              # ... and the name leads to another instrument
wait_for 20 grep -q "a different device answers on $PWD/port" run.err \
  || { cat run.out run.err >&2; fail "swap: the other device was not reported"; }
stored=$(count "SELECT COUNT(*) FROM TEST_RESULT")
sleep 12
[ "$(count "SELECT COUNT(*) FROM TEST_RESULT")" = "$stored" ] || fail "swap: samples stored while another device was behind the port"
if grep -q 'fault cleared' run.err; then cat run.err >&2; fail "swap: fault cleared with the other device"; fi
[ "$(grep -c 'set-point' sim-other.out.err || true)" = 0 ] || fail "swap: the other instrument was commanded"

# The own device comes back under its old name. The kernel hands out the
# lowest free pseudo-terminal number: hold any lower ones until the relay
# gets its old one back.
held=()
for _ in $(seq 20); do
  start_relay
  [ "$RELAY_PTY" = "$first_pty" ] && break
  held+=("$RELAY_PID")
done
for pid in "${held[@]}"; do kill "$pid" 2>/dev/null || true; done
if [ "$RELAY_PTY" != "$first_pty" ]; then
  kill -INT "$(cat run.pid)" 2>/dev/null || true
  echo "swap: $first_pty could not be had again; the return of the own device is not checked" >&2
else
  ln -sfn "$first_pty" port
  wait_for 60 grep -q 'fault cleared' run.err || { cat run.out run.err >&2; fail "swap: the own device was not taken back"; }
  wait_for 60 more_samples_than "$stored" \
    || { cat run.out run.err >&2; fail "swap: no samples after the own device came back"; }
  kill -INT "$(cat run.pid)" 2>/dev/null || true
fi
wait "$SWAP_RUN" || true
hot=$(count "SELECT COUNT(*) FROM TEST_RESULT WHERE RESULT_SAMPLE_TEMP > 100")
[ "$hot" = 0 ] || fail "swap: $hot samples of the other instrument's fluid stored"
echo "ok (swap): $(count "SELECT COUNT(*) FROM TEST_RESULT") samples, all of the unit's own instrument"

for pid in "${LINE_PIDS[@]}"; do wait "$pid" || true; done

# No sample from a frame that failed its checks: nothing made of zeros.
for name in malformed garbage halfgarbage; do
  cd "$WORK/$name"
  zeros=$(count "SELECT COUNT(*) FROM TEST_RESULT WHERE RESULT_SAMPLE_TEMP < 10 OR RESULT_SHEAR_RATE <= 0 OR RESULT_SHEAR_STRESS <= 0 OR RESULT_BATH_TEMP <= 0")
  [ "$zeros" = 0 ] || fail "$name: $zeros samples made of nothing"
done
cd "$WORK/malformed"
[ "$(count "SELECT COUNT(*) FROM TEST_RESULT")" = 0 ] || fail "malformed: samples stored from malformed frames"
grep -q 'No Response' run.out || { cat run.out >&2; fail "malformed: the status never said No Response"; }
[ "$(grep -c 'set-point' sim.out.err || true)" -ge 2 ] || fail "malformed: the step command was not sent again"
cd "$WORK/garbage"
grep -q 'No Response' run.out || { cat run.out >&2; fail "garbage: the status never said No Response"; }
cd "$WORK/halfgarbage"
[ "$(cat run.rc)" = 0 ] || { cat run.out run.err >&2; fail "halfgarbage: run exited with $(cat run.rc)"; }
rates=$(count "SELECT GROUP_CONCAT(CAST(ROUND(RESULT_SHEAR_RATE) AS INTEGER)) FROM (SELECT RESULT_SHEAR_RATE FROM TEST_RESULT WHERE RESULT_TYPE_ID = 1 ORDER BY RESULT_TIME)")
[ "$rates" = "100,170,40" ] || fail "halfgarbage: ramp rates $rates"
echo "ok (line faults): malformed and noisy lines store nothing false; half-noisy ramp $rates"
