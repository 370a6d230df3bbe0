#!/usr/bin/env bash
# Two station folders on one database, with the same host name (cloned lab
# PCs): station A runs a test on kx720-sim while station B, in a process
# namespace of its own, looks at the shared runs. B must never list, resume
# or end A's run, alive or killed. A's own folder seen from another namespace
# leaves the live run alone while its heartbeat is fresh; once A is killed,
# A's folder in A's namespace takes it up at once, from another namespace only
# after the heartbeat is old; of two programs taking it up at once exactly
# one does. On SQLite (database.ini file=) and, when ROVUDAZE_TEST_PG_HOST names
# a throwaway server, on PostgreSQL.
# Argument 1: the build directory.
set -euo pipefail
BUILD="${1:?build directory}"
CLI="$(cd "$BUILD/tools" && pwd)/rovudaze-cli"
SIM="$(cd "$BUILD/tools" && pwd)/kx720-sim"
if ! unshare -p -f --mount-proc true 2>/dev/null; then
  echo "SKIP: unshare -p -f --mount-proc is not allowed here" >&2
  exit 77
fi
WORK="$(mktemp -d)"
PIDS=()
PG_DB=""
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -n "$PG_DB" ]; then
    dropdb -h "$ROVUDAZE_TEST_PG_HOST" -p "$ROVUDAZE_TEST_PG_PORT" -U "${ROVUDAZE_TEST_PG_USER:-postgres}" "$PG_DB" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL ($BACKEND): $*" >&2; exit 1; }

# Runs the CLI in a station folder; "elsewhere" runs it in a new process namespace.
in_station() {
  local dir="$1"; shift
  (cd "$dir" && "$CLI" "$@")
}
elsewhere() {
  local dir="$1"; shift
  (cd "$dir" && unshare -p -f --mount-proc "$CLI" "$@")
}

sql() {
  if [ "$BACKEND" = sqlite ]; then
    sqlite3 "$CASE/shared.db" "$1"
  else
    psql -h "$ROVUDAZE_TEST_PG_HOST" -p "$ROVUDAZE_TEST_PG_PORT" -U "${ROVUDAZE_TEST_PG_USER:-postgres}" -d "$PG_DB" -tAc "$1"
  fi
}

write_ini() {
  if [ "$BACKEND" = sqlite ]; then
    printf '[database]\ndriver=sqlite\nfile=../shared.db\n' >"$1/database.ini"
  else
    printf '[database]\ndriver=postgresql\nhost=%s\nport=%s\nname=%s\nuser=%s\n' "$ROVUDAZE_TEST_PG_HOST" \
      "$ROVUDAZE_TEST_PG_PORT" "$PG_DB" "${ROVUDAZE_TEST_PG_USER:-postgres}" >"$1/database.ini"
  fi
}

expect_not_listed() {   # folder, how (in_station|elsewhere), what
  local out
  out=$("$2" "$1" runs --interrupted) || fail "$3: runs --interrupted failed"
  [ -z "$out" ] || fail "$3: listed $out"
}

expect_listed() {
  local out
  out=$("$2" "$1" runs --interrupted) || fail "$3: runs --interrupted failed"
  echo "$out" | grep -q "^$TEST | unit 1 | .* | - | interrupted$" || fail "$3: not listed ($out)"
}

# B tries every way of taking the run up; each is refused and changes nothing.
expect_b_refused() {
  local what="$1" rc
  expect_not_listed "$B" elsewhere "$what: B in its namespace"
  expect_not_listed "$B" in_station "$what: B"
  [ -z "$(elsewhere "$B" runs)" ] || fail "$what: B lists A's runs"
  set +e
  elsewhere "$B" run --resume --test "$TEST" --simulate >"$CASE/b-resume.out" 2>"$CASE/b-resume.err"
  rc=$?
  set -e
  [ "$rc" = 1 ] || { cat "$CASE/b-resume.out" "$CASE/b-resume.err" >&2; fail "$what: B's resume exited $rc"; }
  grep -q "no interrupted run on this station" "$CASE/b-resume.err" || fail "$what: B's refusal: $(cat "$CASE/b-resume.err")"
  set +e
  elsewhere "$B" runs --end --test "$TEST" >/dev/null 2>&1
  rc=$?
  set -e
  [ "$rc" = 1 ] || fail "$what: B's runs --end exited $rc"
  [ "$(sql "SELECT COUNT(*) FROM RUN_RECORD WHERE END_TIME IS NULL")" = 1 ] || fail "$what: A's run was ended"
  [ "$(sql "SELECT COUNT(*) FROM RUN_RECORD")" = 1 ] || fail "$what: a run was added"
}

run_case() {
  BACKEND="$1"
  CASE="$WORK/$BACKEND"
  A="$CASE/a"; B="$CASE/b"
  TEST="Twin $BACKEND"
  mkdir -p "$A" "$B"
  write_ini "$A"; write_ini "$B"
  in_station "$A" init --examples >/dev/null || fail "init A"
  in_station "$B" init >/dev/null || fail "init B"

  "$SIM" --units 1 --heat-time 5 >"$CASE/sim.out" 2>"$CASE/sim.err" &
  PIDS+=("$!")
  for _ in $(seq 50); do grep -q '^unit 1: /' "$CASE/sim.out" && break; sleep 0.1; done
  local dev
  dev=$(sed -n 's/^unit 1: //p' "$CASE/sim.out")
  [ -n "$dev" ] || fail "no simulator device"

  (cd "$A" && exec "$CLI" run --unit 1 --sequence "Linear gel 2 h at 150F" --test "$TEST" --port "$dev") \
    >"$CASE/a.out" 2>"$CASE/a.err" &
  local a_pid=$!
  PIDS+=("$a_pid")
  for _ in $(seq 100); do
    [ "$(sql "SELECT COUNT(*) FROM RUN_RECORD WHERE END_TIME IS NULL" 2>/dev/null || true)" = 1 ] && break
    sleep 0.1
  done
  [ "$(sql "SELECT COUNT(*) FROM RUN_RECORD WHERE END_TIME IS NULL")" = 1 ] \
    || { cat "$CASE/a.out" "$CASE/a.err" >&2; fail "A's run was not recorded"; }

  # Live: B never takes it; A's folder from another namespace sees it running.
  expect_b_refused "A alive"
  expect_not_listed "$A" elsewhere "A alive, A's folder elsewhere"
  elsewhere "$A" runs | grep -q "^$TEST | unit 1 | .* | running$" || fail "A's folder elsewhere does not see it running"
  [ -s "$A/station.id" ] || fail "A has no station identity"
  # Its heartbeat moves on while it runs.
  local first beat
  first=$(sql "SELECT HEARTBEAT_MS FROM RUN_RECORD WHERE END_TIME IS NULL")
  beat="$first"
  for _ in $(seq 45); do
    beat=$(sql "SELECT HEARTBEAT_MS FROM RUN_RECORD WHERE END_TIME IS NULL")
    [ "$beat" -gt "$first" ] && break
    sleep 1
  done
  [ "$beat" -gt "$first" ] || fail "no heartbeat after the start"
  kill -0 "$a_pid" 2>/dev/null || { cat "$CASE/a.out" "$CASE/a.err" >&2; fail "A stopped by itself"; }

  kill -KILL "$a_pid"
  wait "$a_pid" 2>/dev/null || true

  # Killed: still never B's. A's folder here knows the process is gone;
  # from another namespace it waits for the heartbeat to age.
  expect_b_refused "A killed"
  expect_listed "$A" in_station "A killed, A's folder"
  expect_not_listed "$A" elsewhere "A killed, A's folder elsewhere, heartbeat fresh"
  sql "UPDATE RUN_RECORD SET HEARTBEAT_MS = HEARTBEAT_MS - 180000 WHERE END_TIME IS NULL" >/dev/null
  expect_listed "$A" elsewhere "A killed, A's folder elsewhere, heartbeat old"
  expect_b_refused "heartbeat old"

  # Two programs of A's station take it up at the same moment: one does.
  in_station "$A" run --resume --test "$TEST" --simulate >"$CASE/r1.out" 2>"$CASE/r1.err" &
  local r1=$!
  elsewhere "$A" run --resume --test "$TEST" --simulate >"$CASE/r2.out" 2>"$CASE/r2.err" &
  local r2=$!
  local rc1=0 rc2=0
  wait "$r1" || rc1=$?
  wait "$r2" || rc2=$?
  if [ "$rc1" = 0 ] && [ "$rc2" != 0 ]; then :
  elif [ "$rc2" = 0 ] && [ "$rc1" != 0 ]; then :
  else
    cat "$CASE"/r1.* "$CASE"/r2.* >&2
    fail "resumes exited $rc1 and $rc2: exactly one must win"
  fi
  [ "$(in_station "$A" runs | sed -n 's/.* | //p' | paste -sd,)" = "completed,interrupted" ] \
    || fail "A's runs: $(in_station "$A" runs)"
  [ "$(sql "SELECT COUNT(*) FROM RUN_RECORD")" = 2 ] || fail "run records: $(sql "SELECT COUNT(*) FROM RUN_RECORD")"
  local twice
  twice=$(sql "SELECT COUNT(*) FROM (SELECT RESULT_TIME FROM TEST_RESULT GROUP BY RESULT_TIME HAVING COUNT(*) > 1) d")
  [ "$twice" = 0 ] || fail "$twice sample times stored twice"
  [ -z "$(in_station "$B" runs)" ] || fail "B lists A's runs after the resume"
  kill "${PIDS[-1]}" 2>/dev/null || true
  echo "ok ($BACKEND): B never took A's run; A took it up once"
}

run_case sqlite
if [ -n "${ROVUDAZE_TEST_PG_HOST:-}" ]; then
  PG_DB="twin_e2e_$$"
  createdb -h "$ROVUDAZE_TEST_PG_HOST" -p "$ROVUDAZE_TEST_PG_PORT" -U "${ROVUDAZE_TEST_PG_USER:-postgres}" "$PG_DB" \
    || { BACKEND=postgresql; fail "createdb"; }
  run_case postgresql
else
  echo "PostgreSQL part left out: ROVUDAZE_TEST_PG_HOST is not set"
fi
