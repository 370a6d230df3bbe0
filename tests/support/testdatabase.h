#pragma once
#include "store/databaseconnection.h"
#include <QMetaType>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// A fresh, empty database for one test: a SQLite file in a temporary
// directory, or a new database on the throwaway PostgreSQL server named by
// ROVUDAZE_TEST_PG_HOST / _PORT / _USER (dropped again on destruction).
class TestDatabase
{
public:
    enum class Backend { SQLite, PostgreSQL };

    explicit TestDatabase(Backend backend = Backend::SQLite);
    ~TestDatabase();

    bool isValid() const { return m_valid; }
    QString skipReason() const { return m_skipReason; }
    store::DatabaseConfig config() const { return m_config; }
    // An opened connection on the database (owned by the fixture).
    store::DatabaseConnection *connection();
    // A further, independent connection to the same database.
    std::unique_ptr<store::DatabaseConnection> openAnother() const;
    QString dir() const { return m_dir.path(); }

    static bool postgresAvailable();
    // Back ends to run a store test on: SQLite always, PostgreSQL when the
    // throwaway server is there.
    static QList<Backend> backends();
    static QString name(Backend b)
    {
        return b == Backend::SQLite ? QStringLiteral("sqlite") : QStringLiteral("postgresql");
    }

private:
    Backend m_backend;
    QTemporaryDir m_dir;
    store::DatabaseConfig m_config;
    QString m_pgDatabase;
    std::unique_ptr<store::DatabaseConnection> m_connection;
    bool m_valid = false;
    QString m_skipReason;
};

Q_DECLARE_METATYPE(TestDatabase::Backend)

// Data rows for a test that runs on every back end: a "backend" column with
// one row per TestDatabase::backends() entry.
void addBackendRows();

// In a test function fed by addBackendRows(): a fresh database `db` on the
// row's back end, opened; skips the row when that back end is not there.
#define OPEN_BACKEND_DATABASE(db)                                                                                      \
    QFETCH(TestDatabase::Backend, backend);                                                                            \
    TestDatabase db(backend);                                                                                          \
    if (!db.isValid())                                                                                                 \
        QSKIP(qPrintable(db.skipReason()));                                                                            \
    QVERIFY2(db.connection()->isOpen(), qPrintable(db.connection()->lastError()))
