/*
 * Gives each test its own database: a SQLite file in a temporary directory, or a freshly created
 * PostgreSQL database on the server named by environment variables, which the destructor drops
 * again. Create and drop statements run through a short-lived, uniquely named Qt connection to the
 * server's postgres database. The fixture's own connection is opened on first use, and openAnother
 * opens further independent ones. addBackendRows feeds data-driven tests one row per back end that
 * is available.
 */
#include "testdatabase.h"
#include <QAtomicInt>
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

using namespace store;

namespace {

DatabaseConfig pgServer(const QString &database)
{
    DatabaseConfig c;
    c.backend = DatabaseConfig::Backend::PostgreSQL;
    c.host = qEnvironmentVariable("ROVUDAZE_TEST_PG_HOST");
    c.port = qEnvironmentVariableIntValue("ROVUDAZE_TEST_PG_PORT");
    // An unset or non-numeric port reads as 0, which falls back to the default 5432.
    if (c.port == 0)
        c.port = 5432;
    c.user = qEnvironmentVariable("ROVUDAZE_TEST_PG_USER", QStringLiteral("postgres"));
    c.name = database;
    return c;
}

bool adminExec(const QString &sql, QString *error)
{
    // A unique connection name keeps each admin call from reusing or clobbering another named Qt
    // connection.
    const QString name = QStringLiteral("rovudaze-test-admin-") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        const DatabaseConfig c = pgServer(QStringLiteral("postgres"));
        db.setHostName(c.host);
        db.setPort(c.port);
        db.setUserName(c.user);
        db.setDatabaseName(c.name);
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(sql);
            if (!ok && error)
                *error = q.lastError().text();
            db.close();
        } else if (error) {
            *error = db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

bool TestDatabase::postgresAvailable()
{
    return !qEnvironmentVariableIsEmpty("ROVUDAZE_TEST_PG_HOST");
}

QList<TestDatabase::Backend> TestDatabase::backends()
{
    QList<Backend> out{Backend::SQLite};
    if (postgresAvailable())
        out << Backend::PostgreSQL;
    return out;
}

TestDatabase::TestDatabase(Backend backend) : m_backend(backend)
{
    if (backend == Backend::SQLite) {
        m_config = DatabaseConfig::sqlite(m_dir.filePath(QStringLiteral("KX720pH.db")));
        m_valid = m_dir.isValid();
        return;
    }
    if (!postgresAvailable()) {
        m_skipReason = QStringLiteral("no PostgreSQL test server (ROVUDAZE_TEST_PG_HOST unset)");
        return;
    }
    // Id128 gives 32 lowercase hex digits with no braces. Keeping 16 of them leaves a short name
    // that needs no quoting in CREATE and DROP.
    m_pgDatabase = QStringLiteral("rovudaze_t_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
    QString error;
    if (!adminExec(QStringLiteral("CREATE DATABASE %1").arg(m_pgDatabase), &error)) {
        m_skipReason = QStringLiteral("cannot create a PostgreSQL test database: ") + error;
        // The name is cleared so the destructor does not try to drop a database that was never
        // made.
        m_pgDatabase.clear();
        return;
    }
    m_config = pgServer(m_pgDatabase);
    m_valid = true;
}

TestDatabase::~TestDatabase()
{
    // The fixture's connection is closed before the drop, so only the FORCE option has to deal
    // with other sessions.
    m_connection.reset();
    if (!m_pgDatabase.isEmpty())
        adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgDatabase), nullptr);
}

DatabaseConnection *TestDatabase::connection()
{
    // Open failures are not reported here; OPEN_BACKEND_DATABASE checks isOpen and lastError
    // afterwards.
    if (!m_connection) {
        m_connection = std::make_unique<DatabaseConnection>(m_config);
        m_connection->open();
    }
    return m_connection.get();
}

std::unique_ptr<DatabaseConnection> TestDatabase::openAnother() const
{
    auto c = std::make_unique<DatabaseConnection>(m_config);
    c->open();
    return c;
}

void addBackendRows()
{
    QTest::addColumn<TestDatabase::Backend>("backend");
    for (TestDatabase::Backend b : TestDatabase::backends())
        QTest::newRow(qPrintable(TestDatabase::name(b))) << b;
}
