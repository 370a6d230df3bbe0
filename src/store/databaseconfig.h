#pragma once
#include <QString>
#include <QStringList>

namespace store {

// Which database a station uses. Without a "database.ini" in the current
// directory this is the embedded SQLite file "KX720pH.db" there. A
// "database.ini" selects a shared PostgreSQL server instead:
//
//   [database]
//   driver=postgresql        ; or sqlite
//   host=labserver           ; or a unix socket directory
//   port=5432
//   name=kx720
//   user=lab
//   password=secret          ; better left out: ~/.pgpass, passfile= or service=
//   passfile=/path/pgpass    ; libpq password file
//   service=kx720            ; an entry of pg_service.conf
//   sslmode=verify-full      ; disable, allow, prefer, require, verify-ca, verify-full
//   sslrootcert=lab-ca.crt   ; the lab's root certificate (beside database.ini when relative)
//   file=KX720pH.db          ; sqlite only: path of the database file
//
// A database.ini that cannot be used is refused, never replaced by the
// local file: a station that believes it writes to the lab server must not
// quietly write somewhere else.
struct DatabaseConfig
{
    enum class Backend { SQLite, PostgreSQL };

    Backend backend = Backend::SQLite;
    QString file = QStringLiteral("KX720pH.db");
    QString host;
    int port = 5432; // -1: libpq's own (a service, PGPORT)
    QString name;
    QString user;
    QString password; // empty: libpq finds it (password file, service)
    QString passFile;
    QString service;
    QString sslMode;
    QString sslRootCert;
    // How long a statement waits for another connection's lock before it
    // fails (and the caller keeps the data for a later retry). Short: a tick
    // must never stall on the database.
    int busyTimeoutMs = 250;
    // Only reads: no schema creation, no journal change, nothing written;
    // works on a read-only folder or mount.
    bool readOnly = false;
    // A zero-length SQLite file is refused (a truncated copy or a failed
    // restore must not quietly become a new, empty database); only setting
    // up a station (rovudaze-cli init) makes the database in one. A missing
    // file is created either way.
    bool initialiseEmptyFile = false;

    // Why this configuration must not be used (database.ini unusable);
    // DatabaseConnection::open() refuses it with this text.
    QString refusal;
    // Worth telling the user, but the configuration is used.
    QStringList warnings;

    bool isPostgres() const { return backend == Backend::PostgreSQL; }
    bool isUsable() const { return refusal.isEmpty(); }
    QString describe() const;
    // libpq options beyond host, port, name, user and password (QPSQL
    // connect options, separated by ';').
    QString postgresOptions() const;

    static QString iniFileName() { return QStringLiteral("database.ini"); }
    // Reads "database.ini" from dir; a missing file gives the SQLite default.
    // A present but unusable file gives a configuration with refusal set
    // (also copied to *error).
    static DatabaseConfig load(const QString &dir, QString *error = nullptr);
    static DatabaseConfig fromCurrentDirectory(QString *error = nullptr);
    static DatabaseConfig sqlite(const QString &file);
    static QStringList sslModes();
};

} // namespace store
