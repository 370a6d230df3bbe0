// A run whose database fails under it: every sample is stored once, or
// still queued, or in the recovery file; never reported stored and missing.
#include "realtime/storesamplesink.h"
#include "store/databaseconnection.h"
#include "store/recoveryfile.h"
#include "store/testresulttable.h"
#include "support/filesizelimit.h"
#include "support/run/runfixture.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

using namespace realtime;
using namespace sequences;
using namespace store;

namespace {

// The disk is full from now on: no file of the database can grow by more
// than a few pages. The log is emptied first, so that it cannot simply be
// reused from its start.
std::unique_ptr<FileSizeLimit> fillDisk(DatabaseConnection *c, const QString &file)
{
    QSqlQuery q(c->database());
    q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    q.finish();
    const qint64 largest = std::max(QFileInfo(file).size(), QFileInfo(file + QStringLiteral("-wal")).size());
    return std::make_unique<FileSizeLimit>(rlim_t(largest));
}

// One 30-minute step, a sample every 20 s.
void storeHalfHourSequence(DatabaseConnection *c)
{
    TestSequence sequence;
    sequence.rampSampleRate = 2;
    sequence.samplePointsAverage = 5;
    sequence.steps = {SequenceDefinition::Step{30, 200, 5, 100, 0, 20}};
    storeSequence(c, sequence);
}

QList<double> storedTimes(DatabaseConnection *c, qint64 testId)
{
    QList<double> times;
    for (const TestResultRow &r : TestResultTable::readSamples(c, testId))
        times << r.resultTime;
    return times;
}

QList<double> recoveredTimes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<double> times;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (int i = 1; i < lines.size(); ++i)
        if (!lines.at(i).isEmpty())
            times << lines.at(i).split(',').value(4).toDouble();
    return times;
}

bool strictlyIncreasing(const QList<double> &times)
{
    for (int i = 1; i < times.size(); ++i)
        if (times.at(i) <= times.at(i - 1))
            return false;
    return true;
}

} // namespace

class TestRunEngineStorage : public QObject
{
    Q_OBJECT
private slots:
    // The disk fills up mid-run and frees again after the test's end. SQLite
    // finds room again now and then (the log is reused from its start), so
    // which samples are refused varies; what must hold is that every sample
    // reported stored is stored, and that the rest are stored by the retry,
    // in order, once each.
    void failedCommitsAreRetriedAfterTheEnd()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("KX720pH.db"));
        DatabaseConnection connection(DatabaseConfig::sqlite(file));
        QVERIFY(connection.open());
        storeHalfHourSequence(&connection);
        const TestInfoRow test = storeTest(&connection, QStringLiteral("Disk full"));
        SimulatedUnit unit(&connection, 1, steadyInstrument());
        QSignalSpy raised(unit.engine.get(), &RunEngine::faultRaised);
        QList<double> reported;
        connect(unit.engine.get(), &RunEngine::sampleStored, this,
                [&reported](const TestResultRow &row) { reported << row.resultTime; });
        QVERIFY(unit.engine->start(QStringLiteral("Seq"), test));
        unit.clock.advance(5 * 60 * 1000);
        QVERIFY(!reported.isEmpty());

        auto full = fillDisk(&connection, file);
        QVERIFY(full->isActive());
        unit.runUntilIdle(3600);
        QVERIFY(!unit.engine->isRunning());
        QVERIFY2(!raised.isEmpty(), "the full disk should have refused samples");
        // What was reported stored is in the database, read by another connection.
        {
            DatabaseConnection reader(DatabaseConfig::sqlite(file));
            QVERIFY(reader.open());
            QCOMPARE(storedTimes(&reader, test.testId), reported);
        }

        full.reset();
        const int total = unit.engine->storedSamples() + unit.engine->unsavedSamples();
        unit.clock.advance(10 * 1000); // the retry after the end
        QCOMPARE(unit.engine->unsavedSamples(), 0);
        const QList<double> times = storedTimes(&connection, test.testId);
        QCOMPARE(times.size(), total);
        QCOMPARE(times, reported);
        QVERIFY(strictlyIncreasing(times));
        // 30 minutes of one sample every 20 s, after the 10 s of the command.
        QVERIFY2(total >= 85, qPrintable(QString::number(total)));
    }

    // The program has to go while another program still holds the write
    // lock: what is queued goes to a recovery file beside the database,
    // nothing twice, nothing left out.
    void unsavedSamplesGoToTheRecoveryFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("KX720pH.db"));
        DatabaseConfig config = DatabaseConfig::sqlite(file);
        config.busyTimeoutMs = 1;
        DatabaseConnection connection(config);
        QVERIFY(connection.open());
        storeHalfHourSequence(&connection);
        const TestInfoRow test = storeTest(&connection, QStringLiteral("Locked \"out\"/again"));
        SimulatedUnit unit(&connection, 1, steadyInstrument());
        QVERIFY(unit.engine->start(QStringLiteral("Seq"), test));
        unit.clock.advance(5 * 60 * 1000);
        DatabaseConnection other(DatabaseConfig::sqlite(file));
        QVERIFY(other.open());
        QSqlQuery lock(other.database());
        QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
        unit.runUntilIdle(3600);
        const int unsaved = unit.engine->unsavedSamples();
        QVERIFY(unsaved > 10);
        const recovery::Outcome outcome = unit.engine->saveUnsavedSamples();
        QVERIFY2(outcome.ok(), qPrintable(outcome.error));
        QCOMPARE(outcome.count, unsaved);
        QCOMPARE(unit.engine->unsavedSamples(), 0);
        QCOMPARE(QFileInfo(outcome.path).absolutePath(), QFileInfo(file).absolutePath());
        QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));

        QFile csv(outcome.path);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.readLine().trimmed(),
                 QByteArray("TEST_RESULT_ID,TEST_ID,RAMP_NO,RAMP_STEP_NO,RESULT_TIME,"
                            "RESULT_SAMPLE_TEMP,RESULT_PRESS,RESULT_SHEAR_RATE,"
                            "RESULT_SHEAR_STRESS,RESULT_TYPE_ID,RESULT_BATH_TEMP"));
        const QList<double> recovered = recoveredTimes(outcome.path);
        const QList<double> stored = storedTimes(&connection, test.testId);
        QCOMPARE(recovered.size(), unsaved);
        QVERIFY(!stored.isEmpty());
        // Stored first, then recovered, together the whole run in order.
        QVERIFY(strictlyIncreasing(stored + recovered));
        QVERIFY2(stored.size() + recovered.size() >= 85, qPrintable(QString::number(stored.size() + recovered.size())));
    }

    // The recovery file cannot be written either (the disk is full): the
    // failure is said, and every sample stays queued for another try, which
    // then writes them all. Nothing half-written is left beside the database.
    void unwritableRecoveryFileKeepsTheSamples()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("KX720pH.db"));
        DatabaseConfig config = DatabaseConfig::sqlite(file);
        config.busyTimeoutMs = 1;
        DatabaseConnection connection(config);
        QVERIFY(connection.open());
        storeHalfHourSequence(&connection);
        const TestInfoRow test = storeTest(&connection, QStringLiteral("Nowhere to go"));
        SimulatedUnit unit(&connection, 1, steadyInstrument());
        QVERIFY(unit.engine->start(QStringLiteral("Seq"), test));
        DatabaseConnection other(DatabaseConfig::sqlite(file));
        QVERIFY(other.open());
        QSqlQuery lock(other.database());
        QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
        unit.runUntilIdle(3600);
        const int unsaved = unit.engine->unsavedSamples();
        QVERIFY(unsaved > 10);

        const QStringList recoveryFiles{QStringLiteral("KX720pH-unsaved-*")};
        {
            FileSizeLimit full(64);
            QVERIFY(full.isActive());
            const recovery::Outcome failed = unit.engine->saveUnsavedSamples();
            full.lift();
            QVERIFY(!failed.ok());
            QVERIFY2(failed.error.contains(QStringLiteral("Cannot write")), qPrintable(failed.error));
            QCOMPARE(failed.count, 0);
            QCOMPARE(unit.engine->unsavedSamples(), unsaved);
            QCOMPARE(QDir(dir.path()).entryList(recoveryFiles, QDir::Files), QStringList());
        }

        const recovery::Outcome saved = unit.engine->saveUnsavedSamples();
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        QCOMPARE(saved.count, unsaved);
        QCOMPARE(unit.engine->unsavedSamples(), 0);
        QCOMPARE(recoveredTimes(saved.path).size(), unsaved);
        QVERIFY(strictlyIncreasing(recoveredTimes(saved.path)));
        QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
    }

    // A test ends while another program holds the write lock, and the next
    // test starts on the unit before the queue is stored: those samples go
    // in as the earlier test's, and are never shown or counted as the new
    // test's.
    void queuedSamplesOfTheLastTestStayItsOwn()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("KX720pH.db"));
        DatabaseConfig config = DatabaseConfig::sqlite(file);
        config.busyTimeoutMs = 1;
        DatabaseConnection connection(config);
        QVERIFY(connection.open());
        storeHalfHourSequence(&connection);
        const TestInfoRow first = storeTest(&connection, QStringLiteral("First"));
        SimulatedUnit unit(&connection, 1, steadyInstrument());
        QVERIFY(unit.engine->start(QStringLiteral("Seq"), first));
        unit.clock.advance(5 * 60 * 1000);
        const int storedBefore = unit.engine->storedSamples();
        {
            DatabaseConnection other(DatabaseConfig::sqlite(file));
            QVERIFY(other.open());
            QSqlQuery lock(other.database());
            QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
            unit.clock.advance(2 * 60 * 1000);
            unit.engine->shutDown();
            QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
        }
        const int queued = unit.engine->unsavedSamples();
        QVERIFY(queued >= 3);

        const TestInfoRow second = storeTest(&connection, QStringLiteral("Second"));
        QList<qint64> shownFor;
        connect(unit.engine.get(), &RunEngine::sampleStored, this,
                [&shownFor](const TestResultRow &row) { shownFor << qint64(row.testId); });
        QVERIFY(unit.engine->start(QStringLiteral("Seq"), second));
        unit.clock.advance(3 * 60 * 1000);
        QCOMPARE(unit.engine->unsavedSamples(), 0);
        QCOMPARE(storedTimes(&connection, first.testId).size(), storedBefore + queued);
        QVERIFY(!shownFor.isEmpty());
        QCOMPARE(shownFor, QList<qint64>(shownFor.size(), second.testId));
        QCOMPARE(unit.engine->storedSamples(), int(storedTimes(&connection, second.testId).size()));
    }

    // The sink goes (the program ends) while another program holds the
    // write lock: what it holds is in a recovery file named after the test,
    // in order, and none of it was reported stored.
    void sinkLeavesItsQueueInARecoveryFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("KX720pH.db"));
        DatabaseConfig config = DatabaseConfig::sqlite(file);
        config.busyTimeoutMs = 1;
        DatabaseConnection connection(config);
        QVERIFY(connection.open());
        storeHalfHourSequence(&connection);
        const TestInfoRow test = storeTest(&connection, QStringLiteral("Left behind"));
        DatabaseConnection other(DatabaseConfig::sqlite(file));
        QVERIFY(other.open());
        QSqlQuery lock(other.database());
        QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
        VirtualClock clock;
        QList<double> reported;
        {
            StoreSampleSink sink(1, &connection, clock, [] { return QDateTime::currentDateTime(); });
            connect(&sink, &SampleSink::stored, this,
                    [&reported](const TestResultRow &row) { reported << row.resultTime; });
            sink.open();
            sink.beginRun(test.testName, 0);
            for (double t : {20.0, 40.0, 60.0}) {
                TestResultRow row;
                row.testId = test.testId;
                row.resultTime = t;
                sink.put(row);
            }
            clock.advance(10 * 1000); // retries, all refused
            QCOMPARE(sink.unsaved(), 3);
        }
        QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
        QVERIFY(reported.isEmpty());
        QVERIFY(storedTimes(&connection, test.testId).isEmpty());
        const QStringList files =
            QDir(dir.path()).entryList({QStringLiteral("KX720pH-unsaved-Left_behind-*.csv")}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QCOMPARE(recoveredTimes(dir.filePath(files.first())), (QList<double>{20, 40, 60}));
    }

    // Recovery files are named to the second: further files of the same test
    // in the same second get their own names, and none is written over.
    void recoveryFilesOfOneSecondAreKeptApart()
    {
        const auto rowsAt = [](std::initializer_list<double> times) {
            std::deque<TestResultRow> rows;
            for (double t : times) {
                TestResultRow row;
                row.testId = 1;
                row.resultTime = t;
                rows.push_back(row);
            }
            return rows;
        };
        const auto second = [] { return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")); };
        // Three writes can straddle a second's end; then try again.
        for (int attempt = 0; attempt < 5; ++attempt) {
            QTemporaryDir dir;
            const QString before = second();
            const recovery::Outcome first =
                recovery::writeUnsavedSamples(dir.path(), QStringLiteral("T 1"), rowsAt({20, 40}));
            const recovery::Outcome next =
                recovery::writeUnsavedSamples(dir.path(), QStringLiteral("T 1"), rowsAt({60}));
            const recovery::Outcome third =
                recovery::writeUnsavedSamples(dir.path(), QStringLiteral("T 1"), rowsAt({80}));
            if (second() != before)
                continue;
            QVERIFY2(first.ok() && next.ok() && third.ok(), qPrintable(first.error + next.error + third.error));
            const QString stem = QStringLiteral("KX720pH-unsaved-T_1-") + before;
            QCOMPARE(QFileInfo(first.path).fileName(), stem + QStringLiteral(".csv"));
            QCOMPARE(QFileInfo(next.path).fileName(), stem + QStringLiteral("-2.csv"));
            QCOMPARE(QFileInfo(third.path).fileName(), stem + QStringLiteral("-3.csv"));
            QCOMPARE(recoveredTimes(first.path), (QList<double>{20, 40}));
            QCOMPARE(recoveredTimes(next.path), QList<double>{60});
            QCOMPARE(recoveredTimes(third.path), QList<double>{80});
            return;
        }
        QFAIL("every attempt straddled the end of a second");
    }

    // Another program holds the database's write lock as the test ends; the
    // engine does not wait for it, and stores the queue once it is free.
    void queuedSamplesStoredWhenTheLockGoes_data()
    {
        QTest::addColumn<TestDatabase::Backend>("backend");
        for (TestDatabase::Backend b : TestDatabase::backends())
            QTest::newRow(qPrintable(TestDatabase::name(b))) << b;
    }
    void queuedSamplesStoredWhenTheLockGoes()
    {
        QFETCH(TestDatabase::Backend, backend);
        TestDatabase db(backend);
        if (!db.isValid())
            QSKIP(qPrintable(db.skipReason()));
        storeHalfHourSequence(db.connection());
        const TestInfoRow test = storeTest(db.connection(), QStringLiteral("Locked"));
        // Virtual minutes pass in milliseconds here: the engine's connection
        // gives up on a lock at once instead of after the usual short wait.
        DatabaseConfig config = db.config();
        config.busyTimeoutMs = 1;
        DatabaseConnection connection(config);
        QVERIFY(connection.open());
        SimulatedUnit unit(&connection, 1, steadyInstrument());
        QSignalSpy raised(unit.engine.get(), &RunEngine::faultRaised);
        QSignalSpy cleared(unit.engine.get(), &RunEngine::faultCleared);
        QVERIFY(unit.engine->start(QStringLiteral("Seq"), test));
        unit.clock.advance(25 * 60 * 1000);
        const int before = unit.engine->storedSamples();

        auto other = db.openAnother();
        QSqlQuery lock(other->database());
        if (backend == TestDatabase::Backend::SQLite) {
            QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
        } else {
            QVERIFY(lock.exec(QStringLiteral("BEGIN")));
            QVERIFY(lock.exec(QStringLiteral("LOCK TABLE TEST_RESULT IN EXCLUSIVE MODE")));
        }
        unit.runUntilIdle(3600);
        QVERIFY(!unit.engine->isRunning());
        QCOMPARE(unit.engine->storedSamples(), before);
        const int queued = unit.engine->unsavedSamples();
        QVERIFY(queued >= 10);
        QCOMPARE(raised.size(), 1);

        QVERIFY(lock.exec(QStringLiteral("COMMIT")));
        unit.clock.advance(10 * 1000);
        QCOMPARE(unit.engine->unsavedSamples(), 0);
        QCOMPARE(unit.engine->storedSamples(), before + queued);
        QCOMPARE(cleared.size(), 1);
        const QList<double> times = storedTimes(db.connection(), test.testId);
        QCOMPARE(times.size(), before + queued);
        QVERIFY(strictlyIncreasing(times));
    }
};

QTEST_GUILESS_MAIN(TestRunEngineStorage)
#include "tst_runenginestorage.moc"
