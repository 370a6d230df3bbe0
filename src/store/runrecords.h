#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class DatabaseConnection;

// One run of a test on a unit: from its start to its end. A test resumed
// after an interruption has one record per run; the time between a run's
// last sample and the next run's resume point is a gap in the test.
struct RunRecordRow
{
    qint64 runId = 0;
    qint64 testId = 0;
    QString testName;              // from TEST_INFO, read only
    int unit = 0;
    QString sequenceName;
    QString hostName;
    qint64 processId = 0;
    QString processTag;            // tells this process from a later one with the same id
    QDateTime startTime;
    QDateTime endTime;             // invalid while the run has no end
    QString endReason;             // completed, stopped, shut down, interrupted; empty while open
    QString endDetail;             // why, where the reason needs it (the automatic shut-down's verdict)
    double gapFrom = -1;           // test seconds: last sample before the resume, -1 for a first run
    double gapTo = -1;             // test seconds the resumed run took up the schedule again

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
// tables. Every call throws StoreError on failure; every write is committed
// or throws.
class RunRecords
{
public:
    explicit RunRecords(DatabaseConnection *connection);

    void ensureTables();
    // Stores a new open run of this process on this host; sets runId,
    // hostName, processId, processTag.
    void begin(RunRecordRow &row);
    // Ends an open run; false when it had already ended (or is unknown).
    bool end(qint64 runId, const QDateTime &when, const QString &reason, const QString &detail = {});
    // Ends an interrupted run as interrupted, at its last stored sample (or
    // its start when it stored none); false when it had already ended.
    bool endInterrupted(const RunRecordRow &run);
    // When the test's run was cut off: its first start plus its last
    // sample's test time, never before the run's own start.
    QDateTime cutOffTime(const RunRecordRow &run);

    // Runs of this host, newest first (all tests, or one test by name).
    QList<RunRecordRow> runs(const QString &testName = {});
    // Runs of this host without an end whose process is gone.
    QList<RunRecordRow> interrupted();
    // The interrupted run of that test on this host, if there is one.
    std::optional<RunRecordRow> interruptedRun(const QString &testName);
    // The first start of the test (its time zero) from its runs.
    std::optional<QDateTime> firstStart(qint64 testId);
    // The test's interruptions, in time order. Only reads: a database
    // without the table (a read-only copy, one that never ran a test since)
    // has none; a read that fails throws.
    QList<RunGap> gaps(qint64 testId);

    // Whether an open run is still owned by a live process of this host.
    static bool isRunAlive(const RunRecordRow &row);
    static QString thisHost();
    // Run ids this process runs now (kept by the engines).
    static void markLive(qint64 runId, bool live);

    static QStringList sqliteStatements();
    static QStringList postgresStatements();

private:
    bool hasTable();
    bool hasEndDetail();
    void addEndDetail();
    QList<RunRecordRow> select(const QString &where, const QVariantList &values);

    DatabaseConnection *m_connection;
    int m_tablesGeneration = -1;
};
