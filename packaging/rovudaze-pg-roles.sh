#!/usr/bin/env bash
# Sets up a lab's Rovudaze database on PostgreSQL with an owner role and a
# station role (see rovudaze-pg-roles.sql): roles and database, the tables
# (rovudaze-cli init), then the grants. Connects as a superuser with the
# usual libpq settings (PGHOST, PGPORT, PGUSER), for example
#   sudo -u postgres rovudaze-pg-roles.sh --db kx720ph
# Exit status 0 when done, 1 when a step failed, 2 on a bad option.
set -euo pipefail
OWNER=kx720_owner STATION=kx720_station DB=kx720ph
HERE="$(cd "$(dirname "$0")" && pwd)"
SQL="$HERE/rovudaze-pg-roles.sql"
[ -f "$SQL" ] || SQL=/usr/share/doc/rovudaze/examples/rovudaze-pg-roles.sql
CLI="$(command -v rovudaze-cli || true)"
usage() { echo "usage: $0 [--db NAME] [--owner ROLE] [--station ROLE] [--cli PATH-TO-rovudaze-cli]" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --db) DB="${2:?}"; shift 2 ;;
    --owner) OWNER="${2:?}"; shift 2 ;;
    --station) STATION="${2:?}"; shift 2 ;;
    --cli) CLI="${2:?}"; shift 2 ;;
    *) usage ;;
  esac
done
[ -x "$CLI" ] || { echo "$0: rovudaze-cli not found (--cli PATH)" >&2; exit 1; }
for name in "$OWNER" "$STATION" "$DB"; do
  [[ "$name" =~ ^[a-z_][a-z0-9_]*$ ]] || { echo "$0: \"$name\": use lower-case letters, digits and _" >&2; exit 2; }
done
psql() { command psql -X -q -v ON_ERROR_STOP=1 -v owner="$OWNER" -v station="$STATION" -v db="$DB" "$@"; }

psql -v step=roles -d postgres -f "$SQL" || exit 1
# init makes every table, in a folder of its own that names only the database.
FOLDER="$(mktemp -d)"
trap 'rm -rf "$FOLDER"' EXIT
{
  echo "[database]"
  echo "driver=postgresql"
  echo "host=${PGHOST:-localhost}"
  echo "port=${PGPORT:-5432}"
  echo "name=$DB"
  echo "user=${PGUSER:-$(id -un)}"
} >"$FOLDER/database.ini"
(cd "$FOLDER" && "$CLI" init >/dev/null) || { echo "$0: rovudaze-cli init failed on $DB" >&2; exit 1; }
psql -v step=grants -d "$DB" -f "$SQL" || exit 1
echo "Database $DB: owner $OWNER, station role $STATION. Add one login per station PC:"
echo "  CREATE ROLE lab_pc_1 LOGIN PASSWORD '...' IN ROLE $STATION;"
