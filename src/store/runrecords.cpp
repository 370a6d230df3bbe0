#include "runrecords.h"
#include "databaseconnection.h"
#include "sqlstatements.h"
#include "storeerror.h"
#include "tablegateway.h"
#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>
#include <QMutex>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <unistd.h>

namespace {

// %1 key type, %2 text, %3 double, %4 timestamp
const char *const kTables[] = {
    "CREATE TABLE IF NOT EXISTS RUN_RECORD ("
    " RUN_ID %1,"
    " TEST_ID INTEGER REFERENCES TEST_INFO (TEST_ID) ON DELETE CASCADE,"
    " UNIT_NO INTEGER,"
    " SEQUENCE_NAME %2,"
    " HOST_NAME VARCHAR(255),"
    " PROCESS_ID BIGINT,"
    " PROCESS_TAG VARCHAR(80),"
    " START_TIME %4,"
    " END_TIME %4,"
    " END_REASON %2,"
    " GAP_FROM %3,"
    " GAP_TO %3)",

    "CREATE INDEX IF NOT EXISTS RUN_RECORD_BY_TEST ON RUN_RECORD (TEST_ID, START_TIME)",
    "CREATE INDEX IF NOT EXISTS RUN_RECORD_BY_HOST ON RUN_RECORD (HOST_NAME, END_TIME)",
};

const char kTimeFormat[] = "yyyy-MM-dd HH:mm:ss";
constexpr int kEndDetailLength = 255;

QVariant timeValue(const QDateTime &t)
{
    return t.isValid() ? QVariant(t.toString(QLatin1String(kTimeFormat))) : QVariant(QMetaType(QMetaType::QString));
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

// Boot id and start time of a process: a process id seen again after a
// reboot, or reused by another program, carries another tag.
QString processTagOf(qint64 pid)
{
    const QByteArray boot = readFile(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    if (boot.isEmpty() || stat.isEmpty())
        return {};
    // The command name may hold spaces and parentheses: count from its end.
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // Field 22 of the line is the 20th after the command name.
    if (fields.size() < 20)
        return {};
    return QString::fromLatin1(boot + ':' + fields.at(19));
}

QMutex g_liveMutex;
QSet<qint64> g_liveRuns;

const char kColumns[] = "SELECT r.RUN_ID, r.TEST_ID, t.TEST_NAME, r.UNIT_NO, r.SEQUENCE_NAME, r.HOST_NAME, r.PROCESS_ID, "
                        "r.PROCESS_TAG, r.START_TIME, r.END_TIME, r.END_REASON, r.GAP_FROM, r.GAP_TO, r.END_DETAIL "
                        "FROM RUN_RECORD r LEFT JOIN TEST_INFO t ON t.TEST_ID = r.TEST_ID";

} // namespace

QStringList RunRecords::sqliteStatements()
{
    return sql::forSqlite(kTables);
}

QStringList RunRecords::postgresStatements()
{
    return sql::forPostgres(kTables);
}

RunRecords::RunRecords(DatabaseConnection *connection) : m_connection(connection) {}

void RunRecords::ensureTables()
{
    if (!m_connection)
        throw StoreError(StoreError::Code::NotOpen, -1, QStringLiteral("No database connection."));
    m_connection->requireOpen();
    if (m_tablesGeneration == m_connection->generation())
        return;
    m_connection->createTables(m_connection->isPostgres() ? postgresStatements() : sqliteStatements(), 720722);
    if (!hasEndDetail())
        addEndDetail();
    m_tablesGeneration = m_connection->generation();
}

QString RunRecords::thisHost()
{
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("localhost") : name.left(255);
}

void RunRecords::markLive(qint64 runId, bool live)
{
    QMutexLocker lock(&g_liveMutex);
    if (live)
        g_liveRuns.insert(runId);
    else
        g_liveRuns.remove(runId);
}

bool RunRecords::isRunAlive(const RunRecordRow &row)
{
    if (!row.isOpen())
        return false;
    // Another station's run is never claimed from here.
    if (row.hostName != thisHost())
        return true;
    const qint64 self = QCoreApplication::applicationPid();
    const QString selfTag = processTagOf(self);
    if (row.processId == self && (row.processTag.isEmpty() || selfTag.isEmpty() || row.processTag == selfTag)) {
        QMutexLocker lock(&g_liveMutex);
        return g_liveRuns.contains(row.runId);
    }
    if (row.processId <= 0)
        return false;
    if (::kill(pid_t(row.processId), 0) != 0 && errno != EPERM)
        return false;
    const QString tag = processTagOf(row.processId);
    return row.processTag.isEmpty() || tag.isEmpty() || tag == row.processTag;
}

void RunRecords::begin(RunRecordRow &row)
{
    ensureTables();
    row.hostName = thisHost();
    row.processId = QCoreApplication::applicationPid();
    row.processTag = processTagOf(row.processId);
    qint64 runId = 0;
    m_connection->runInTransaction([&] {
        QSqlQuery q = sql::prepare(m_connection, QStringLiteral(
            "INSERT INTO RUN_RECORD (TEST_ID, UNIT_NO, SEQUENCE_NAME, HOST_NAME, PROCESS_ID, PROCESS_TAG, START_TIME, "
            "END_TIME, END_REASON, GAP_FROM, GAP_TO) VALUES (?, ?, ?, ?, ?, ?, ?, NULL, NULL, ?, ?) RETURNING RUN_ID"));
        q.bindValue(0, row.testId);
        q.bindValue(1, row.unit);
        q.bindValue(2, row.sequenceName.left(40));
        q.bindValue(3, row.hostName);
        q.bindValue(4, row.processId);
        q.bindValue(5, row.processTag);
        q.bindValue(6, timeValue(row.startTime));
        // A first run has no gap before it.
        const QVariant none(QMetaType(QMetaType::Double));
        q.bindValue(7, row.gapTo >= 0 ? QVariant(row.gapFrom) : none);
        q.bindValue(8, row.gapTo >= 0 ? QVariant(row.gapTo) : none);
        sql::exec(q);
        if (!q.next())
            throw StoreError(StoreError::Code::Statement, -1, QStringLiteral("The new run record has no id."));
        runId = q.value(0).toLongLong();
    });
    row.runId = runId;
}

bool RunRecords::end(qint64 runId, const QDateTime &when, const QString &reason, const QString &detail)
{
    ensureTables();
    int changed = 0;
    m_connection->runInTransaction([&] {
        QSqlQuery q = sql::prepare(m_connection, QStringLiteral(
            "UPDATE RUN_RECORD SET END_TIME = ?, END_REASON = ?, END_DETAIL = ? WHERE RUN_ID = ? AND END_TIME IS NULL"));
        q.bindValue(0, timeValue(when));
        q.bindValue(1, reason.left(40));
        q.bindValue(2, detail.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(detail.left(kEndDetailLength)));
        q.bindValue(3, runId);
        sql::exec(q);
        changed = q.numRowsAffected();
    });
    return changed > 0;
}

QList<RunRecordRow> RunRecords::select(const QString &where, const QVariantList &values)
{
    ensureTables();
    QSqlQuery q = sql::prepare(m_connection, QString::fromLatin1(kColumns) + QStringLiteral(" WHERE ") + where
                                             + QStringLiteral(" ORDER BY r.START_TIME DESC, r.RUN_ID DESC"));
    q.setForwardOnly(true);
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    sql::exec(q);
    QList<RunRecordRow> rows;
    while (q.next()) {
        RunRecordRow r;
        r.runId = q.value(0).toLongLong();
        r.testId = q.value(1).toLongLong();
        r.testName = q.value(2).toString();
        r.unit = q.value(3).toInt();
        r.sequenceName = q.value(4).toString();
        r.hostName = q.value(5).toString();
        r.processId = q.value(6).toLongLong();
        r.processTag = q.value(7).toString();
        gateway::take(q.value(8), r.startTime);
        gateway::take(q.value(9), r.endTime);
        r.endReason = q.value(10).toString();
        r.gapFrom = q.value(11).isNull() ? -1 : q.value(11).toDouble();
        r.gapTo = q.value(12).isNull() ? -1 : q.value(12).toDouble();
        r.endDetail = q.value(13).toString();
        rows << r;
    }
    // A read that breaks off is an error, not a shorter list.
    if (q.lastError().isValid())
        throw sql::errorOf(q.lastError());
    return rows;
}

QList<RunRecordRow> RunRecords::runs(const QString &testName)
{
    if (testName.isNull())
        return select(QStringLiteral("r.HOST_NAME = ?"), {thisHost()});
    return select(QStringLiteral("r.HOST_NAME = ? AND t.TEST_NAME = ?"), {thisHost(), testName});
}

QList<RunRecordRow> RunRecords::interrupted()
{
    QList<RunRecordRow> out;
    // A run whose test has since been deleted has nothing left to resume.
    for (const RunRecordRow &r : select(QStringLiteral("r.HOST_NAME = ? AND r.END_TIME IS NULL AND t.TEST_ID IS NOT NULL"),
                                        {thisHost()}))
        if (!isRunAlive(r))
            out << r;
    return out;
}

std::optional<RunRecordRow> RunRecords::interruptedRun(const QString &testName)
{
    for (const RunRecordRow &r : select(QStringLiteral("r.HOST_NAME = ? AND r.END_TIME IS NULL AND t.TEST_NAME = ?"),
                                        {thisHost(), testName}))
        if (!isRunAlive(r))
            return r;
    return std::nullopt;
}

std::optional<QDateTime> RunRecords::firstStart(qint64 testId)
{
    const QList<RunRecordRow> rows = select(QStringLiteral("r.TEST_ID = ?"), {testId});
    std::optional<QDateTime> first;
    for (const RunRecordRow &r : rows)
        if (r.startTime.isValid() && (!first || r.startTime < *first))
            first = r.startTime;
    return first;
}

bool RunRecords::hasTable()
{
    if (!m_connection)
        throw StoreError(StoreError::Code::NotOpen, -1, QStringLiteral("No database connection."));
    m_connection->requireOpen();
    // Unquoted names are folded to lower case by PostgreSQL.
    QSqlQuery q(m_connection->database());
    q.setForwardOnly(true);
    if (!q.exec(m_connection->isPostgres()
                    ? QStringLiteral("SELECT to_regclass('run_record') IS NOT NULL")
                    : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'RUN_RECORD'")))
        throw sql::errorOf(q.lastError());
    if (!q.next())
        throw sql::errorOf(q.lastError());
    return q.value(0).toBool();
}

// END_DETAIL came after the table: added to a table that lacks it.
bool RunRecords::hasEndDetail()
{
    QSqlQuery q(m_connection->database());
    q.setForwardOnly(true);
    if (!q.exec(m_connection->isPostgres()
                    ? QStringLiteral("SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = "
                                     "current_schema() AND table_name = 'run_record' AND column_name = 'end_detail'")
                    : QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('RUN_RECORD') WHERE name = 'END_DETAIL'")))
        throw sql::errorOf(q.lastError());
    if (!q.next())
        throw sql::errorOf(q.lastError());
    return q.value(0).toInt() > 0;
}

void RunRecords::addEndDetail()
{
    QSqlQuery q(m_connection->database());
    if (q.exec(QStringLiteral("ALTER TABLE RUN_RECORD ADD COLUMN END_DETAIL VARCHAR(%1)").arg(kEndDetailLength)))
        return;
    const QSqlError failure = q.lastError();
    q.finish();
    // Another station may have added it meanwhile.
    if (!hasEndDetail())
        throw sql::errorOf(failure);
}

QList<RunGap> RunRecords::gaps(qint64 testId)
{
    // Reports and the review read on read-only connections: never create
    // the table here.
    if (!hasTable())
        return {};
    QSqlQuery q = sql::prepare(m_connection, QStringLiteral(
        "SELECT START_TIME, GAP_FROM, GAP_TO FROM RUN_RECORD WHERE TEST_ID = ? ORDER BY START_TIME, RUN_ID"));
    q.setForwardOnly(true);
    q.bindValue(0, testId);
    sql::exec(q);
    QDateTime origin;
    QList<RunGap> out;
    while (q.next()) {
        QDateTime start;
        gateway::take(q.value(0), start);
        if (start.isValid() && (!origin.isValid() || start < origin))
            origin = start;
        if (q.value(2).isNull())
            continue;
        out << RunGap{q.value(1).isNull() ? 0 : q.value(1).toDouble(), q.value(2).toDouble(), {}, {}};
    }
    if (q.lastError().isValid())
        throw sql::errorOf(q.lastError());
    std::sort(out.begin(), out.end(), [](const RunGap &a, const RunGap &b) { return a.to < b.to; });
    if (origin.isValid()) {
        for (RunGap &g : out) {
            g.fromTime = origin.addMSecs(qint64(std::llround(g.from * 1000)));
            g.toTime = origin.addMSecs(qint64(std::llround(g.to * 1000)));
        }
    }
    return out;
}

QDateTime RunRecords::cutOffTime(const RunRecordRow &run)
{
    ensureTables();
    QSqlQuery q = sql::prepare(m_connection, QStringLiteral("SELECT MAX(RESULT_TIME) FROM TEST_RESULT WHERE TEST_ID = ?"));
    q.bindValue(0, run.testId);
    sql::exec(q);
    const QVariant last = q.next() ? q.value(0) : QVariant();
    q.finish();
    const std::optional<QDateTime> origin = firstStart(run.testId);
    if (last.isNull() || !origin)
        return run.startTime;
    return std::max(run.startTime, origin->addSecs(qint64(last.toDouble())));
}

bool RunRecords::endInterrupted(const RunRecordRow &run)
{
    return end(run.runId, cutOffTime(run), QStringLiteral("interrupted"));
}
