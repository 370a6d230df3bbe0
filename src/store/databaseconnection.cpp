#include "databaseconnection.h"
#include "sqlstatements.h"
#include "changerecorder.h"
#include "schema.h"
#include "storeerror.h"
#include <QAtomicInt>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <QUrl>

namespace store {

namespace {
QAtomicInt g_connectionCounter;

// SQLite files open in this process (canonical path, connections).
QMutex g_openFilesMutex;
QHash<QString, int> g_openFiles;

// The canonical form of a path that may not exist yet.
QString canonicalTarget(const QString &path)
{
    const QFileInfo info(path);
    const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
    return dir.isEmpty() ? info.absoluteFilePath() : dir + QLatin1Char('/') + info.fileName();
}

// SQLite result codes that get a message of their own.
constexpr int kSqliteReadOnly = 8;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteCantOpen = 14;
constexpr int kSqliteNotADatabase = 26;

int nativeNumber(const QSqlError &e)
{
    bool ok = false;
    const int n = e.nativeErrorCode().toInt(&ok);
    return ok ? n : -1;
}

// SQLite's primary result code (extended codes add detail in the high bits).
int sqlitePrimary(int number)
{
    return number < 0 ? number : (number & 0xff);
}
} // namespace

DatabaseConnection::DatabaseConnection(DatabaseConfig config)
    : m_config(std::move(config)),
      m_connectionName(QStringLiteral("rovudaze-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1)))
{}

DatabaseConnection::~DatabaseConnection()
{
    setOpenFile(QString());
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

void DatabaseConnection::setOpenFile(const QString &file)
{
    QMutexLocker lock(&g_openFilesMutex);
    if (!m_openFile.isEmpty() && --g_openFiles[m_openFile] <= 0)
        g_openFiles.remove(m_openFile);
    m_openFile = file;
    if (!m_openFile.isEmpty())
        ++g_openFiles[m_openFile];
}

bool DatabaseConnection::isOpenDatabaseFile(const QString &path)
{
    QString target = canonicalTarget(path);
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        if (target.endsWith(QLatin1String(suffix))) {
            target.chop(int(qstrlen(suffix)));
            break;
        }
    }
    QMutexLocker lock(&g_openFilesMutex);
    return g_openFiles.contains(target) || g_openFiles.contains(canonicalTarget(path));
}

QStringList DatabaseConnection::openDatabaseFiles()
{
    QMutexLocker lock(&g_openFilesMutex);
    return g_openFiles.keys();
}

bool DatabaseConnection::open()
{
    setOpenFile(QString());
    m_lastError.clear();
    m_errorNeedsMessage = false;
    m_opened = false;

    auto fail = [this](int number, const QString &description) {
        m_lastError =
            QStringLiteral("DatabaseConnection.OpenConnection: Error #: %1\r\n%2").arg(number).arg(description);
        m_errorNeedsMessage = true;
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isValid())
            db.close();
        return false;
    };
    // SQLite errors that need more than SQLite's own words.
    auto failSqlite = [this, &fail](const QSqlError &e) {
        const int number = nativeNumber(e);
        const int primary = sqlitePrimary(number);
        const QString path = QFileInfo(m_config.file).absoluteFilePath();
        if (primary == kSqliteNotADatabase || primary == kSqliteCorrupt)
            return fail(number,
                        QStringLiteral("%1 is not a database or is damaged (%2).\r\n"
                                       "Restore it from a backup, or move it away and start again to get a "
                                       "new, empty database; \"rovudaze-cli check\" tells what is wrong with it.")
                            .arg(path, e.databaseText().isEmpty() ? e.text() : e.databaseText()));
        const QFileInfo folder(QFileInfo(path).absolutePath());
        const bool cannotWrite = primary == kSqliteReadOnly
            || (primary == kSqliteCantOpen && QFileInfo(path).isFile()
                && !(QFileInfo(path).isWritable() && folder.isWritable()));
        if (cannotWrite && !m_config.readOnly)
            return fail(number,
                        QStringLiteral("%1 cannot be written (%2): the file, its folder or the disk it is on is "
                                       "read-only. Reading commands (evaluate, report, export) still work.")
                            .arg(path, e.databaseText()));
        return fail(number, e.text());
    };

    if (!m_config.isUsable()) {
        m_lastError = m_config.refusal;
        m_errorNeedsMessage = true;
        return false;
    }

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
        // An empty password is left out of the connection string, so that
        // libpq looks in the password file or the service.
        db.setPassword(m_config.password);
        db.setConnectOptions(m_config.postgresOptions());
    } else {
        const QFileInfo info(m_config.file);
        if (info.exists() && !info.isFile())
            return fail(14, QStringLiteral("%1 is not a database file.").arg(info.absoluteFilePath()));
        if (info.exists() && info.size() == 0 && !m_config.initialiseEmptyFile)
            return fail(kSqliteCantOpen,
                        QStringLiteral("%1 is empty (0 bytes): it may have been truncated (a failed copy or "
                                       "restore). Restore it from a backup, or remove it and run "
                                       "\"rovudaze-cli init\" to start a new, empty database.")
                            .arg(info.absoluteFilePath()));
        db.setDatabaseName(m_config.file);
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_config.busyTimeoutMs);
        if (m_config.readOnly)
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        db.setConnectOptions(options);
    }

    if (!db.open()) {
        const QSqlError e = db.lastError();
        return m_config.isPostgres() ? fail(nativeNumber(e), e.text()) : failSqlite(e);
    }

    if (!m_config.isPostgres() && m_config.readOnly) {
        // The first statement reads the file (any statement loads the schema).
        QSqlError e;
        {
            QSqlQuery probe(db);
            if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
                e = probe.lastError();
        }
        if (e.isValid()) {
            // A WAL database in a read-only folder: SQLite cannot make the
            // shared-memory file it reads through. Without a WAL file
            // everything is in the database file itself, so it can be read
            // as an unchanging file; with one, that would miss its commits.
            const int number = sqlitePrimary(nativeNumber(e));
            if (number != kSqliteReadOnly && number != kSqliteCantOpen)
                return failSqlite(e);
            const QFileInfo wal(m_config.file + QStringLiteral("-wal"));
            if (wal.exists() && wal.size() > 0)
                return fail(nativeNumber(e),
                            QStringLiteral("%1 cannot be read in this read-only folder: its WAL file holds changes not "
                                           "yet in the database file. Copy the database together with its -wal file "
                                           "to a writable folder and read it there.")
                                .arg(QFileInfo(m_config.file).absoluteFilePath()));
            db.close();
            QUrl uri = QUrl::fromLocalFile(QFileInfo(m_config.file).absoluteFilePath());
            uri.setQuery(QStringLiteral("immutable=1"));
            db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
            if (!db.open())
                return failSqlite(db.lastError());
            QSqlQuery retry(db);
            if (!retry.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
                return failSqlite(retry.lastError());
        }
    }
    if (!m_config.isPostgres()) {
        QSqlQuery q(db);
        // A committed sample must survive a power cut: WAL with full syncs.
        // A reader leaves the journal as it is.
        QStringList pragmas{QStringLiteral("PRAGMA foreign_keys=ON")};
        // The log is checkpointed as it passes 1000 pages; after that it is
        // cut back to 4 MiB so that one burst does not leave a large file.
        if (!m_config.readOnly)
            pragmas = QStringList{QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("PRAGMA synchronous=FULL"),
                                  QStringLiteral("PRAGMA journal_size_limit=4194304")}
                + pragmas;
        for (const QString &p : pragmas) {
            if (!q.exec(p))
                return failSqlite(q.lastError());
        }
    }
    if (!m_config.readOnly) {
        try {
            createSchema();
        } catch (const StoreError &e) {
            return fail(e.number(), e.description());
        }
    }
    if (m_config.isPostgres()) {
        // Set after the tables exist (creating them waits for other stations).
        // From here a row lock held elsewhere fails a statement quickly
        // instead of stalling the caller; samples stay queued and are retried.
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SET lock_timeout = %1").arg(std::max(1, m_config.busyTimeoutMs)))) {
            const QSqlError e = q.lastError();
            return fail(nativeNumber(e), e.text());
        }
    }
    if (!db.isOpen()) {
        m_lastError = QStringLiteral("Failed to open Database Connection!");
        return false;
    }
    if (!m_config.isPostgres())
        setOpenFile(canonicalTarget(m_config.file));
    m_opened = true;
    ++m_generation;
    if (!m_config.readOnly) {
        if (ChangeRecorder *recorder = changeRecorder()) {
            try {
                recorder->connectionOpened(*this);
            } catch (const StoreError &e) {
                m_opened = false;
                setOpenFile(QString());
                return fail(e.number(), e.description());
            }
        }
    }
    return true;
}

void DatabaseConnection::createSchema()
{
    createTables(m_config.isPostgres() ? schema::postgresStatements() : schema::sqliteStatements(), 720720);
}

void DatabaseConnection::createTables(const QStringList &statements, int lockKey)
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    // Several stations may create the tables at the same moment.
    const bool shared = m_config.isPostgres();
    if (shared) {
        QSqlQuery lock(db);
        lock.exec(QStringLiteral("SET client_min_messages TO warning"));
        lock.exec(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(lockKey));
    }
    QSqlError failure;
    for (const QString &sql : statements) {
        QSqlQuery q(db);
        // What exists is left alone: PostgreSQL refuses even a CREATE that
        // would do nothing to an account that may not create in the schema
        // or does not own the table (a station under the lab's roles).
        if (shared) {
            if (const QString name = sql::createdIfMissing(sql); !name.isEmpty()) {
                q.prepare(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"));
                q.addBindValue(name.toLower());
                if (!q.exec() || !q.next()) {
                    failure = q.lastError();
                    break;
                }
                if (q.value(0).toBool())
                    continue;
            }
        }
        if (!q.exec(sql)) {
            failure = q.lastError();
            break;
        }
    }
    if (shared) {
        QSqlQuery unlock(db);
        unlock.exec(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(lockKey));
    }
    if (failure.isValid()) {
        throw StoreError::fromDriver(failure);
    }
}

ChangeRecorder *DatabaseConnection::changeRecorder() const
{
    return m_recorder ? m_recorder.get() : ChangeRecorder::installedDefault();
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
    return QStringLiteral(
               "Reading the %1 failed: %2\nThe database may be damaged: check it with \"rovudaze-cli check\".")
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
        throw StoreError::fromDriver(db.lastError());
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
        throw StoreError::fromDriver(db.lastError());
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
        throw StoreError::fromDriver(db.lastError());
    }
    return true;
}

} // namespace store
