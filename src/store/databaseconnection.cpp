#include "databaseconnection.h"
#include "schema.h"
#include "storeerror.h"
#include <QAtomicInt>
#include <algorithm>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

namespace {
QAtomicInt g_connectionCounter;

int nativeNumber(const QSqlError &e)
{
    bool ok = false;
    const int n = e.nativeErrorCode().toInt(&ok);
    return ok ? n : -1;
}
} // namespace

DatabaseConnection::DatabaseConnection(DatabaseConfig config)
    : m_config(std::move(config)),
      m_connectionName(QStringLiteral("rovudaze-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1)))
{
}

DatabaseConnection::~DatabaseConnection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isValid() && db.isOpen()) {
            if (m_inTransaction)
                db.rollback();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool DatabaseConnection::open()
{
    m_lastError.clear();
    m_errorNeedsMessage = false;
    m_opened = false;

    auto fail = [this](int number, const QString &description) {
        m_lastError = QStringLiteral("DatabaseConnection.OpenConnection: Error #: %1\r\n%2").arg(number).arg(description);
        m_errorNeedsMessage = true;
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isValid())
            db.close();
        return false;
    };

    const QString driver = m_config.isPostgres() ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    if (!QSqlDatabase::isDriverAvailable(driver))
        return fail(-1, QStringLiteral("The %1 database driver is not installed.").arg(driver));

    QSqlDatabase db = QSqlDatabase::contains(m_connectionName) ? QSqlDatabase::database(m_connectionName, false)
                                                               : QSqlDatabase::addDatabase(driver, m_connectionName);
    if (m_config.isPostgres()) {
        db.setHostName(m_config.host);
        db.setPort(m_config.port);
        db.setDatabaseName(m_config.name);
        db.setUserName(m_config.user);
        db.setPassword(m_config.password);
        db.setConnectOptions(QStringLiteral("connect_timeout=20"));
    } else {
        const QFileInfo info(m_config.file);
        if (info.exists() && !info.isFile())
            return fail(14, QStringLiteral("%1 is not a database file.").arg(info.absoluteFilePath()));
        db.setDatabaseName(m_config.file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_config.busyTimeoutMs));
    }

    if (!db.open()) {
        const QSqlError e = db.lastError();
        return fail(nativeNumber(e), e.text());
    }

    QSqlQuery q(db);
    if (!m_config.isPostgres()) {
        // A committed sample must survive a power cut: WAL with full syncs.
        // The log is checkpointed as it passes 1000 pages; after that it is
        // cut back to 4 MiB so that one burst does not leave a large file.
        const char *const pragmas[] = {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
                                       "PRAGMA foreign_keys=ON", "PRAGMA journal_size_limit=4194304"};
        for (const char *p : pragmas) {
            if (!q.exec(QString::fromLatin1(p))) {
                const QSqlError e = q.lastError();
                return fail(nativeNumber(e), e.text());
            }
        }
    }
    try {
        createSchema();
    } catch (const StoreError &e) {
        return fail(e.number(), e.description());
    }
    if (m_config.isPostgres()) {
        // Set after the tables exist (creating them waits for other stations).
        // From here a row lock held elsewhere fails a statement quickly
        // instead of stalling the caller; samples stay queued and are retried.
        if (!q.exec(QStringLiteral("SET lock_timeout = %1").arg(std::max(1, m_config.busyTimeoutMs)))) {
            const QSqlError e = q.lastError();
            return fail(nativeNumber(e), e.text());
        }
    }
    if (!db.isOpen()) {
        m_lastError = QStringLiteral("Failed to open Database Connection!");
        return false;
    }
    m_opened = true;
    ++m_generation;
    return true;
}

void DatabaseConnection::createSchema()
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    const QStringList statements = m_config.isPostgres() ? schema::postgresStatements() : schema::sqliteStatements();
    // Several stations may create the tables at the same moment.
    const bool shared = m_config.isPostgres();
    if (shared) {
        QSqlQuery lock(db);
        lock.exec(QStringLiteral("SET client_min_messages TO warning"));
        lock.exec(QStringLiteral("SELECT pg_advisory_lock(720720)"));
    }
    QSqlError failure;
    for (const QString &sql : statements) {
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            failure = q.lastError();
            break;
        }
    }
    if (shared) {
        QSqlQuery unlock(db);
        unlock.exec(QStringLiteral("SELECT pg_advisory_unlock(720720)"));
    }
    if (failure.isValid())
        throw StoreError(StoreError::Code::Statement, nativeNumber(failure), failure.text());
}

bool DatabaseConnection::isOpen() const
{
    if (!m_opened)
        return false;
    const QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    return db.isValid() && db.isOpen();
}

QSqlDatabase DatabaseConnection::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

QString DatabaseConnection::readFailureText(const StoreError &error) const
{
    return QStringLiteral("Reading the %1 failed: %2\nThe database may be damaged: check it with \"rovudaze-cli check\".")
        .arg(m_config.describe(), error.text());
}

void DatabaseConnection::requireOpen() const
{
    if (!isOpen())
        throw StoreError(StoreError::Code::NotOpen, -1,
                         m_lastError.isEmpty() ? QStringLiteral("The database is not open.")
                                               : QStringLiteral("The database is not open: ") + m_lastError);
}

bool DatabaseConnection::reconnect()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isValid() && db.isOpen())
            db.close();
    }
    m_inTransaction = false;
    m_transactionKey = 0;
    return open();
}

int DatabaseConnection::beginTransaction()
{
    if (m_inTransaction)
        return 0;
    requireOpen();
    const int key = int(QRandomGenerator::global()->bounded(1000000)) + 1;
    QSqlDatabase db = database();
    if (!db.transaction()) {
        const QSqlError e = db.lastError();
        throw StoreError(e.type() == QSqlError::ConnectionError ? StoreError::Code::Connection : StoreError::Code::Statement,
                         nativeNumber(e), e.text());
    }
    m_inTransaction = true;
    m_transactionKey = key;
    return key;
}

bool DatabaseConnection::commitTransaction(int key)
{
    if (!m_inTransaction || key == 0 || key != m_transactionKey)
        return false;
    QSqlDatabase db = database();
    if (!db.commit()) {
        const QSqlError e = db.lastError();
        throw StoreError(e.type() == QSqlError::ConnectionError ? StoreError::Code::Connection : StoreError::Code::Statement,
                         nativeNumber(e), e.text());
    }
    m_inTransaction = false;
    m_transactionKey = 0;
    return true;
}

bool DatabaseConnection::rollbackTransaction(int key)
{
    if (!m_inTransaction || key == 0 || key != m_transactionKey)
        return false;
    QSqlDatabase db = database();
    const bool ok = db.rollback();
    // Whatever the back end says, the transaction is over for us: a failed
    // rollback on a lost connection leaves nothing to end.
    m_inTransaction = false;
    m_transactionKey = 0;
    if (!ok && db.isOpen()) {
        const QSqlError e = db.lastError();
        throw StoreError(StoreError::Code::Statement, nativeNumber(e), e.text());
    }
    return true;
}
