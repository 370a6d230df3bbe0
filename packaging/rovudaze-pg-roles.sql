-- Roles for a lab's Rovudaze database on PostgreSQL: an owner role that owns
-- the database and every table, and a station role (a group: each station
-- PC logs in as a member of it) that reads and writes the tests but can only
-- add to the audit trail, never change or remove a record of it.
--
-- Run as a superuser, in two steps around a `rovudaze-cli init` that makes
-- the tables (rovudaze-pg-roles.sh does all three):
--
--   psql -v owner=kx720_owner -v station=kx720_station -v db=kx720ph -v step=roles  -d postgres -f rovudaze-pg-roles.sql
--   (in a folder whose database.ini names the database and this superuser:)  rovudaze-cli init
--   psql -v owner=kx720_owner -v station=kx720_station -v db=kx720ph -v step=grants -d kx720ph  -f rovudaze-pg-roles.sql
--
-- The second step hands every table to the owner. Run both steps again after
-- an upgrade's init has added tables.
--
-- Then one login per station PC:
--   CREATE ROLE lab_pc_1 LOGIN PASSWORD '...' IN ROLE kx720_station;
-- and `user=lab_pc_1` in that station's database.ini.

\set ON_ERROR_STOP on
\if :{?step}
\else
  DO $$ BEGIN RAISE EXCEPTION 'rovudaze-pg-roles.sql: set -v step=roles or -v step=grants'; END $$;
\endif

SELECT :'step' = 'roles' AS roles_step \gset

\if :roles_step
  SELECT format('CREATE ROLE %I LOGIN', :'owner')
   WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = :'owner') \gexec
  SELECT format('CREATE ROLE %I NOLOGIN', :'station')
   WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = :'station') \gexec
  SELECT format('CREATE DATABASE %I OWNER %I ENCODING ''UTF8''', :'db', :'owner')
   WHERE NOT EXISTS (SELECT 1 FROM pg_database WHERE datname = :'db') \gexec
  \connect :db
  -- Only the owner creates: a station account can make no table of its own,
  -- so no AUDIT_TRAIL of its own either.
  SELECT format('ALTER SCHEMA public OWNER TO %I', :'owner') \gexec
  REVOKE ALL ON SCHEMA public FROM PUBLIC;
  SELECT format('GRANT USAGE ON SCHEMA public TO %I', :'station') \gexec
  SELECT format('REVOKE ALL ON DATABASE %I FROM PUBLIC', :'db') \gexec
  SELECT format('GRANT CONNECT, TEMPORARY ON DATABASE %I TO %I', :'db', :'station') \gexec
\else
  -- The owner's init made every table; without them a station could not start.
  SELECT to_regclass('audit_trail') IS NOT NULL AND to_regclass('run_record') IS NOT NULL AS tables_made \gset
  \if :tables_made
  \else
    DO $$ BEGIN RAISE EXCEPTION 'rovudaze-pg-roles.sql: the tables are missing: run rovudaze-cli init on the database first'; END $$;
  \endif
  SELECT format('ALTER TABLE public.%I OWNER TO %I', tablename, :'owner') FROM pg_tables WHERE schemaname = 'public' \gexec
  SELECT format('GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO %I', :'station') \gexec
  SELECT format('GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA public TO %I', :'station') \gexec
  -- The trail is appended to, never changed: a record stays as written.
  SELECT format('REVOKE UPDATE, DELETE, TRUNCATE ON audit_trail FROM %I', :'station') \gexec
  SELECT format('REVOKE UPDATE, DELETE, TRUNCATE ON audit_trail FROM PUBLIC') \gexec
\endif
