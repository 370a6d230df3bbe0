#!/usr/bin/env bash
# rovudaze-cli run when the database fails under it. (1) A full disk (a file
# size limit on the process): the run must say how many samples are not
# stored, end non-zero, and every sample is either in the database or in the
# recovery file, none in both. (2) Another program holds the write lock and
# SIGTERM arrives: the run stops within seconds, and the samples it could not
# store are in the recovery file. Argument 1: the build directory.
set -euo pipefail
BUILD="${1:?build directory}"
CLI="$BUILD/tools/rovudaze-cli"
SIM="$BUILD/tools/kx720-sim"
WORK="$(mktemp -d)"
SIM_PID=""
LOCK_PID=""
cleanup() {
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null || true
  [ -n "$LOCK_PID" ] && { kill -- "-$LOCK_PID" 2>/dev/null || kill "$LOCK_PID" 2>/dev/null || true; }
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
q() { sqlite3 "$1" "$2"; }

# --- (1) full disk -----------------------------------------------------------
mkdir "$WORK/full" && cd "$WORK/full"
"$CLI" init --examples >/dev/null || fail "init"
sqlite3 KX720pH.db "PRAGMA wal_checkpoint(TRUNCATE);" >/dev/null
size=$(stat -c %s KX720pH.db)
limit=$size   # the database cannot grow at all
status=0
( trap '' XFSZ; exec prlimit --fsize=$limit -- "$CLI" run --unit 1 --sequence "Linear gel 2 h at 150F" \
    --test "Full disk" --simulate ) >run.out 2>run.err || status=$?
[ "$status" -ne 0 ] || { cat run.out run.err >&2; fail "a run on a full disk exited 0"; }
claimed=$(sed -n 's/.*; \([0-9]*\) samples stored.*/\1/p' run.out)
notstored=$(sed -n 's/.*, \([0-9]*\) NOT stored.*/\1/p' run.out)
[ -n "$claimed" ] && [ -n "$notstored" ] || { cat run.out run.err >&2; fail "no stored / NOT stored counts"; }
[ "$notstored" -gt 0 ] || fail "the full disk refused nothing"
stored=$(q KX720pH.db "SELECT COUNT(*) FROM TEST_RESULT r JOIN TEST_INFO i ON i.TEST_ID = r.TEST_ID WHERE i.TEST_NAME = 'Full disk'")
[ "$stored" = "$claimed" ] || fail "$claimed samples reported stored, $stored in the database"
file=$(ls KX720pH-unsaved-*.csv 2>/dev/null | head -1)
[ -n "$file" ] || { cat run.err >&2; fail "no recovery file"; }
grep -q "$file" run.err || fail "the message does not name the recovery file"
recovered=$(($(wc -l <"$file") - 1))
[ "$recovered" = "$notstored" ] || fail "$notstored not stored, $recovered in $file"
# Stored and recovered samples together: the whole run, no time twice.
{ q KX720pH.db "SELECT RESULT_TIME FROM TEST_RESULT"; tail -n +2 "$file" | cut -d, -f5; } | sort -n >times
[ "$(sort -n -u times | wc -l)" = "$(wc -l <times)" ] || fail "a sample is both stored and recovered"
echo "ok: full disk: $stored stored, $recovered in $file"

# --- (2) locked database, then SIGTERM -------------------------------------
mkdir "$WORK/locked" && cd "$WORK/locked"
"$CLI" init --examples >/dev/null || fail "init"
"$SIM" --units 1 --heat-time 5 >sim.out 2>sim.err &
SIM_PID=$!
for _ in $(seq 50); do grep -q '^unit 1: /' sim.out && break; sleep 0.1; done
DEV=$(sed -n 's/^unit 1: //p' sim.out)
[ -n "$DEV" ] || fail "no simulator device"
"$CLI" run --unit 1 --sequence "Quick demo" --test "Locked" --port "$DEV" >run.out 2>run.err &
RUN_PID=$!
# Wait for the first stored sample, then take the write lock for good.
for _ in $(seq 600); do grep -q ' step 1 ' run.out 2>/dev/null && break; sleep 0.1; done
grep -q ' step 1 ' run.out || { cat run.out run.err >&2; fail "no sample before the lock"; }
# In a session of its own, with no pipe of ours open, so that cleanup ends
# the whole pipeline and nothing left behind keeps the test runner waiting.
setsid bash -c '( echo "BEGIN IMMEDIATE;"; sleep 600 ) | sqlite3 KX720pH.db' </dev/null >/dev/null 2>&1 &
LOCK_PID=$!
# Samples keep coming every few seconds; let some pile up.
for _ in $(seq 300); do grep -q 'could not be stored' run.err 2>/dev/null && break; sleep 0.1; done
grep -q 'could not be stored' run.err || { cat run.out run.err >&2; fail "the lock was never noticed"; }
sleep 3
start=$(date +%s)
kill -TERM "$RUN_PID"
status=0
wait "$RUN_PID" || status=$?
took=$(( $(date +%s) - start ))
[ "$took" -le 5 ] || fail "SIGTERM took $took s"
[ "$status" -ne 0 ] || fail "exit status 0 with samples not stored"
grep -q 'stopped by the operator' run.out || { cat run.out >&2; fail "not reported as stopped"; }
file=$(ls KX720pH-unsaved-*.csv 2>/dev/null | head -1)
[ -n "$file" ] || { cat run.out run.err >&2; fail "no recovery file after SIGTERM"; }
grep -q "$file" run.err || fail "the message does not name the recovery file"
echo "ok: locked database, SIGTERM after $took s, $(($(wc -l <"$file") - 1)) sample(s) in $file"
