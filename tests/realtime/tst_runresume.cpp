// A run cut off between two ticks and taken up again on schedule, in
// virtual time on the in-process simulated instrument.
#include "realtime/plannedend.h"
#include "rheology/rampanalysis.h"
#include "store/runrecords.h"
#include "support/run/runfixture.h"
#include <QSqlQuery>
#include <QtTest>

using namespace store;

namespace {

using Step = TestSequence::Step;

struct Sample
{
    double time;
    int step;
    int rampStep;
    int type;
    friend bool operator==(const Sample &, const Sample &) = default;
};

QList<Sample> samplesOf(DatabaseConnection *connection, const TestInfoRow &test)
{
    QList<Sample> out;
    for (const TestResultRow &r : storedSamples(connection, test))
        out << Sample{r.resultTime, int(r.rampNo), int(r.rampStepNo), int(r.typeId)};
    return out;
}

QList<Sample> referenceRun(DatabaseConnection *connection)
{
    const TestInfoRow test = storeTest(connection, QStringLiteral("Reference"));
    SimulatedUnit unit(connection, 2, steadyInstrument());
    unit.engine->setWallClock(wallClockFollowing(unit.clock, kResumeTestStart));
    if (!unit.engine->start(QStringLiteral("Seq"), test))
        return {};
    unit.runUntilIdle(6 * 3600);
    return samplesOf(connection, test);
}

// Runs the test from its start and drops the engine kill ms later, between
// two ticks, without its end: what a crash leaves behind.
void runAndKill(DatabaseConnection *connection, const TestInfoRow &test, qint64 killMs)
{
    SimulatedUnit unit(connection, 1, steadyInstrument());
    unit.engine->setWallClock(wallClockFollowing(unit.clock, kResumeTestStart));
    QVERIFY(unit.engine->start(QStringLiteral("Seq"), test));
    unit.clock.advance(killMs);
    QVERIFY(unit.engine->isRunning());
}

} // namespace

namespace QTest {
template<>
char *toString(const Sample &s)
{
    return qstrdup(qPrintable(
        QStringLiteral("{t %1, step %2, ramp step %3, type %4}").arg(s.time).arg(s.step).arg(s.rampStep).arg(s.type)));
}
}

class TestRunResume : public QObject
{
    Q_OBJECT

private slots:
    // The resumed run stores exactly the reference run's samples from its
    // resume point on, none twice and none inside the gap, and its ramp
    // results are those of all the stored samples.
    //
    // The resume point (the gap's end) is the first test second at or after
    // now + 10 s (the resume command) at which no averaging window is open,
    // worked out by hand from the sequence (sampling every 5 s, 3 readings a
    // sample, 20 s before a ramp step's first reading):
    // - step 1 (5 min, a sample a minute): its tick k falls at test second
    //   k + 8, readings at k = 5, 10, 15 of each minute, so a window is open
    //   over seconds 14-23, 74-83, ..., 254-263; it ends at 301;
    // - each ramp step: its command tick (11 s), then ticks 2 to 35, readings
    //   at 25, 30, 35: open over its 36th to 45th second; the ramps' steps
    //   start at 302, 347, 392 and at 603, 648, 693;
    // - step 2 (timed from the first ramp's start, a sample every 20 s):
    //   tick k at 445 + k, open over 451-460, 471-480, ...; it ends at 602;
    // - step 3 (a sample every 30 s): tick k at 746 + k, open over 752-761.
    void resumedRunKeepsTheSchedule_data()
    {
        QTest::addColumn<qint64>("killMs");
        QTest::addColumn<qint64>("gapMs");
        QTest::addColumn<qint64>("resumeAt");
        // Now 67 s: not before 77, inside the window 74-83.
        QTest::newRow("within a sample's readings") << qint64(47500) << qint64(20000) << qint64(84);
        QTest::newRow("before a sample's readings") << qint64(47500) << qint64(7000) << qint64(64);
        QTest::newRow("in a timed step") << qint64(130500) << qint64(95000) << qint64(235);
        QTest::newRow("in a timed step, as a sample's readings start")
            << qint64(130500) << qint64(114000) << qint64(264);
        QTest::newRow("in a timed step, a second before a sample's readings")
            << qint64(130500) << qint64(113000) << qint64(253);
        // Not before 350: the second ramp step's command tick is at 347, its next tick at 358.
        QTest::newRow("into a shear ramp") << qint64(200500) << qint64(140000) << qint64(358);
        QTest::newRow("within a shear ramp") << qint64(330500) << qint64(40300) << qint64(380);
        QTest::newRow("across a ramp into the next step") << qint64(340500) << qint64(200000) << qint64(550);
        QTest::newRow("into the second ramp") << qint64(450500) << qint64(200000) << qint64(660);
        QTest::newRow("into the last step") << qint64(600700) << qint64(140000) << qint64(750);
    }
    void resumedRunKeepsTheSchedule()
    {
        QFETCH(qint64, killMs);
        QFETCH(qint64, gapMs);
        QFETCH(qint64, resumeAt);
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.skipReason()));
        DatabaseConnection *connection = db.connection();
        storeSequence(connection, twoRampSequence());
        const QList<Sample> reference = referenceRun(connection);
        QVERIFY2(reference.size() >= 20, qPrintable(QString::number(reference.size())));

        const TestInfoRow test = storeTest(connection, QStringLiteral("Cut"));
        runAndKill(connection, test, killMs);
        const QList<Sample> before = samplesOf(connection, test);
        QVERIFY(!before.isEmpty());
        QCOMPARE(before, reference.mid(0, before.size()));

        RunRecords records(connection);
        const QList<RunRecordRow> interrupted = records.interrupted();
        QCOMPARE(interrupted.size(), 1);
        QCOMPARE(interrupted.first().testName, QStringLiteral("Cut"));
        QCOMPARE(interrupted.first().unit, 1);

        SimulatedUnit unit(connection, 1, steadyInstrument());
        unit.engine->setWallClock(wallClockFollowing(unit.clock, kResumeTestStart.addMSecs(killMs + gapMs)));
        QString error;
        QVERIFY2(unit.engine->resume(interrupted.first(), &error), qPrintable(error));
        QVERIFY(records.interrupted().isEmpty()); // running again
        // Test time goes on from the test's first start.
        QCOMPARE(unit.engine->elapsedSeconds(), (killMs + gapMs) / 1000);
        // The live results start from every stored sample.
        QCOMPARE(int(unit.engine->results().samples().size()), before.size());
        unit.runUntilIdle(6 * 3600);
        QVERIFY(!unit.engine->isRunning());

        const QList<Sample> all = samplesOf(connection, test);
        const QList<RunGap> gaps = records.gaps(test.testId);
        QCOMPARE(gaps.size(), 1);
        QCOMPARE(gaps.first().from, before.last().time);
        QCOMPARE(gaps.first().to, double(unit.engine->resumedAt()));
        QCOMPARE(gaps.first().to, double(resumeAt));

        QList<Sample> expected = before;
        for (const Sample &s : reference)
            if (s.time >= gaps.first().to)
                expected << s;
        QCOMPARE(all, expected);
        for (int i = 1; i < all.size(); ++i)
            QVERIFY2(all.at(i).time > all.at(i - 1).time, "a sample stored twice or out of order");

        QCOMPARE(unit.engine->results().evaluation(),
                 rheology::EvaluateRamps(unit.engine->testInfo(), storedSamples(connection, test)));

        const QList<RunRecordRow> runs = records.runs(QStringLiteral("Cut"));
        QCOMPARE(runs.size(), 2);
        QCOMPARE(runs.at(0).endReason, QStringLiteral("completed"));
        QCOMPARE(runs.at(1).endReason, QStringLiteral("interrupted"));
        QCOMPARE(runs.at(0).startTime, kResumeTestStart.addMSecs(killMs + gapMs).addMSecs(-((killMs + gapMs) % 1000)));
    }

    // A schedule already past its end is not taken up: the run stays open
    // until it is ended, as interrupted.
    void resumePastTheEndIsRefused()
    {
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.skipReason()));
        storeSequence(db.connection(), twoRampSequence());
        const TestInfoRow test = storeTest(db.connection(), QStringLiteral("Too late"));
        runAndKill(db.connection(), test, 100500);
        RunRecords records(db.connection());
        QCOMPARE(records.interrupted().size(), 1);

        SimulatedUnit unit(db.connection(), 1, steadyInstrument());
        unit.engine->setWallClock(wallClockFollowing(unit.clock, kResumeTestStart.addSecs(3 * 3600)));
        QString error;
        QVERIFY(!unit.engine->resume(records.interrupted().first(), &error));
        QVERIFY2(error.contains(QStringLiteral("can only be ended")), qPrintable(error));
        QVERIFY(!unit.engine->isRunning());

        const std::optional<RunRecordRow> open = records.interruptedRun(QStringLiteral("Too late"));
        QVERIFY(open.has_value());
        QVERIFY(records.end(open->runId, kResumeTestStart.addSecs(3 * 3600), QStringLiteral("interrupted")));
        QVERIFY(records.interrupted().isEmpty());
        QVERIFY(!records.end(open->runId, kResumeTestStart.addSecs(3 * 3600), QStringLiteral("interrupted")));
        QCOMPARE(records.runs(QStringLiteral("Too late")).first().endReason, QStringLiteral("interrupted"));
        // Ended, it cannot be resumed either.
        QVERIFY(!unit.engine->resume(records.runs(QStringLiteral("Too late")).first(), &error));
    }

    // Stop and the end of the sequence are recorded: neither leaves an
    // interrupted run behind.
    void endsAreRecorded_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::addColumn<QString>("reason");
        QTest::newRow("completed") << false << QStringLiteral("completed");
        QTest::newRow("stopped") << true << QStringLiteral("stopped");
    }
    void endsAreRecorded()
    {
        QFETCH(bool, stop);
        QFETCH(QString, reason);
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.skipReason()));
        TestSequence sequence;
        sequence.steps = {Step{2, 200, 5, 100, 0, 30}};
        storeSequence(db.connection(), sequence);
        const TestInfoRow test = storeTest(db.connection(), QStringLiteral("Short"));
        SimulatedUnit unit(db.connection(), 3, steadyInstrument());
        unit.engine->setWallClock(wallClockFollowing(unit.clock, kResumeTestStart));
        QVERIFY(unit.engine->start(QStringLiteral("Seq"), test));
        if (stop) {
            unit.clock.advance(60000);
            unit.engine->shutDown();
        } else {
            unit.runUntilIdle(3600);
        }
        QVERIFY(!unit.engine->isRunning());
        RunRecords records(db.connection());
        QVERIFY(records.interrupted().isEmpty());
        const QList<RunRecordRow> runs = records.runs();
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().endReason, reason);
        QCOMPARE(runs.first().unit, 3);
        QCOMPARE(runs.first().sequenceName, QStringLiteral("Seq"));
        QCOMPARE(runs.first().startTime, kResumeTestStart);
        QVERIFY(runs.first().endTime > kResumeTestStart);
    }

    // On a shared database a run belongs to the station that started it:
    // another station's open run is neither listed nor resumed here, while
    // this station's run of a process that is gone is.
    void otherStationsRunsAreNotClaimed_data() { addBackendRows(); }
    void otherStationsRunsAreNotClaimed()
    {
        OPEN_BACKEND_DATABASE(db);
        DatabaseConnection *connection = db.connection();
        storeSequence(connection, twoRampSequence());
        const TestInfoRow elsewhere = storeTest(connection, QStringLiteral("Elsewhere"));
        const TestInfoRow here = storeTest(connection, QStringLiteral("Here"));
        RunRecords records(connection);
        records.ensureTables();
        const auto insert = [&](const TestInfoRow &test, const QString &host) {
            QSqlQuery q(connection->database());
            q.prepare(QStringLiteral("INSERT INTO RUN_RECORD (TEST_ID, UNIT_NO, SEQUENCE_NAME, HOST_NAME, PROCESS_ID, "
                                     "PROCESS_TAG, START_TIME) VALUES (?, 1, 'Seq', ?, ?, '', '2026-03-02 08:00:00')"));
            q.addBindValue(test.testId);
            q.addBindValue(host);
            q.addBindValue(qint64(0x3ffffff0)); // no such process
            return q.exec();
        };
        QVERIFY(insert(elsewhere, QStringLiteral("another-station")));
        QVERIFY(insert(here, RunRecords::thisHost()));

        const QList<RunRecordRow> interrupted = records.interrupted();
        QCOMPARE(interrupted.size(), 1);
        QCOMPARE(interrupted.first().testName, QStringLiteral("Here"));
        QCOMPARE(records.runs().size(), 1);
        QVERIFY(!records.interruptedRun(QStringLiteral("Elsewhere")).has_value());

        RunRecordRow foreign = interrupted.first();
        foreign.testId = elsewhere.testId;
        foreign.testName = QStringLiteral("Elsewhere");
        foreign.hostName = QStringLiteral("another-station");
        SimulatedUnit unit(connection, 1, steadyInstrument());
        QString error;
        QVERIFY(!unit.engine->resume(foreign, &error));
        QVERIFY2(error.contains(QStringLiteral("another-station")), qPrintable(error));
        QVERIFY(!unit.engine->isRunning());
        QSqlQuery open(connection->database());
        QVERIFY(open.exec(QStringLiteral("SELECT COUNT(*) FROM RUN_RECORD WHERE END_TIME IS NULL")));
        QVERIFY(open.next());
        QCOMPARE(open.value(0).toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(TestRunResume)
#include "tst_runresume.moc"
