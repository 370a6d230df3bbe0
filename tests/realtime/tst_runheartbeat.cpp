// A running test keeps a heartbeat on its run record, so that a program of
// the same station that cannot see its process (another namespace, a PC with
// a copy of the station folder) leaves it alone while it lives, and takes it
// up only once it has fallen silent. A run taken up elsewhere is left.
#include "store/databaseconnection.h"
#include "store/runrecords.h"
#include "store/testresulttable.h"
#include "support/run/runfixture.h"
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace realtime;
using namespace sequences;
using namespace store;

namespace {

// One 30-minute step, a sample every 20 s.
void storeHalfHourSequence(DatabaseConnection *c)
{
    TestSequence sequence;
    sequence.rampSampleRate = 2;
    sequence.samplePointsAverage = 5;
    sequence.steps = {SequenceDefinition::Step{30, 200, 5, 100, 0, 20}};
    storeSequence(c, sequence);
}

// The run as a program in another process space would read it.
RunRecordRow seenFromElsewhere(DatabaseConnection *c)
{
    RunRecordRow row = RunRecords(c).runs().value(0);
    row.processSpace = QStringLiteral("another-boot/pid:[1]");
    return row;
}

int storedCount(DatabaseConnection *c, const TestInfoRow &test)
{
    return int(TestResultTable::readSamples(c, test.testId).size());
}

} // namespace

class TestRunHeartbeat : public QObject
{
    Q_OBJECT

    QTemporaryDir m_station;

private slots:
    void initTestCase()
    {
        // The station folder of the engines' run records.
        QVERIFY(QDir::setCurrent(m_station.path()));
    }

    void heartbeatKeepsTheRunItsOwn()
    {
        StoredRun run(twoRampSequence(), QStringLiteral("Beating"));
        SimulatedUnit unit(run.connection(), 1, steadyInstrument());
        unit.engine->setWallClock(wallClockFollowing(unit.clock, kResumeTestStart));
        QVERIFY(unit.engine->start(QStringLiteral("Seq"), run.test));
        RunRecords records(run.connection());
        qint64 oldest = 0;
        qint64 previous = 0;
        for (int s = 0; s < 10 * 60; s += 5) {
            unit.clock.advance(5000);
            const RunRecordRow row = seenFromElsewhere(run.connection());
            const QDateTime now = kResumeTestStart.addMSecs(unit.clock.nowMs());
            oldest = std::max(oldest, now.toMSecsSinceEpoch() - row.heartbeatMs);
            QVERIFY(row.heartbeatMs >= previous);
            previous = row.heartbeatMs;
            QVERIFY(records.isRunAlive(row, now));
        }
        QVERIFY(unit.engine->isRunning());
        QVERIFY2(oldest <= 30000, qPrintable(QString::number(oldest)));
        QVERIFY(previous >= kResumeTestStart.addSecs(9 * 60).toMSecsSinceEpoch());

        // Gone without an end: fresh for two minutes, then interrupted.
        const qint64 droppedAtMs = unit.clock.nowMs();
        unit.engine.reset();
        const RunRecordRow row = seenFromElsewhere(run.connection());
        QVERIFY(row.isOpen());
        const QDateTime lastBeat = QDateTime::fromMSecsSinceEpoch(row.heartbeatMs);
        QVERIFY(lastBeat <= kResumeTestStart.addMSecs(droppedAtMs));
        QVERIFY(records.isRunAlive(row, lastBeat.addSecs(119)));
        QVERIFY(!records.isRunAlive(row, lastBeat.addSecs(120)));
    }

    // This program lost the database for minutes, and meanwhile another
    // program of the station took the silent run up. Back at the database,
    // the run stops instead of storing its backlog into the other's gap.
    void runTakenUpElsewhereIsLeft()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("KX720pH.db"));
        DatabaseConfig config = DatabaseConfig::sqlite(file);
        config.busyTimeoutMs = 1;
        DatabaseConnection connection(config);
        QVERIFY(connection.open());
        storeHalfHourSequence(&connection);
        const TestInfoRow test = storeTest(&connection, QStringLiteral("Taken"));
        SimulatedUnit unit(&connection, 1, steadyInstrument());
        unit.engine->setWallClock(wallClockFollowing(unit.clock, kResumeTestStart));
        QSignalSpy faults(unit.engine.get(), &RunEngine::faultRaised);
        QSignalSpy ended(unit.engine.get(), &RunEngine::testEnded);
        QVERIFY(unit.engine->start(QStringLiteral("Seq"), test));
        unit.clock.advance(5 * 60 * 1000);
        const int storedBefore = storedCount(&connection, test);
        QVERIFY(storedBefore > 5);

        DatabaseConnection other(DatabaseConfig::sqlite(file));
        QVERIFY(other.open());
        QSqlQuery lock(other.database());
        QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
        unit.clock.advance(3 * 60 * 1000);
        QVERIFY(unit.engine->isRunning());
        const int queued = unit.engine->unsavedSamples();
        QVERIFY(queued > 5);
        QVERIFY(lock.exec(QStringLiteral("UPDATE RUN_RECORD SET END_TIME = '2026-03-02 08:05:00', "
                                         "END_REASON = 'interrupted' WHERE END_TIME IS NULL")));
        QVERIFY(lock.exec(QStringLiteral("COMMIT")));
        unit.clock.advance(10 * 1000);

        QVERIFY(!unit.engine->isRunning());
        QCOMPARE(ended.size(), 1);
        QCOMPARE(storedCount(&connection, test), storedBefore);
        QCOMPARE(unit.engine->unsavedSamples(), 0);
        const QString message = faults.isEmpty() ? QString() : faults.last().at(1).toString();
        QVERIFY2(message.contains(QStringLiteral("taken up")), qPrintable(message));
        const QStringList recovery = QDir(dir.path()).entryList({QStringLiteral("KX720pH-unsaved-*.csv")}, QDir::Files);
        QCOMPARE(recovery.size(), 1);
        QVERIFY2(message.contains(recovery.first()), qPrintable(message));
        // The other program's end stands.
        QSqlQuery q(connection.database());
        QVERIFY(q.exec(QStringLiteral("SELECT END_REASON, END_TIME FROM RUN_RECORD")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("interrupted"));
        QVERIFY(q.value(1).toString().contains(QStringLiteral("08:05:00")));
        QVERIFY(!q.next());
    }
};

QTEST_GUILESS_MAIN(TestRunHeartbeat)
#include "tst_runheartbeat.moc"
