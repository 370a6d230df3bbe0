#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace store {

class DatabaseConnection;

// One run of a test on a unit: from its start to its end. A test resumed
// after an interruption has one record per run; the time between a run's
// last sample and the next run's resume point is a gap in the test.
struct RunRecordRow
{
    qint64 runId = 0;
    qint64 testId = 0;
    QString testName; // from TEST_INFO, read only
    int unit = 0;
    QString sequenceName;
    QString hostName;
    QString stationId; // the station folder's identity; empty on rows from before it
    qint64 processId = 0;
    QString processTag;     // tells this process from a later one with the same id
    QString processSpace;   // boot and process namespace the process id belongs to
    qint64 heartbeatMs = 0; // last sign of life, ms since 1970 UTC; 0 when none
    QDateTime startTime;
    QDateTime endTime;   // invalid while the run has no end
    QString endReason;   // completed, stopped, shut down, interrupted; empty while open
    QString endDetail;   // why, where the reason needs it (the automatic shut-down's verdict)
    double gapFrom = -1; // test seconds: last sample before the resume, -1 for a first run
    double gapTo = -1;   // test seconds the resumed run took up the schedule again

    bool isOpen() const { return !endTime.isValid(); }
    bool isResumed() const { return gapTo >= 0; }
};

// An interruption of a test, in test seconds: from its last sample before
// to the point the resumed run took up the schedule. The clock times are the
// test's first start plus those seconds (invalid when the start is unknown).
struct RunGap
{
    double from = 0;
    double to = 0;
    QDateTime fromTime;
    QDateTime toTime;

    double seconds() const { return to - from; }
};

// RUN_RECORD: created when missing, beside (and independent of) the test
// tables; columns added since are added to an older table. Every call throws
// StoreError on failure; every write is committed or throws.
//
// A run belongs to the station folder that started it (its identity, see
// StationIdentity); rows written before stations had identities belong to
// the station of their host name. An open run of this station counts as
// interrupted once its process is known to be gone (same boot and process
// namespace as this one) or, where that cannot be known, once its heartbeat
// is older than kHeartbeatTimeoutMs.
class RunRecords
{
public:
    static constexpr qint64 kHeartbeatTimeoutMs = 120000;

    // The station is the one whose folder is `stationFolder` (the current
    // folder, where every program keeps its station, when empty).
    explicit RunRecords(DatabaseConnection *connection, const QString &stationFolder = QString());

    void ensureTables();
    // Stores a new open run of this process and station; sets runId,
    // hostName, stationId, processId, processTag, processSpace and the first
    // heartbeat (its start).
    void begin(RunRecordRow &row);
    // Ends an open run; false when it had already ended (or is unknown).
    bool end(qint64 runId, const QDateTime &when, const QString &reason, const QString &detail = {});
    // Refreshes the heartbeat of an open run; false when the run has been
    // ended (by whoever took it up) and is no longer this process's to go on.
    bool heartbeat(qint64 runId, const QDateTime &when);
    // Takes up an interrupted run: ends it as interrupted at `when`, in one
    // conditional update that holds only while the run is open and its
    // heartbeat is still the one read. Of two claimants exactly one gets
    // true; the other must leave the run alone.
    bool claim(const RunRecordRow &run, const QDateTime &when);
    // Claims an interrupted run, ended as interrupted at its last stored
    // sample (or its start when it stored none); false when it had already
    // ended or been taken up.
    bool endInterrupted(const RunRecordRow &run);
    // When the test's run was cut off: its first start plus its last
    // sample's test time, never before the run's own start.
    QDateTime cutOffTime(const RunRecordRow &run);

    // Runs of this station, newest first (all tests, or one test by name).
    QList<RunRecordRow> runs(const QString &testName = {});
    // Runs of this station without an end that no longer go on at `now`.
    QList<RunRecordRow> interrupted(const QDateTime &now = QDateTime::currentDateTime());
    // The interrupted run of that test on this station, if there is one.
    std::optional<RunRecordRow> interruptedRun(const QString &testName,
                                               const QDateTime &now = QDateTime::currentDateTime());
    // Every station's runs, newest first (what a monitor watches). Only
    // reads: a database without the table has none.
    QList<RunRecordRow> everyStation();
    // The first start of the test (its time zero) from its runs.
    std::optional<QDateTime> firstStart(qint64 testId);
    // The test's interruptions, in time order. Only reads: a database
    // without the table (a read-only copy, one that never ran a test since)
    // has none; a read that fails throws.
    QList<RunGap> gaps(qint64 testId);

    // Whether the run was started by this station.
    bool isThisStation(const RunRecordRow &row);
    // Whether an open run may still be going at `now`: true for every run of
    // another station, which is never taken up from here.
    bool isRunAlive(const RunRecordRow &row, const QDateTime &now = QDateTime::currentDateTime());
    // This station's identity; empty while it has started no run.
    QString stationId();
    static QString thisHost();
    // This process's boot and process namespace; empty when not known.
    static QString thisProcessSpace();
    // Run ids this process runs now (kept by the engines).
    static void markLive(qint64 runId, bool live);

    static QStringList sqliteStatements();
    static QStringList postgresStatements();

private:
    bool hasTable();
    QList<RunRecordRow> select(const QString &where, const QVariantList &values, bool createTables = true);

    void addMissingColumns();
    QString stationWhere();

    DatabaseConnection *m_connection;
    QString m_stationFolder;
    QString m_stationId;
    int m_tablesGeneration = -1;
};

} // namespace store
