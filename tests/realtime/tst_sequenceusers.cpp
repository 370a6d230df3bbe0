// Which tests of this station still need a sequence: those running it and
// those interrupted on it (their resume reads it again).
#include "realtime/sequenceusers.h"
#include "store/runrecords.h"
#include "support/testdatabase.h"
#include "testinfo/testinfoentry.h"
#include "testinfo/testinfostore.h"
#include <QtTest>

using namespace realtime;
using namespace store;
using namespace testinfo;

namespace {

// Stores the test and opens a run of it on this process.
RunRecordRow openRun(DatabaseConnection *connection, const QString &test, int unit, const QString &sequence)
{
    // Starts from the default entry texts and changes only the test name; createTest returns the
    // id that ties the run to the test.
    TestInfoEntry::Texts texts = TestInfoEntry::entryDefaults();
    texts.testName = test;
    RunRecordRow run;
    run.testId = TestInfoStore(connection).createTest(texts);
    run.unit = unit;
    run.sequenceName = sequence;
    run.startTime = QDateTime::currentDateTime();
    // The run is begun but never ended, so it counts as open until a test ends it.
    RunRecords(connection).begin(run);
    return run;
}

// Flattens each user to "name|unit|state" so QCOMPARE prints the whole list; the comparison
// depends on order, so the tests also fix the order testsUsingSequence returns.
QStringList described(const QList<SequenceUser> &users)
{
    QStringList out;
    for (const SequenceUser &u : users)
        out << QStringLiteral("%1|%2|%3").arg(u.testName).arg(u.unit).arg(u.running ? "running" : "interrupted");
    return out;
}

} // namespace

class TestSequenceUsers : public QObject
{
    Q_OBJECT

private slots:
    // One data row per database backend returned by TestDatabase::backends().
    void runningAndInterruptedTestsHoldTheirSequence_data()
    {
        QTest::addColumn<TestDatabase::Backend>("backend");
        for (TestDatabase::Backend b : TestDatabase::backends())
            QTest::newRow(qPrintable(TestDatabase::name(b))) << b;
    }
    void runningAndInterruptedTestsHoldTheirSequence()
    {
        QFETCH(TestDatabase::Backend, backend);
        TestDatabase db(backend);
        // A backend that cannot be opened here skips its row instead of failing it.
        if (!db.isValid())
            QSKIP(qPrintable(db.skipReason()));
        DatabaseConnection *c = db.connection();
        // No run has ever been recorded: nothing uses anything.
        QCOMPARE(described(testsUsingSequence(c, "Borate")), QStringList());

        // Never marked live, so this open run is reported as interrupted.
        const RunRecordRow stopped = openRun(c, "Stopped gel", 2, "Borate"); // its process "gone"
        const RunRecordRow running = openRun(c, "Running gel", 1, "Borate");
        // markLive is static and keyed by run id; it turns this open run into a running one.
        RunRecords::markLive(running.runId, true);
        const RunRecordRow other = openRun(c, "Linear gel", 3, "Linear");
        RunRecordRow done = openRun(c, "Finished gel", 4, "Borate");
        // An ended run no longer holds its sequence, so "Finished gel" must not appear below.
        QVERIFY(RunRecords(c).end(done.runId, QDateTime::currentDateTime(), "completed"));

        const QList<SequenceUser> users = testsUsingSequence(c, "Borate");
        QCOMPARE(described(users), (QStringList{"Running gel|1|running", "Stopped gel|2|interrupted"}));
        QCOMPARE(described(testsUsingSequence(c, "Linear")), QStringList{"Linear gel|3|interrupted"});
        // "borate" differs from "Borate" only in case and still matches nothing.
        QCOMPARE(described(testsUsingSequence(c, "borate")), QStringList()); // names are exact
        QCOMPARE(described(testsUsingSequence(c, "Unused")), QStringList());

        const QString message = sequenceInUseMessage("Borate", users);
        QVERIFY2(message.contains("\"Borate\" cannot be deleted")
                     && message.contains("\"Running gel\" (running on unit 1)")
                     && message.contains("\"Stopped gel\" (interrupted on unit 2)"),
                 qPrintable(message));
        // With no users there is no message at all, so an empty string means deleting may proceed.
        QVERIFY(sequenceInUseMessage("Unused", {}).isEmpty());

        // Once its run has ended the sequence is free again.
        RunRecords::markLive(running.runId, false);
        // The live mark is cleared before the run is ended, and the interrupted run is closed
        // through endInterrupted, so no Borate run is left open.
        QVERIFY(RunRecords(c).end(running.runId, QDateTime::currentDateTime(), "stopped"));
        QVERIFY(RunRecords(c).endInterrupted(stopped));
        QCOMPARE(described(testsUsingSequence(c, "Borate")), QStringList());
        // The Linear run stays open; it exists only for the Linear query above.
        Q_UNUSED(other);
    }
};

QTEST_GUILESS_MAIN(TestSequenceUsers)
#include "tst_sequenceusers.moc"
