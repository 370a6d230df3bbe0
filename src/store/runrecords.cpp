/*
 * Keeps RUN_RECORD, one row per run of a test on a unit: which station, host and process started
 * it, when and why it ended, and the gap in test seconds before a resumed run. begin inserts an
 * open row, heartbeat refreshes HEARTBEAT_MS, and end closes the row. interrupted and
 * interruptedRun find this station's open runs that isRunAlive judges gone, and claim or
 * endInterrupted close such a run as interrupted only if its heartbeat has not moved since it was
 * read. Each write runs in a transaction and passes a change to the connection's recorder, and
 * markLive keeps a process-wide set of runs this process still owns.
 */
#include "runrecords.h"
#include "changerecorder.h"
#include "testresulttable.h"
#include "databaseconnection.h"
#include "sqlstatements.h"
#include "stationidentity.h"
#include "storeerror.h"
#include "tablegateway.h"
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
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

namespace store {

namespace {

// Hands a run's change to the connection's recorder, if it has one; the
// caller is inside the write's transaction.
void recordRun(DatabaseConnection *connection, StoreChange::Action action, qint64 testId, const QJsonObject &values)
{
    // Without a recorder the change is dropped; the write itself still goes ahead.
    ChangeRecorder *recorder = connection->changeRecorder();
    if (!recorder)
        return;
    StoreChange change;
    change.action = action;
    change.testId = testId;
    change.newValues = QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
    recorder->changed(*connection, change);
}

// Gives 0 when no row has runId; finish releases the result before the enclosing transaction
// continues.
qint64 testOfRun(DatabaseConnection *connection, qint64 runId)
{
    QSqlQuery q = sql::prepare(connection, QStringLiteral("SELECT TEST_ID FROM RUN_RECORD WHERE RUN_ID = ?"));
    q.bindValue(0, runId);
    sql::exec(q);
    const qint64 testId = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    return testId;
}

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

// Columns added since the table was first made, in order: added to an older
// RUN_RECORD when missing, so its rows stay and older rows read them as NULL.
struct AddedColumn
{
    const char *name;
    const char *type; // the same on SQLite and PostgreSQL
};
// Each ALTER adds a nullable column, so a table made before these columns keeps its rows; an empty
// STATION_ID then marks a row written under the host rule.
const AddedColumn kAddedColumns[] = {
    {"STATION_ID", "VARCHAR(40)"},
    {"PROCESS_SPACE", "VARCHAR(80)"},
    {"HEARTBEAT_MS", "BIGINT"},     // ms since 1970 UTC: no time zone or clock change can age it
    {"END_DETAIL", "VARCHAR(255)"}, // why, where the reason needs it
};
// Statements that need the added columns.
const char *const kAfterColumns[] = {
    "CREATE INDEX IF NOT EXISTS RUN_RECORD_BY_STATION ON RUN_RECORD (STATION_ID, END_TIME)",
};

// Start and end times are stored as text without an offset, unlike HEARTBEAT_MS.
const char kTimeFormat[] = "yyyy-MM-dd HH:mm:ss";
constexpr int kEndDetailLength = 255;

// An invalid time is stored as NULL, which is how an open run's END_TIME looks.
QVariant timeValue(const QDateTime &t)
{
    return t.isValid() ? QVariant(t.toString(QLatin1String(kTimeFormat))) : QVariant(QMetaType(QMetaType::QString));
}

// Empty on any read failure; trimmed drops the newline that /proc files end with.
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
    // Without a readable /proc the tag is empty, and processAlive and isRunAlive then go by the
    // process id alone.
    if (boot.isEmpty() || stat.isEmpty())
        return {};
    // The command name may hold spaces and parentheses: count from its end.
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    // Example: for "1234 (my prog) S 1 ..." the text after ") " starts with the state, which is
    // field 3, so field 22, the start time in clock ticks since boot, is at index 19. The tag has
    // the form "<boot id>:<start ticks>".
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // Field 22 of the line is the 20th after the command name.
    if (fields.size() < 20)
        return {};
    return QString::fromLatin1(boot + ':' + fields.at(19));
}

QString readLink(const char *path)
{
    // readlink does not end its text with a zero byte, so only the n bytes it reports are used; a
    // failed read gives empty text.
    char target[256];
    const ssize_t n = ::readlink(path, target, sizeof target - 1);
    return n > 0 ? QString::fromLatin1(target, int(n)) : QString();
}

bool processAlive(const RunRecordRow &row)
{
    if (row.processId <= 0)
        return false;
    // Signal 0 only probes: it fails with ESRCH when no such process exists, while EPERM means one
    // exists under another user.
    if (::kill(pid_t(row.processId), 0) != 0 && errno != EPERM)
        return false;
    const QString tag = processTagOf(row.processId);
    // When either tag is empty, the process id alone decides.
    return row.processTag.isEmpty() || tag.isEmpty() || tag == row.processTag;
}

// Shared by every RunRecords in the process, and every access takes the mutex.
QMutex g_liveMutex;
QSet<qint64> g_liveRuns;

// The LEFT JOIN keeps runs whose test is gone, with an empty test name; select reads the columns
// at these positions.
const char kColumns[] =
    "SELECT r.RUN_ID, r.TEST_ID, t.TEST_NAME, r.UNIT_NO, r.SEQUENCE_NAME, r.HOST_NAME, r.PROCESS_ID, "
    "r.PROCESS_TAG, r.START_TIME, r.END_TIME, r.END_REASON, r.GAP_FROM, r.GAP_TO, "
    "r.STATION_ID, r.PROCESS_SPACE, r.HEARTBEAT_MS, r.END_DETAIL "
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

RunRecords::RunRecords(DatabaseConnection *connection, const QString &stationFolder)
    : m_connection(connection),
      m_stationFolder(stationFolder)
{}

void RunRecords::ensureTables()
{
    if (!m_connection)
        throw StoreError(StoreError::Code::NotOpen, -1, QStringLiteral("No database connection."));
    m_connection->requireOpen();
    // The creation runs once per connection generation and runs again when the generation changes.
    if (m_tablesGeneration == m_connection->generation())
        return;
    // Base tables go first, then the added columns, then the statements that need those columns.
    m_connection->createTables(m_connection->isPostgres() ? postgresStatements() : sqliteStatements(), 720722);
    addMissingColumns();
    m_tablesGeneration = m_connection->generation();
}

void RunRecords::addMissingColumns()
{
    const bool postgres = m_connection->isPostgres();
    // Names are upper-cased so that PostgreSQL's lower-case names compare with kAddedColumns.
    const auto present = [this, postgres] {
        QSqlQuery q(m_connection->database());
        q.setForwardOnly(true);
        // Unquoted names are folded to lower case by PostgreSQL.
        if (!q.exec(postgres ? QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_name = "
                                              "'run_record' AND table_schema = current_schema()")
                             : QStringLiteral("SELECT name FROM pragma_table_info('RUN_RECORD')")))
            throw StoreError::fromDriver(q.lastError());
        QSet<QString> names;
        while (q.next())
            names.insert(q.value(0).toString().toUpper());
        if (q.lastError().isValid())
            throw StoreError::fromDriver(q.lastError());
        return names;
    };
    // Only a missing column is worth the table lock an ALTER takes.
    const QSet<QString> before = present();
    QStringList missing;
    for (const AddedColumn &c : kAddedColumns)
        if (!before.contains(QLatin1String(c.name)))
            missing << QStringLiteral("ALTER TABLE RUN_RECORD ADD COLUMN %1%2 %3")
                           .arg(postgres ? QStringLiteral("IF NOT EXISTS ") : QString(), QLatin1String(c.name),
                                QLatin1String(c.type));
    // PostgreSQL accepts ADD COLUMN IF NOT EXISTS, so its ALTERs and the later index all run
    // through createTables.
    if (postgres) {
        // Under the same lock as the table: stations may start together.
        m_connection->createTables(missing + sql::forPostgres(kAfterColumns), 720722);
        return;
    }
    // SQLite has no IF NOT EXISTS for columns, so a failed ALTER is forgiven only if a fresh count
    // shows every missing column present. Example: with 13 columns before and 4 missing, it throws
    // unless 17 or more exist now.
    for (const QString &statement : missing) {
        QSqlQuery q(m_connection->database());
        // Another program may have added it a moment ago.
        if (!q.exec(statement) && present().size() < before.size() + missing.size())
            throw StoreError::fromDriver(q.lastError());
    }
    m_connection->createTables(sql::forSqlite(kAfterColumns), 720722);
}

QString RunRecords::stationId()
{
    // Reading runs never makes the identity: a folder without one has
    // started no run under it.
    if (m_stationId.isEmpty())
        m_stationId = StationIdentity::read(m_stationFolder);
    return m_stationId;
}

QString RunRecords::thisProcessSpace()
{
    // A process id means something only within one boot and one process
    // namespace; the host name does not tell cloned PCs apart, the boot id does.
    // Neither changes while the program runs: read once, not per listed run.
    static const QString space = [] {
        const QByteArray boot = readFile(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        const QString pidSpace = readLink("/proc/self/ns/pid");
        if (boot.isEmpty() || pidSpace.isEmpty())
            return QString();
        // The space is the boot id and the pid namespace link joined by a slash; when either
        // cannot be read it is empty, and isRunAlive then matches no station-marked row to it.
        return QString::fromLatin1(boot) + QLatin1Char('/') + pidSpace;
    }();
    return space;
}

bool RunRecords::isThisStation(const RunRecordRow &row)
{
    // Rows from before station identities keep the host rule they were written under.
    if (row.stationId.isEmpty())
        return row.hostName == thisHost();
    return row.stationId == stationId();
}

// Has two placeholders, bound with stationId() and then thisHost(); rows with a NULL or empty
// STATION_ID are matched by host instead.
QString RunRecords::stationWhere()
{
    return QStringLiteral("(r.STATION_ID = ? OR (COALESCE(r.STATION_ID, '') = '' AND r.HOST_NAME = ?))");
}

QString RunRecords::thisHost()
{
    const QString name = QSysInfo::machineHostName();
    // Cut to 255 characters, the width of HOST_NAME.
    return name.isEmpty() ? QStringLiteral("localhost") : name.left(255);
}

// Matters for runs of this very process: when a row names this process, isRunAlive goes by this
// set instead of the process id.
void RunRecords::markLive(qint64 runId, bool live)
{
    QMutexLocker lock(&g_liveMutex);
    if (live)
        g_liveRuns.insert(runId);
    else
        g_liveRuns.remove(runId);
}

// Checks in order: a closed run is not alive, another station's run counts as alive, and a run in
// this process space is alive while its process runs. Any other run is alive while its newest
// sign, the heartbeat or else the start, is younger than kHeartbeatTimeoutMs. Example: with no
// heartbeat and no valid start the last sign is 0, which makes the run count as gone.
bool RunRecords::isRunAlive(const RunRecordRow &row, const QDateTime &now)
{
    if (!row.isOpen())
        return false;
    // Another station's run is never claimed from here.
    if (!isThisStation(row))
        return true;
    // Rows from before station identities carry no process space: their
    // host stood for it.
    const QString space = thisProcessSpace();
    const bool sameSpace = row.stationId.isEmpty() || (!space.isEmpty() && row.processSpace == space);
    if (sameSpace) {
        const qint64 self = QCoreApplication::applicationPid();
        const QString selfTag = processTagOf(self);
        // The row names this very process, whose id is alive by definition, so only markLive's set
        // tells whether the run still goes on.
        if (row.processId == self && (row.processTag.isEmpty() || selfTag.isEmpty() || row.processTag == selfTag)) {
            QMutexLocker lock(&g_liveMutex);
            return g_liveRuns.contains(row.runId);
        }
        return processAlive(row);
    }
    // Its process cannot be seen from here (another PC with a copy of this
    // folder, another namespace): it goes on while it keeps its heartbeat.
    const qint64 lastSign = row.heartbeatMs > 0 ? row.heartbeatMs
        : row.startTime.isValid()               ? row.startTime.toMSecsSinceEpoch()
                                                : 0;
    return now.toMSecsSinceEpoch() - lastSign < kHeartbeatTimeoutMs;
}

void RunRecords::begin(RunRecordRow &row)
{
    ensureTables();
    row.hostName = thisHost();
    if (m_stationId.isEmpty())
        m_stationId = StationIdentity::of(m_stationFolder);
    row.stationId = m_stationId;
    row.processId = QCoreApplication::applicationPid();
    row.processTag = processTagOf(row.processId);
    row.processSpace = thisProcessSpace();
    // HEARTBEAT_MS starts at the start time (or now), so a claim on a run begun here compares
    // against this value rather than against NULL.
    row.heartbeatMs = row.startTime.isValid() ? row.startTime.toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
    qint64 runId = 0;
    m_connection->runInTransaction([&] {
        QSqlQuery q = sql::prepare(
            m_connection,
            QStringLiteral("INSERT INTO RUN_RECORD (TEST_ID, UNIT_NO, SEQUENCE_NAME, HOST_NAME, PROCESS_ID, "
                           "PROCESS_TAG, START_TIME, "
                           "END_TIME, END_REASON, GAP_FROM, GAP_TO, STATION_ID, PROCESS_SPACE, HEARTBEAT_MS) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, NULL, NULL, ?, ?, ?, ?, ?) RETURNING RUN_ID"));
        q.bindValue(0, row.testId);
        q.bindValue(1, row.unit);
        // Sequence names are cut to 40 characters.
        q.bindValue(2, row.sequenceName.left(40));
        q.bindValue(3, row.hostName);
        q.bindValue(4, row.processId);
        q.bindValue(5, row.processTag);
        q.bindValue(6, timeValue(row.startTime));
        // A first run has no gap before it.
        const QVariant none(QMetaType(QMetaType::Double));
        // A gapTo below 0 means no gap: both columns get NULL, which select reads back as -1.
        q.bindValue(7, row.gapTo >= 0 ? QVariant(row.gapFrom) : none);
        q.bindValue(8, row.gapTo >= 0 ? QVariant(row.gapTo) : none);
        q.bindValue(9, row.stationId);
        q.bindValue(10, row.processSpace);
        q.bindValue(11, row.heartbeatMs);
        sql::exec(q);
        // RETURNING hands back the new RUN_ID as a one-row result; without that row the insert
        // counts as failed and the transaction throws.
        if (!q.next())
            throw StoreError(StoreError::Code::Statement, -1, QStringLiteral("The new run record has no id."));
        runId = q.value(0).toLongLong();
        q.finish();
        QJsonObject values{{QStringLiteral("unit"), row.unit},
                           {QStringLiteral("sequence"), row.sequenceName},
                           {QStringLiteral("run"), QString::number(runId)}};
        if (row.gapTo >= 0) {
            values.insert(QStringLiteral("gapFrom"), row.gapFrom);
            values.insert(QStringLiteral("gapTo"), row.gapTo);
        }
        // A row with a gap is recorded as a resumption, one without as a start.
        recordRun(m_connection, row.gapTo >= 0 ? StoreChange::Action::RunResumed : StoreChange::Action::RunStarted,
                  row.testId, values);
    });
    row.runId = runId;
}

// Only an open row changes, so ending a run twice returns false the second time and records one
// change.
bool RunRecords::end(qint64 runId, const QDateTime &when, const QString &reason, const QString &detail)
{
    ensureTables();
    int changed = 0;
    m_connection->runInTransaction([&] {
        QSqlQuery q = sql::prepare(m_connection,
                                   QStringLiteral("UPDATE RUN_RECORD SET END_TIME = ?, END_REASON = ?, END_DETAIL = ? "
                                                  "WHERE RUN_ID = ? AND END_TIME IS NULL"));
        q.bindValue(0, timeValue(when));
        // The reason is cut to 40 characters, and an empty detail is stored as NULL.
        q.bindValue(1, reason.left(40));
        q.bindValue(
            2, detail.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(detail.left(kEndDetailLength)));
        q.bindValue(3, runId);
        sql::exec(q);
        changed = q.numRowsAffected();
        if (changed > 0) {
            QJsonObject values{{QStringLiteral("run"), QString::number(runId)}, {QStringLiteral("reason"), reason}};
            if (!detail.isEmpty())
                values.insert(QStringLiteral("detail"), detail);
            // Only runId is given, so the test id is looked up inside the same transaction.
            recordRun(m_connection, StoreChange::Action::RunEnded, testOfRun(m_connection, runId), values);
        }
    });
    return changed > 0;
}

// Returns false for a run that is closed or unknown.
bool RunRecords::heartbeat(qint64 runId, const QDateTime &when)
{
    ensureTables();
    int changed = 0;
    m_connection->runInTransaction([&] {
        QSqlQuery q = sql::prepare(
            m_connection,
            QStringLiteral("UPDATE RUN_RECORD SET HEARTBEAT_MS = ? WHERE RUN_ID = ? AND END_TIME IS NULL"));
        q.bindValue(0, when.toMSecsSinceEpoch());
        q.bindValue(1, runId);
        sql::exec(q);
        changed = q.numRowsAffected();
    });
    return changed > 0;
}

// Compare-and-set on the heartbeat seen when the run was read. Example: a run read with
// HEARTBEAT_MS 1000 whose owner has since written 2000 matches nothing, so the claim returns false
// and the run stays open. A run read without a heartbeat matches only while the column is still
// NULL.
bool RunRecords::claim(const RunRecordRow &run, const QDateTime &when)
{
    ensureTables();
    int changed = 0;
    m_connection->runInTransaction([&] {
        // A heartbeat written since the run was read means it goes on after
        // all: the claim then takes nothing.
        QSqlQuery q = sql::prepare(
            m_connection,
            QStringLiteral("UPDATE RUN_RECORD SET END_TIME = ?, END_REASON = 'interrupted' "
                           "WHERE RUN_ID = ? AND END_TIME IS NULL AND ")
                + (run.heartbeatMs > 0 ? QStringLiteral("HEARTBEAT_MS = ?") : QStringLiteral("HEARTBEAT_MS IS NULL")));
        q.bindValue(0, timeValue(when));
        q.bindValue(1, run.runId);
        if (run.heartbeatMs > 0)
            q.bindValue(2, run.heartbeatMs);
        sql::exec(q);
        changed = q.numRowsAffected();
        if (changed > 0)
            recordRun(m_connection, StoreChange::Action::RunInterrupted, run.testId,
                      QJsonObject{{QStringLiteral("run"), QString::number(run.runId)},
                                  {QStringLiteral("endTime"), when.toString(Qt::ISODate)}});
    });
    return changed > 0;
}

// where may hold ? placeholders, and values binds to them in order; createTables is false for
// readers that must not create the table.
QList<RunRecordRow> RunRecords::select(const QString &where, const QVariantList &values, bool createTables)
{
    if (createTables)
        ensureTables();
    QSqlQuery q = sql::prepare(m_connection,
                               QString::fromLatin1(kColumns) + QStringLiteral(" WHERE ") + where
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
        // NULL gaps read as -1, the same mark begin uses for no gap.
        r.gapFrom = q.value(11).isNull() ? -1 : q.value(11).toDouble();
        r.gapTo = q.value(12).isNull() ? -1 : q.value(12).toDouble();
        r.stationId = q.value(13).toString();
        r.processSpace = q.value(14).toString();
        // A NULL heartbeat reads as 0, which claim turns into HEARTBEAT_MS IS NULL.
        r.heartbeatMs = q.value(15).isNull() ? 0 : q.value(15).toLongLong();
        r.endDetail = q.value(16).toString();
        rows << r;
    }
    // A read that breaks off is an error, not a shorter list.
    if (q.lastError().isValid())
        throw StoreError::fromDriver(q.lastError());
    return rows;
}

QList<RunRecordRow> RunRecords::runs(const QString &testName)
{
    // A null name lists every run of this station; an empty but non-null name matches only tests
    // named "".
    if (testName.isNull())
        return select(stationWhere(), {stationId(), thisHost()});
    return select(stationWhere() + QStringLiteral(" AND t.TEST_NAME = ?"), {stationId(), thisHost(), testName});
}

QList<RunRecordRow> RunRecords::interrupted(const QDateTime &now)
{
    // Collects this station's open runs that isRunAlive judges gone, newest first.
    QList<RunRecordRow> out;
    // A run whose test has since been deleted has nothing left to resume.
    for (const RunRecordRow &r :
         select(stationWhere() + QStringLiteral(" AND r.END_TIME IS NULL AND t.TEST_ID IS NOT NULL"),
                {stationId(), thisHost()}))
        if (!isRunAlive(r, now))
            out << r;
    return out;
}

std::optional<RunRecordRow> RunRecords::interruptedRun(const QString &testName, const QDateTime &now)
{
    // Rows come newest first, so the latest open run that is not alive is returned.
    for (const RunRecordRow &r : select(stationWhere() + QStringLiteral(" AND r.END_TIME IS NULL AND t.TEST_NAME = ?"),
                                        {stationId(), thisHost(), testName}))
        if (!isRunAlive(r, now))
            return r;
    return std::nullopt;
}

QList<RunRecordRow> RunRecords::everyStation()
{
    if (!hasTable())
        return {};
    // No station filter and no table creation: every station's runs, or none when the table is
    // missing.
    return select(QStringLiteral("1 = 1"), {}, false);
}

std::optional<QDateTime> RunRecords::firstStart(qint64 testId)
{
    // Covers every station's runs of the test; the earliest valid start wins.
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
    return sql::hasTable(m_connection, QStringLiteral("RUN_RECORD"));
}

QList<RunGap> RunRecords::gaps(qint64 testId)
{
    // Reports and the review read on read-only connections: never create
    // the table here.
    if (!hasTable())
        return {};
    QSqlQuery q = sql::prepare(
        m_connection,
        QStringLiteral(
            "SELECT START_TIME, GAP_FROM, GAP_TO FROM RUN_RECORD WHERE TEST_ID = ? ORDER BY START_TIME, RUN_ID"));
    q.setForwardOnly(true);
    q.bindValue(0, testId);
    sql::exec(q);
    // origin is the earliest start of the test, the zero point of its test seconds.
    QDateTime origin;
    QList<RunGap> out;
    while (q.next()) {
        QDateTime start;
        gateway::take(q.value(0), start);
        if (start.isValid() && (!origin.isValid() || start < origin))
            origin = start;
        // A run without GAP_TO has no gap; a NULL GAP_FROM counts as 0.
        if (q.value(2).isNull())
            continue;
        out << RunGap{q.value(1).isNull() ? 0 : q.value(1).toDouble(), q.value(2).toDouble(), {}, {}};
    }
    if (q.lastError().isValid())
        throw StoreError::fromDriver(q.lastError());
    std::sort(out.begin(), out.end(), [](const RunGap &a, const RunGap &b) { return a.to < b.to; });
    // Example: an origin of 10:00:00 and a gap from 120.4 to 300 s give 10:02:00.400 to 10:05:00;
    // with no valid start the times stay invalid.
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
    // Example: first start 10:00, last stored sample at 600 s and a run start of 10:05 give
    // max(10:05, 10:10) = 10:10. Without a sample or a start the result is the run's own start,
    // and fractions of the last second are dropped.
    const std::optional<double> last = TestResultTable::lastResultTime(m_connection, run.testId);
    const std::optional<QDateTime> origin = firstStart(run.testId);
    if (!last || !origin)
        return run.startTime;
    return std::max(run.startTime, origin->addSecs(qint64(*last)));
}

bool RunRecords::endInterrupted(const RunRecordRow &run)
{
    // Closes the run at its last sample rather than now, and still only if its heartbeat is
    // unchanged.
    return claim(run, cutOffTime(run));
}

} // namespace store
