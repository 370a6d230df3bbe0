#!/usr/bin/env bash
# The PostgreSQL roles of packaging/rovudaze-pg-roles.sh on the throwaway
# server (ROVUDAZE_TEST_PG_HOST/_PORT/_USER, a superuser): a station account
# in the station role opens the database (the program's CREATE ... IF NOT
# EXISTS included), runs a simulated test, approves, withdraws and deletes
# it, and `check` finds it all sound; as that account a plain UPDATE, DELETE
# or TRUNCATE of AUDIT_TRAIL is refused and the trail stays as it was, while
# the owner's tables cannot be dropped or made anew. Argument 1: the build
# directory.
set -euo pipefail
BUILD="${1:?build directory}"
CLI="$(cd "$BUILD/tools" && pwd)/rovudaze-cli"
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
if [ -z "${ROVUDAZE_TEST_PG_HOST:-}" ]; then
  echo "SKIP: no throwaway PostgreSQL server (ROVUDAZE_TEST_PG_HOST)" >&2
  exit 77
fi
command -v psql >/dev/null || { echo "SKIP: psql is missing" >&2; exit 77; }
export PGHOST="$ROVUDAZE_TEST_PG_HOST" PGPORT="${ROVUDAZE_TEST_PG_PORT:-5432}" PGUSER="${ROVUDAZE_TEST_PG_USER:-postgres}"
TAG="r$$_$RANDOM"
DB="roles_$TAG" OWNER="owner_$TAG" STATION="station_$TAG" ACCOUNT="pc1_$TAG"
WORK="$(mktemp -d)"
cleanup() {
  dropdb --if-exists "$DB" 2>/dev/null || true
  for role in "$ACCOUNT" "$STATION" "$OWNER"; do psql -X -q -d postgres -c "DROP ROLE IF EXISTS $role" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
as_station() { psql -X -q -v ON_ERROR_STOP=1 -U "$ACCOUNT" -d "$DB" -tA -c "$1"; }
as_super() { psql -X -q -v ON_ERROR_STOP=1 -d "$DB" -tA -c "$1"; }

"$ROOT/packaging/rovudaze-pg-roles.sh" --db "$DB" --owner "$OWNER" --station "$STATION" --cli "$CLI" >"$WORK/setup.out" \
  || { cat "$WORK/setup.out"; fail "role setup"; }
psql -X -q -d postgres -c "CREATE ROLE $ACCOUNT LOGIN IN ROLE $STATION"
[ "$(as_super "SELECT count(*) FROM pg_tables WHERE schemaname = 'public' AND tableowner <> '$OWNER'")" = 0 ] \
  || fail "tables not owned by the owner role"

mkdir "$WORK/station"
cd "$WORK/station"
printf '[database]\ndriver=postgresql\nhost=%s\nport=%s\nname=%s\nuser=%s\n' "$PGHOST" "$PGPORT" "$DB" "$ACCOUNT" >database.ini
expect() {  # expect RC COMMAND...: the CLI as the station account, output in last.out
  local want="$1" rc=0; shift
  "$CLI" "$@" >last.out 2>&1 || rc=$?
  [ "$rc" = "$want" ] || { cat last.out >&2; fail "$* exited $rc, expected $want"; }
}
expect 0 init --examples
expect 0 run --unit 1 --sequence "Linear gel 2 h at 150F" --test "Gel A" --simulate
expect 0 approve --test "Gel A" --by "Dr. Lee" --meaning "reviewed"
expect 1 delete --test "Gel A" --reason "not needed"
expect 0 unapprove --test "Gel A" --reason "pH after was wrong"
expect 0 run --unit 1 --sequence "Linear gel 2 h at 150F" --test "Gel B" --simulate
expect 0 delete --test "Gel A" --reason "repeated"
expect 0 check
RECORDS=$(as_super "SELECT count(*) FROM audit_trail")
[ "$RECORDS" -ge 8 ] || fail "only $RECORDS trail records"
as_super "SELECT string_agg(action, ',' ORDER BY audit_id) FROM audit_trail" | grep -q "approved,approval withdrawn" \
  || fail "approval steps not in the trail"

# The trail as the station account: read and appended, never changed.
[ "$(as_station "SELECT count(*) FROM audit_trail")" = "$RECORDS" ] || fail "station cannot read the trail"
BEFORE=$(as_super "SELECT md5(string_agg(hash, ',' ORDER BY audit_id)) FROM audit_trail")
for statement in "UPDATE audit_trail SET reason = 'other' WHERE audit_id = 1" \
                 "DELETE FROM audit_trail WHERE audit_id = (SELECT max(audit_id) FROM audit_trail)" \
                 "TRUNCATE audit_trail" "DROP TABLE audit_trail" "ALTER TABLE audit_trail DISABLE TRIGGER ALL" \
                 "CREATE TABLE audit_copy (a int)"; do
  if as_station "$statement" >"$WORK/refused.out" 2>&1; then fail "station account may: $statement"; fi
  grep -Eq "permission denied|must be owner" "$WORK/refused.out" || { cat "$WORK/refused.out"; fail "not refused by privilege: $statement"; }
done
[ "$(as_super "SELECT md5(string_agg(hash, ',' ORDER BY audit_id)) FROM audit_trail")" = "$BEFORE" ] || fail "the trail changed"
expect 0 check
echo "pg_roles: ok ($RECORDS trail records)"
