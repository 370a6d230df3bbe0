#pragma once
#include "databaseconfig.h"
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <memory>

namespace store {

class ChangeRecorder;

// The station's one database connection, shared by every gateway and window.
// Opening a missing SQLite file creates it with the six tables.
class DatabaseConnection
{
public:
    explicit DatabaseConnection(DatabaseConfig config = DatabaseConfig::fromCurrentDirectory());
    ~DatabaseConnection();
    DatabaseConnection(const DatabaseConnection &) = delete;
    DatabaseConnection &operator=(const DatabaseConnection &) = delete;

    // Opens the database; false on failure with lastError() set. When
    // errorNeedsMessage() is true the caller shows lastError() in a message box.
    bool open();
    bool isOpen() const;
    QString lastError() const { return m_lastError; }
    bool errorNeedsMessage() const { return m_errorNeedsMessage; }

    // The open Qt SQL connection every gateway prepares its statements on.
    QSqlDatabase database() const;
    const DatabaseConfig &config() const { return m_config; }
    // A read that failed, said so that the user knows which database and
    // what to do: never shown as a short answer.
    QString readFailureText(const class StoreError &error) const;
    bool isPostgres() const { return m_config.isPostgres(); }

    // Transaction bracket with keys: only the caller that opened the
    // transaction (non-zero key) can end it.
    int beginTransaction();
    bool commitTransaction(int key);
    bool rollbackTransaction(int key);
    bool isInTransaction() const { return m_inTransaction; }

    // Runs work inside a transaction: committed when it returns, rolled
    // back when it throws (the exception goes on). Inside a caller's open
    // transaction it just runs; that caller commits or rolls back.
    template<typename Work>
    void runInTransaction(Work &&work)
    {
        const int key = beginTransaction();
        try {
            work();
        } catch (...) {
            if (key) {
                try {
                    rollbackTransaction(key);
                } catch (...) {
                    // The first failure is the one to report.
                }
            }
            throw;
        }
        if (key)
            commitTransaction(key);
    }

    // Whether path is a SQLite database file a connection of this process
    // has open, or its -wal, -shm or -journal: writing a report there would
    // destroy the database.
    static bool isOpenDatabaseFile(const QString &path);
    // The SQLite files (canonical paths) connections of this process have open.
    static QStringList openDatabaseFiles();

    // Runs CREATE statements of tables beside the six (records kept by
    // other parts), under a server-wide lock keyed lockKey on PostgreSQL so
    // that stations starting together do not race. Throws StoreError.
    void createTables(const QStringList &statements, int lockKey);

    // Where this connection's writes are recorded: its own recorder, else
    // the one the program installed; null when there is none.
    ChangeRecorder *changeRecorder() const;
    void setChangeRecorder(std::shared_ptr<ChangeRecorder> recorder) { m_recorder = std::move(recorder); }

    // Throws StoreError(NotOpen) unless the connection is open.
    void requireOpen() const;

    // Closes and opens again (after a lost server); gateways prepare their
    // statements again on their next use.
    bool reconnect();
    // Changes every time the connection is (re)opened.
    int generation() const { return m_generation; }

private:
    void createSchema();
    void setOpenFile(const QString &file);

    DatabaseConfig m_config;
    QString m_connectionName;
    QString m_lastError;
    bool m_errorNeedsMessage = false;
    bool m_opened = false;
    bool m_inTransaction = false;
    int m_transactionKey = 0;
    int m_generation = 0;
    QString m_openFile; // canonical path while a SQLite file is open
    std::shared_ptr<ChangeRecorder> m_recorder;
};

} // namespace store
