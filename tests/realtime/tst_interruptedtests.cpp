// The list of interrupted tests the console offers: where each stopped,
// how long ago, and whether it can be resumed, in agreement with the run
// engine that would resume it.
#include "realtime/interruptedtests.h"
#include "realtime/plannedend.h"
#include "store/runrecords.h"
#include "store/storeerror.h"
#include "support/run/runfixture.h"
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace realtime;
using namespace store;

namespace {

qint64 plannedSeconds(DatabaseConnection *connection)
{
    // The planned length in seconds of the stored sequence "Seq"; the rows that are measured from
    // the planned end add it to the start.
    return plannedTestSeconds(loadRunSequence(connection, QStringLiteral("Seq")).sequence);
}

// Whether the engine takes the run up at `now`.
bool engineResumes(DatabaseConnection *connection, const RunRecordRow &run, const QDateTime &now, QString *error)
{
    // A fresh unit with the run's unit number, so the engine sees the same database state that the
    // list was read from.
    SimulatedUnit unit(connection, run.unit, steadyInstrument());
    // The wall clock is fixed at now, so the engine judges the schedule at the same moment the
    // list did.
    unit.engine->setWallClock([now] { return now; });
    const bool resumed = unit.engine->resume(run, error);
    // The engine is shut down before the unit goes out of scope, whether or not the resume
    // succeeded.
    unit.engine->shutDown();
    return resumed;
}

} // namespace

class TestInterruptedTests : public QObject
{
    Q_OBJECT

private slots:
    void texts_data()
    {
        QTest::addColumn<bool>("hasSamples");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("rampStep");
        QTest::addColumn<double>("stoppedAt");
        QTest::addColumn<qint64>("ago");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("agoText");
        // Ages below 60 s read "less than a minute"; from 3600 s they show hours and two-digit
        // minutes, and from 86400 s days and hours with no minutes.
        QTest::newRow("no sample yet") << false << 1 << 0 << 0.0 << qint64(20) << "step 1, before its first sample"
                                       << "less than a minute ago";
        // 754 s is printed as 00:12:34; in the shear ramp row 3601.4 s drops its fraction and
        // gives 01:00:01.
        QTest::newRow("normal step") << true << 2 << 0 << 754.0 << qint64(60) << "step 2, at 00:12:34"
                                     << "1 min ago";
        QTest::newRow("shear ramp") << true << 1 << 3 << 3601.4 << qint64(3599) << "step 1, ramp step 3, at 01:00:01"
                                    << "59 min ago";
        // 90000 s prints as 25:00:00: hours keep counting past 24 and never roll over into days.
        QTest::newRow("hours") << true << 3 << 0 << 90000.0 << qint64(3600) << "step 3, at 25:00:00"
                               << "1 h 00 min ago";
        QTest::newRow("almost a day") << true << 3 << 0 << 0.0 << qint64(86399) << "step 3, at 00:00:00"
                                      << "23 h 59 min ago";
        QTest::newRow("a day") << true << 3 << 0 << 0.0 << qint64(86400) << "step 3, at 00:00:00"
                               << "1 d 0 h ago";
        // 2 d 4 h 59 min reads "2 d 4 h": the minutes are dropped once days are shown.
        QTest::newRow("days") << true << 3 << 0 << 0.0 << qint64(2 * 86400 + 4 * 3600 + 59 * 60)
                              << "step 3, at 00:00:00"
                              << "2 d 4 h ago";
        // A station clock set back since: never "ago" in the future.
        QTest::newRow("clock set back") << true << 1 << 0 << 30.0 << qint64(-500) << "step 1, at 00:00:30"
                                        << "less than a minute ago";
    }
    void texts()
    {
        QFETCH(bool, hasSamples);
        QFETCH(int, step);
        QFETCH(int, rampStep);
        QFETCH(double, stoppedAt);
        QFETCH(qint64, ago);
        InterruptedTest t;
        t.hasSamples = hasSamples;
        t.step = step;
        t.rampStep = rampStep;
        t.stoppedAt = stoppedAt;
        t.agoSeconds = ago;
        QTEST(t.whereText(), "where");
        QTEST(t.agoText(), "agoText");
        // With no busy unit and no reason to only end the run, every row can be resumed and has no
        // note.
        QVERIFY(t.canResume());
        QVERIFY(t.noteText().isEmpty());
    }

    // A busy unit, or a schedule past its end, leaves only End, and says why.
    void onlyEndSaysWhy()
    {
        InterruptedTest t;
        t.run.unit = 4;
        // The note puts "Unit", the unit number and this phrase together, then says what can be
        // done.
        t.unitBusy = QStringLiteral("is running the test \"Other\"");
        QVERIFY(!t.canResume());
        QCOMPARE(t.noteText(),
                 QStringLiteral("Unit 4 is running the test \"Other\": it cannot be resumed now. End "
                                "it here, or leave it until the unit is free."));
        t.onlyEndReason = QStringLiteral("past its end");
        // A reason to only end the run replaces the busy-unit note instead of being added to it.
        QCOMPARE(t.noteText(), QStringLiteral("past its end"));
        t.unitBusy.clear();
        // With the busy unit cleared, the reason alone still blocks resuming.
        QVERIFY(!t.canResume());
    }

    // Each interrupted run is listed where its last stored sample stands,
    // its age counted from that sample, and resumable exactly when the run
    // engine would take it up at that moment.
    void listsWhereEachTestStopped_data()
    {
        QTest::addColumn<TestDatabase::Backend>("backend");
        QTest::addColumn<qint64>("runMs");
        QTest::addColumn<qint64>("nowSeconds"); // after the start, or after the planned end when fromEnd
        QTest::addColumn<bool>("fromEnd");
        QTest::addColumn<bool>("hasSamples");
        QTest::addColumn<bool>("inRamp"); // the last sample is a shear ramp's
        QTest::addColumn<bool>("resumable");
        for (TestDatabase::Backend b : TestDatabase::backends()) {
            const QByteArray n = TestDatabase::name(b).toLatin1() + ": ";
            // 12.5 s into the run no sample has been stored yet, so the test is listed at its
            // start time.
            QTest::newRow(n + "before the first sample")
                << b << qint64(12500) << qint64(600) << false << false << false << true;
            QTest::newRow(n + "in a timed step, minutes later")
                << b << qint64(130500) << qint64(400) << false << true << false << true;
            QTest::newRow(n + "within a shear ramp")
                << b << qint64(380500) << qint64(350) << false << true << true << true;
            QTest::newRow(n + "a minute before the planned end")
                << b << qint64(450500) << qint64(-60) << true << true << false << true;
            // The resume command alone would take it past the end.
            QTest::newRow(n + "seconds before the planned end")
                << b << qint64(450500) << qint64(-5) << true << true << false << false;
            // Three hours after the start, the run is past its planned end, so it can only be
            // ended.
            QTest::newRow(n + "hours later")
                << b << qint64(450500) << qint64(3 * 3600) << false << true << false << false;
        }
    }
    void listsWhereEachTestStopped()
    {
        QFETCH(TestDatabase::Backend, backend);
        QFETCH(qint64, runMs);
        QFETCH(qint64, nowSeconds);
        QFETCH(bool, fromEnd);
        QFETCH(bool, hasSamples);
        QFETCH(bool, inRamp);
        QFETCH(bool, resumable);
        TestDatabase db(backend);
        if (!db.isValid())
            QSKIP(qPrintable(db.skipReason()));
        DatabaseConnection *connection = db.connection();
        storeSequence(connection, twoRampSequence());
        storeTest(connection, QStringLiteral("Finished"));
        const TestInfoRow test = storeTest(connection, QStringLiteral("Cut"));
        // A run that ended properly is not listed.
        SimulatedUnit finished(connection, 2, steadyInstrument());
        QVERIFY(finished.engine->start(QStringLiteral("Seq"), storeTest(connection, QStringLiteral("Stopped"))));
        finished.clock.advance(60000);
        finished.engine->shutDown();
        QVERIFY(runAndDrop(connection, test, QStringLiteral("Seq"), kResumeTestStart, runMs, 3));

        // For the rows measured from the end, now is the start plus the planned length plus the
        // offset; for example, -60 lands one minute before the planned end.
        const QDateTime now = kResumeTestStart.addSecs(nowSeconds + (fromEnd ? plannedSeconds(connection) : 0));
        const QList<InterruptedTest> list = readInterruptedTests(connection, now);
        QCOMPARE(list.size(), 1);
        const InterruptedTest &t = list.first();
        QCOMPARE(t.run.testName, QStringLiteral("Cut"));
        QCOMPARE(t.run.unit, 3);
        QCOMPARE(t.run.sequenceName, QStringLiteral("Seq"));
        const std::vector<TestResultRow> samples = storedSamples(connection, test);
        QCOMPARE(t.hasSamples, hasSamples);
        QCOMPARE(samples.empty(), !hasSamples);
        if (hasSamples) {
            // The latest sample, not the first one stored.
            QVERIFY(samples.size() >= 2);
            // Step, ramp step and time all come from the last stored sample, which is why at least
            // two samples are required, so that it differs from the first.
            QCOMPARE(t.step, int(samples.back().rampNo));
            QCOMPARE(t.rampStep, int(samples.back().rampStepNo));
            QCOMPARE(t.rampStep > 0, inRamp);
            QCOMPARE(t.stoppedAt, samples.back().resultTime);
            // Whole seconds of the last sample time are added to the start; a run without samples
            // is listed at its start.
            QCOMPARE(t.stoppedTime, kResumeTestStart.addSecs(qint64(samples.back().resultTime)));
        } else {
            QCOMPARE(t.stoppedTime, kResumeTestStart);
        }
        // The age runs from where the run stopped, not from when it started.
        QCOMPARE(t.agoSeconds, t.stoppedTime.secsTo(now));

        QCOMPARE(t.canResume(), resumable);
        QString error;
        // The list and the engine must agree at the same moment, and both must use the "can only
        // be ended" wording when they refuse.
        QCOMPARE(engineResumes(connection, t.run, now, &error), resumable);
        if (!resumable) {
            QVERIFY2(t.onlyEndReason.contains(QStringLiteral("can only be ended")), qPrintable(t.onlyEndReason));
            QVERIFY2(error.contains(QStringLiteral("can only be ended")), qPrintable(error));
        }
    }

    // A test resumed once and cut off again keeps the test time of its first
    // start: its schedule is judged from there, not from the second run's
    // start, by the list as by the engine.
    void resumedTestIsJudgedFromItsFirstStart_data()
    {
        QTest::addColumn<TestDatabase::Backend>("backend");
        QTest::addColumn<qint64>("afterPlannedEnd"); // seconds from the first start's planned end
        QTest::addColumn<bool>("resumable");
        for (TestDatabase::Backend b : TestDatabase::backends()) {
            const QByteArray n = TestDatabase::name(b).toLatin1() + ": ";
            QTest::newRow(n + "before its planned end") << b << qint64(-120) << true;
            QTest::newRow(n + "past its planned end, not the second run's") << b << qint64(60) << false;
        }
    }
    void resumedTestIsJudgedFromItsFirstStart()
    {
        QFETCH(TestDatabase::Backend, backend);
        QFETCH(qint64, afterPlannedEnd);
        QFETCH(bool, resumable);
        TestDatabase db(backend);
        if (!db.isValid())
            QSKIP(qPrintable(db.skipReason()));
        DatabaseConnection *connection = db.connection();
        storeSequence(connection, twoRampSequence());
        const TestInfoRow test = storeTest(connection, QStringLiteral("Cut twice"));
        // The first run is cut 130.5 s in; the resume starts 200 s after the first start.
        QVERIFY(runAndDrop(connection, test, QStringLiteral("Seq"), kResumeTestStart, 130500, 3));
        const QDateTime secondStart = kResumeTestStart.addSecs(200);
        {
            const QList<InterruptedTest> first = readInterruptedTests(connection, secondStart);
            QCOMPARE(first.size(), 1);
            SimulatedUnit unit(connection, 3, steadyInstrument());
            unit.engine->setWallClock(wallClockFollowing(unit.clock, secondStart));
            QString error;
            QVERIFY2(unit.engine->resume(first.first().run, &error), qPrintable(error));
            // The resumed run goes 100.5 s further, then is dropped without an end.
            unit.clock.advance(100500);
            QVERIFY(unit.engine->isRunning());
        } // dropped again, without an end

        const qint64 planned = plannedSeconds(connection);
        const QDateTime now = kResumeTestStart.addSecs(planned + afterPlannedEnd);
        const QList<InterruptedTest> list = readInterruptedTests(connection, now);
        QCOMPARE(list.size(), 1);
        const InterruptedTest &t = list.first();
        // The run record carries the second start, yet the verdict must follow the first start's
        // schedule.
        QCOMPARE(t.run.startTime, secondStart);
        // From the second run's start the sequence would still be running.
        QVERIFY(secondStart.secsTo(now) + 60 < planned);
        QCOMPARE(t.canResume(), resumable);
        QString error;
        QCOMPARE(engineResumes(connection, t.run, now, &error), resumable);
        if (!resumable) {
            QVERIFY2(t.onlyEndReason.contains(QStringLiteral("can only be ended")), qPrintable(t.onlyEndReason));
            QVERIFY2(error.contains(QStringLiteral("can only be ended")), qPrintable(error));
        }
    }

    // A run whose sequence has since gone (or cannot run) is offered End only.
    void sequenceThatCannotRun_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("reason");
        // The run now names a sequence that is not stored.
        QTest::newRow("sequence deleted") << "UPDATE RUN_RECORD SET SEQUENCE_NAME = 'Gone'"
                                          << "is no longer stored";
        // Every step row is removed, so the stored sequence has no steps left.
        QTest::newRow("sequence without steps") << "DELETE FROM SEQUENCE_RAMP"
                                                << "has no steps";
    }
    void sequenceThatCannotRun()
    {
        QFETCH(QString, sql);
        QFETCH(QString, reason);
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.skipReason()));
        DatabaseConnection *connection = db.connection();
        storeSequence(connection, twoRampSequence());
        const TestInfoRow test = storeTest(connection, QStringLiteral("Cut"));
        QVERIFY(runAndDrop(connection, test, QStringLiteral("Seq"), kResumeTestStart, 130500));
        QSqlQuery q(connection->database());
        // The change is made directly in SQL after the run was cut, so the listing and the engine
        // both meet it when they read.
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));

        const QDateTime now = kResumeTestStart.addSecs(200);
        const QList<InterruptedTest> list = readInterruptedTests(connection, now);
        QCOMPARE(list.size(), 1);
        QVERIFY(!list.first().canResume());
        QVERIFY2(list.first().noteText().contains(reason), qPrintable(list.first().noteText()));
        QString error;
        QVERIFY(!engineResumes(connection, list.first().run, now, &error));
    }

    // A database that cannot be read is an error, never an empty list.
    void unreadableDatabaseThrows()
    {
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.skipReason()));
        storeSequence(db.connection(), twoRampSequence());
        QVERIFY(runAndDrop(db.connection(), storeTest(db.connection(), QStringLiteral("Cut")), QStringLiteral("Seq"),
                           kResumeTestStart, 130500));
        QSqlQuery q(db.connection()->database());
        // RUN_RECORD still lists the cut run, but its samples can no longer be read.
        QVERIFY(q.exec(QStringLiteral("DROP TABLE TEST_RESULT")));
        QVERIFY_THROWS_EXCEPTION(StoreError, readInterruptedTests(db.connection(), kResumeTestStart.addSecs(200)));
    }
};

QTEST_GUILESS_MAIN(TestInterruptedTests)
#include "tst_interruptedtests.moc"
