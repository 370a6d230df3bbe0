#!/usr/bin/env bash
# The audit trail and the digests from the command line on a SQLite station:
# a simulated run is recorded and checks sound; a sample value, a deleted
# sample and test information changed with plain SQL are each named by
# `check` (exit 1), a value put back is sound again; a trail record altered
# is found; approve -> delete refused -> unapprove with a reason -> delete,
# each step in `audit` with user and reason. Argument 1: the build directory.
set -euo pipefail
BUILD="${1:?build directory}"
CLI="$BUILD/tools/rovudaze-cli"
command -v sqlite3 >/dev/null || { echo "sqlite3 is missing"; exit 77; }
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
q() { sqlite3 KX720pH.db "$1"; }
cd "$WORK"

expect() {  # expect RC COMMAND...: runs the command, output in last.out
  local want="$1" rc=0; shift
  "$CLI" "$@" >last.out 2>&1 || rc=$?
  [ "$rc" = "$want" ] || { cat last.out >&2; fail "$* exited $rc, expected $want"; }
}

"$CLI" init --examples >/dev/null || fail "init"
expect 0 run --unit 1 --sequence "Linear gel 2 h at 150F" --test "Gel A" --simulate
expect 0 check
TEST=$(q "SELECT TEST_ID FROM TEST_INFO WHERE TEST_NAME = 'Gel A'")
[ "$(q "SELECT SAMPLE_COUNT FROM TEST_DIGEST WHERE TEST_ID = $TEST")" = \
  "$(q "SELECT COUNT(*) FROM TEST_RESULT WHERE TEST_ID = $TEST")" ] || fail "the digest did not follow every sample"

# A printed digest: the current one matches, any other does not.
expect 1 check --test "Gel A" --digest 00
DIGEST=$(sed -n 's/.*its digest is now \([0-9a-f]*\),.*/\1/p' last.out)
[ -n "$DIGEST" ] || fail "no digest named"
expect 0 check --test "Gel A" --digest "$DIGEST"
expect 2 check --test "Gel A"

# Changes made outside the program.
SAMPLE=$(q "SELECT MIN(TEST_RESULT_ID) FROM TEST_RESULT WHERE TEST_ID = $TEST")
STRESS=$(q "SELECT quote(RESULT_SHEAR_STRESS) FROM TEST_RESULT WHERE TEST_RESULT_ID = $SAMPLE")
q "UPDATE TEST_RESULT SET RESULT_SHEAR_STRESS = 1 WHERE TEST_RESULT_ID = $SAMPLE"
expect 1 check
grep -q 'test "Gel A": its sample values changed outside the program' last.out || { cat last.out; fail "changed value not named"; }
expect 1 check --test "Gel A" --digest "$DIGEST"
q "UPDATE TEST_RESULT SET RESULT_SHEAR_STRESS = $STRESS WHERE TEST_RESULT_ID = $SAMPLE"
expect 0 check
q "UPDATE TEST_INFO SET RESEARCHER_NAME = 'Someone' WHERE TEST_ID = $TEST"
expect 1 check
grep -q 'test "Gel A": its information or additives changed' last.out || { cat last.out; fail "changed information not named"; }
q "UPDATE TEST_INFO SET RESEARCHER_NAME = (SELECT json_extract(NEW_VALUES, '$.researcher') FROM AUDIT_TRAIL WHERE ACTION = 'test created') WHERE TEST_ID = $TEST"
expect 0 check
cp KX720pH.db saved.db
q "DELETE FROM TEST_RESULT WHERE TEST_RESULT_ID = $SAMPLE"
expect 1 check
grep -q 'test "Gel A": its samples' last.out || { cat last.out; fail "deleted sample not named"; }
rm -f KX720pH.db-wal KX720pH.db-shm; cp saved.db KX720pH.db
expect 0 check

# Approval, refusal, withdrawal, deletion.
expect 0 approve --test "Gel A" --by "Dr. Lee" --meaning "reviewed"
expect 1 delete --test "Gel A" --reason "not needed"
grep -q 'The test "Gel A" is approved by Dr. Lee' last.out || { cat last.out; fail "refusal does not name the approval"; }
expect 2 unapprove --test "Gel A"
expect 0 unapprove --test "Gel A" --reason "pH after was wrong"
expect 0 delete --test "Gel A" --reason "repeated with new fluid"
[ "$(q "SELECT COUNT(*) FROM TEST_RESULT")" = 0 ] || fail "samples left behind"
expect 0 check
expect 0 audit --test "Gel A"
USER_NAME=$(id -un)
for line in "test created" "run started" "run ended" "approved" "approval withdrawn.*reason: pH after was wrong" \
            "test deleted.*reason: repeated with new fluid"; do
  grep "$USER_NAME" last.out | grep -q "$line" || { cat last.out; fail "audit has no \"$line\" line by $USER_NAME"; }
done
expect 0 audit --since 2000-01-01
expect 2 audit --since yesterday

# The trail itself altered.
q "UPDATE AUDIT_TRAIL SET REASON = 'other' WHERE ACTION = 'test deleted'"
expect 1 check
grep -q 'audit trail: record .* (test deleted "Gel A".*) was altered' last.out || { cat last.out; fail "altered record not found"; }
echo "ok: audit trail and digests"
