/*
 * Checks the audit machinery on each database backend. record() puts an AuditRecorder with a fixed
 * clock on the connection; after that, changes made through TestInfoStore, SequenceStore and the
 * approval calls should leave trail records in order, each with the changed fields, its time, its
 * user and its station. The helpers create a test with one additive, store numbered samples, and
 * flatten the trail to "action subject / reason" strings for comparison. Tamper cases change
 * tables with raw SQL and expect checkDatabase or AuditTrail::verify to report exactly one
 * problem. A trigger that refuses trail inserts shows that the change itself then fails.
 */
#include "audit/auditcheck.h"
#include "audit/auditrecorder.h"
#include "audit/audittrail.h"
#include "audit/testapproval.h"
#include "audit/testdigest.h"
#include "sequences/sequencestore.h"
#include "store/records.h"
#include "store/storeerror.h"
#include "store/testresulttable.h"
#include "support/testdatabase.h"
#include "testinfo/testinfostore.h"
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <functional>

using namespace sequences;
using namespace store;
using namespace testinfo;

namespace {

// Runs raw SQL on the connection's database. On failure it records the statement with the driver's
// error text; QVERIFY2 returns from this helper only, so the caller keeps running.
void exec(DatabaseConnection *c, const QString &sql)
{
    QSqlQuery q(c->database());
    QVERIFY2(q.exec(sql), qPrintable(sql + QStringLiteral(": ") + q.lastError().text()));
}

// The database's connection with the audit's recorder, its tables made;
// the records' clock stands still so that the times are known.
void record(TestDatabase &db)
{
    // Every record made through this recorder gets the same local time at offset +01:00. The tests
    // below compare record times, since-filters and refusal texts against that fixed time.
    auto recorder = std::make_shared<audit::AuditRecorder>(
        db.dir(),
        audit::AuditRecorder::Now([] { return QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::OffsetFromUTC, 3600); }));
    db.connection()->setChangeRecorder(recorder);
    recorder->connectionOpened(*db.connection());
}

qint64 createTest(DatabaseConnection *c, const QString &name)
{
    TestInfoRow info;
    info.testName = name;
    info.fluidId = QStringLiteral("Borate 30");
    info.researcherName = QStringLiteral("Ana");
    TestAdditiveRow additive;
    additive.additiveName = QStringLiteral("Breaker");
    additive.concentration = 0.25;
    additive.unit = QStringLiteral("ppt");
    // One additive row at 0.25 ppt. It appears later as ["Breaker",0.25,"ppt",""] in the old
    // values of the information edit.
    return TestInfoStore(c).createTest(info, {additive});
}

void storeSamples(DatabaseConnection *c, qint64 testId, int count)
{
    TestResultTable results(c);
    for (int i = 0; i < count; ++i) {
        TestResultRow row;
        row.testId = double(testId);
        // Samples sit one minute apart. With count 5, RESULT_TIME is 0, 60, 120, 180 and 240, so
        // the tamper statements on 120 or 180 each hit exactly one sample of the test.
        row.resultTime = 60.0 * i;
        row.sampleTemp = 150.1 + i * 0.1; // values with no short decimal form
        row.shearRate = 100;
        row.shearStress = 1.0 / 3.0 + i;
        row.pH = 7.25;
        results.insert(row);
    }
}

// Flattens the trail in the order records() returns it, adding " / reason" only when there is a
// reason. For example, a deletion gives "test deleted Gel A / duplicate".
QStringList actions(DatabaseConnection *c)
{
    QStringList out;
    for (const audit::AuditRecord &r : audit::AuditTrail(*c).records())
        out << r.action + QStringLiteral(" ") + r.subject
                + (r.reason.isEmpty() ? QString() : QStringLiteral(" / ") + r.reason);
    return out;
}

// Returns the StoreError that work throws, or nullopt when work completes. Other exception types
// are not caught and pass through.
std::optional<StoreError> caught(const std::function<void()> &work)
{
    try {
        work();
    } catch (const StoreError &e) {
        return e;
    }
    return std::nullopt;
}

} // namespace

class TestAuditTrail : public QObject
{
    Q_OBJECT

private slots:
    void changesAreRecordedInOrder_data() { addBackendRows(); }
    void changesAreRecordedInOrder()
    {
        OPEN_BACKEND_DATABASE(db);
        record(db);
        DatabaseConnection *c = db.connection();
        const qint64 testId = createTest(c, QStringLiteral("Gel A"));
        TestInfoStore store(c);
        TestInfoRow edited = store.load(testId)->info;
        // Only the fluid is edited, but an empty additive list is saved. The edit record therefore
        // holds two keys, the fluid and the additives (one row before, none after).
        edited.fluidId = QStringLiteral("Borate 35");
        store.saveEdited(testId, edited, {}, QStringLiteral("typo in the fluid"));
        SequenceStore sequences(c);
        // Creating, saving with a new sample interval and removing the sequence should give three
        // records between the two test records.
        sequences.create(QStringLiteral("Ramp 1"));
        SequenceData sequence = *sequences.load(QStringLiteral("Ramp 1"));
        sequence.header.sampleInterval = QStringLiteral("30");
        sequences.save(sequence);
        sequences.remove(QStringLiteral("Ramp 1"));
        QVERIFY(store.remove(QStringLiteral("Gel A"), QStringLiteral("duplicate")));

        // The expected order is the order of the calls above, with the reasons given to saveEdited
        // and remove appended.
        QCOMPARE(
            actions(c),
            (QStringList{QStringLiteral("test created Gel A"),
                         QStringLiteral("test information edited Gel A / typo in the fluid"),
                         QStringLiteral("sequence created Ramp 1"), QStringLiteral("sequence saved Ramp 1"),
                         QStringLiteral("sequence deleted Ramp 1"), QStringLiteral("test deleted Gel A / duplicate")}));
        const QList<audit::AuditRecord> records = audit::AuditTrail(*c).records();
        // Only what changed, before and after.
        QCOMPARE(records.at(1).oldValues,
                 QStringLiteral("{\"additives\":[[\"Breaker\",0.25,\"ppt\",\"\"]],\"fluid\":\"Borate 30\"}"));
        QCOMPARE(records.at(1).newValues, QStringLiteral("{\"additives\":[],\"fluid\":\"Borate 35\"}"));
        // Record 3 is the sequence save. Only sampleInterval differs from the sequence as created,
        // so it is the only key in the new values.
        QCOMPARE(records.at(3).newValues, QStringLiteral("{\"sampleInterval\":\"30\"}"));
        // The fixed clock's time as ISO text with milliseconds and its +01:00 offset; the user is
        // the operating-system account.
        QCOMPARE(records.at(0).time, QStringLiteral("2026-03-04T10:00:00.000+01:00"));
        QCOMPARE(records.at(0).user, audit::AuditRecorder::operatingSystemUser());
        QVERIFY(!records.at(0).station.isEmpty());
        // The deletion record's one-line form carries its reason.
        QVERIFY(records.at(5).line().contains(QStringLiteral("reason: duplicate")));
        // Changes made only through the program leave checkDatabase with nothing to report.
        QCOMPARE(audit::checkDatabase(*c), QStringList());
    }

    void sinceAndTestSelectRecords_data() { addBackendRows(); }
    void sinceAndTestSelectRecords()
    {
        OPEN_BACKEND_DATABASE(db);
        record(db);
        createTest(db.connection(), QStringLiteral("Gel A"));
        createTest(db.connection(), QStringLiteral("Gel B"));
        audit::AuditTrail trail(*db.connection());
        audit::AuditTrail::Filter filter;
        filter.subject = QStringLiteral("Gel B");
        // Of the two creation records, only the one whose subject is Gel B passes the subject
        // filter.
        QCOMPARE(trail.records(filter).size(), 1);
        // 10:00 at +01:00 is 09:00 UTC.
        filter.subject.clear();
        filter.since = QDateTime(QDate(2026, 3, 4), QTime(8, 59), Qt::UTC);
        // Both records carry 09:00 UTC. A since of 08:59 keeps both, and 09:01 below keeps
        // neither.
        QCOMPARE(trail.records(filter).size(), 2);
        filter.since = QDateTime(QDate(2026, 3, 4), QTime(9, 1), Qt::UTC);
        QCOMPARE(trail.records(filter).size(), 0);
    }

    void keptDigestIsTheRecomputedOne_data() { addBackendRows(); }
    void keptDigestIsTheRecomputedOne()
    {
        OPEN_BACKEND_DATABASE(db);
        record(db);
        DatabaseConnection *c = db.connection();
        const qint64 testId = createTest(c, QStringLiteral("Gel A"));
        storeSamples(c, testId, 25);
        audit::TestDigests digests(*c);
        // The digest kept while the 25 samples were stored must equal one computed now from the
        // rows. Otherwise the stored sample values did not come back exactly.
        const std::optional<audit::DigestState> kept = digests.stored(testId);
        const std::optional<audit::DigestState> now = digests.recompute(testId);
        QVERIFY(kept && now);
        QCOMPARE(kept->sampleCount, qint64(25));
        QCOMPARE(kept->digestHex(), now->digestHex());
        QString detail;
        // The printed digest is accepted in upper case. A 64-character string of 'a' has the
        // length of the hex digest but not its value, so it is refused, and detail says why.
        QVERIFY2(audit::checkPrintedDigest(*c, QStringLiteral("Gel A"), now->digestHex().toUpper(), &detail),
                 qPrintable(detail));
        QVERIFY(!audit::checkPrintedDigest(*c, QStringLiteral("Gel A"), QString(64, QLatin1Char('a')), &detail));
        QVERIFY(detail.contains(QStringLiteral("not as printed")));
    }

    void changesOutsideTheProgramAreNamed_data()
    {
        QTest::addColumn<TestDatabase::Backend>("backend");
        QTest::addColumn<QString>("tamper");
        QTest::addColumn<QString>("restore");
        QTest::addColumn<QString>("found");
        struct Case
        {
            const char *name, *tamper, *restore, *found;
        };
        const Case cases[] = {
            {"sample value",
             "UPDATE TEST_RESULT SET RESULT_SHEAR_STRESS = RESULT_SHEAR_STRESS + 1 WHERE RESULT_TIME = 120",
             "UPDATE TEST_RESULT SET RESULT_SHEAR_STRESS = RESULT_SHEAR_STRESS - 1 WHERE RESULT_TIME = 120",
             "test \"Gel B\": its sample values changed outside the program"},
            {"sample deleted", "DELETE FROM TEST_RESULT WHERE RESULT_TIME = 180", "",
             "test \"Gel B\": its samples (5 stored by the program, 4 now) changed outside the program"},
            {"information", "UPDATE TEST_INFO SET BOB_RADIUS = 1.6 WHERE TEST_NAME = 'Gel B'",
             "UPDATE TEST_INFO SET BOB_RADIUS = 1.5987 WHERE TEST_NAME = 'Gel B'",
             "test \"Gel B\": its information or additives changed outside the program"},
            {"additive", "UPDATE TEST_ADDITIVE SET ADD_CONCEN = 0.5", "UPDATE TEST_ADDITIVE SET ADD_CONCEN = 0.25",
             "test \"Gel B\": its information or additives changed outside the program"},
            {"digest removed", "DELETE FROM TEST_DIGEST", "",
             "test \"Gel B\": its digest is missing (removed outside the program)"},
            {"test removed", "DELETE FROM TEST_INFO WHERE TEST_NAME = 'Gel B'", "",
             "test \"Gel B\": deleted outside the program (the audit trail has no deletion)"},
        };
        // One row per backend and case. restore is empty where the change cannot be undone by a
        // statement, such as a deletion.
        for (TestDatabase::Backend backend : TestDatabase::backends())
            for (const Case &k : cases)
                QTest::addRow("%s %s", qPrintable(TestDatabase::name(backend)), k.name)
                    << backend << QString::fromLatin1(k.tamper) << QString::fromLatin1(k.restore)
                    << QString::fromLatin1(k.found);
    }
    void changesOutsideTheProgramAreNamed()
    {
        QFETCH(QString, tamper);
        QFETCH(QString, restore);
        QFETCH(QString, found);
        OPEN_BACKEND_DATABASE(db);
        record(db);
        DatabaseConnection *c = db.connection();
        storeSamples(c, createTest(c, QStringLiteral("Gel A")), 5);
        const qint64 testB = createTest(c, QStringLiteral("Gel B"));
        storeSamples(c, testB, 5);
        // The other test's rows stay out of it.
        exec(c,
             tamper
                 .replace(QLatin1String("WHERE RESULT_TIME"),
                          QStringLiteral("WHERE TEST_ID = %1 AND RESULT_TIME").arg(testB))
                 .replace(QLatin1String("TEST_ADDITIVE SET ADD_CONCEN = 0.5"),
                          QStringLiteral("TEST_ADDITIVE SET ADD_CONCEN = 0.5 WHERE TEST_ID = %1").arg(testB))
                 .replace(QLatin1String("FROM TEST_DIGEST"),
                          QStringLiteral("FROM TEST_DIGEST WHERE TEST_ID = %1").arg(testB)));
        // Exactly one problem, naming Gel B; Gel A's untouched rows must pass.
        QCOMPARE(audit::checkDatabase(*c), QStringList{found});
        // Deleted rows are not put back, so these rows end here.
        if (restore.isEmpty())
            return;
        // Only the sample statement needs narrowing. The additive restore sets every row back to
        // 0.25, which is what both tests were created with.
        exec(c,
             restore.replace(QLatin1String("WHERE RESULT_TIME"),
                             QStringLiteral("WHERE TEST_ID = %1 AND RESULT_TIME").arg(testB)));
        // With the values back, nothing is reported: the check compares the data as it now is, not
        // whether a change happened.
        QCOMPARE(audit::checkDatabase(*c), QStringList());
    }

    void brokenTrailIsFound_data()
    {
        QTest::addColumn<TestDatabase::Backend>("backend");
        QTest::addColumn<QString>("tamper");
        QTest::addColumn<QString>("found");
        for (TestDatabase::Backend backend : TestDatabase::backends()) {
            const QString b = TestDatabase::name(backend);
            // Gel A's creation, Gel B's creation and Gel A's deletion are records 1, 2 and 3, as
            // the expected texts show. Removing record 2 leaves a gap reported before record 3.
            QTest::addRow("%s removed", qPrintable(b))
                << backend << QStringLiteral("DELETE FROM AUDIT_TRAIL WHERE AUDIT_ID = 2")
                << QStringLiteral("record(s) 2 to 2 are missing before record 3");
            QTest::addRow("%s altered", qPrintable(b))
                << backend << QStringLiteral("UPDATE AUDIT_TRAIL SET SUBJECT = 'Gel X' WHERE AUDIT_ID = 2")
                << QStringLiteral("record 2 (test created \"Gel X\", 2026-03-04T10:00:00.000+01:00) was altered");
            // Changing only the reason of the deletion record is still found, so the reason is
            // part of what verify checks.
            QTest::addRow("%s reason altered", qPrintable(b))
                << backend << QStringLiteral("UPDATE AUDIT_TRAIL SET REASON = 'other' WHERE AUDIT_ID = 3")
                << QStringLiteral("record 3 (test deleted \"Gel A\", 2026-03-04T10:00:00.000+01:00) was altered");
        }
    }
    void brokenTrailIsFound()
    {
        QFETCH(QString, tamper);
        QFETCH(QString, found);
        OPEN_BACKEND_DATABASE(db);
        record(db);
        DatabaseConnection *c = db.connection();
        createTest(c, QStringLiteral("Gel A"));
        createTest(c, QStringLiteral("Gel B"));
        TestInfoStore(c).remove(QStringLiteral("Gel A"), QStringLiteral("wrong fluid"));
        // The trail verifies clean before the tamper, so the one problem found afterwards comes
        // from the tamper.
        QCOMPARE(audit::AuditTrail(*c).verify(), QStringList());
        exec(c, tamper);
        const QStringList problems = audit::AuditTrail(*c).verify();
        QVERIFY2(problems.size() == 1 && problems.first().contains(found),
                 qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void approvedTestRefusesChangesUntilWithdrawn_data() { addBackendRows(); }
    void approvedTestRefusesChangesUntilWithdrawn()
    {
        OPEN_BACKEND_DATABASE(db);
        record(db);
        DatabaseConnection *c = db.connection();
        const qint64 testId = createTest(c, QStringLiteral("Gel A"));
        audit::approve(*c, QStringLiteral("Gel A"), QStringLiteral("Dr. Lee"), QStringLiteral("reviewed"));
        TestInfoStore store(c);
        TestInfoRow edited = store.load(testId)->info;
        edited.fluidId = QStringLiteral("changed");
        // While the test is approved, the edit throws a StoreError whose text names the approver,
        // the approval time and its comment.
        const auto editRefusal = caught([&] { store.saveEdited(testId, edited, {}); });
        QVERIFY(editRefusal);
        QVERIFY2(editRefusal->description().startsWith(QStringLiteral(
                     "The test \"Gel A\" is approved by Dr. Lee on 2026-03-04T10:00:00.000+01:00 (reviewed)")),
                 qPrintable(editRefusal->description()));
        QVERIFY(caught([&] { store.remove(QStringLiteral("Gel A"), QStringLiteral("x")); }));
        // The refused edit left the stored fluid as created.
        QCOMPARE(store.load(testId)->info.fluidId, QStringLiteral("Borate 30"));
        // A withdrawal needs its reason.
        QVERIFY(caught([&] { audit::withdrawApproval(*c, QStringLiteral("Gel A"), QStringLiteral(" ")); }));
        // Once the approval is withdrawn with a reason, deletion goes through.
        audit::withdrawApproval(*c, QStringLiteral("Gel A"), QStringLiteral("pH after was wrong"));
        QVERIFY(store.remove(QStringLiteral("Gel A"), QStringLiteral("repeated")));
        // The refused edit and deletions left no records. The trail holds only the creation, the
        // approval, the withdrawal with its reason and the deletion.
        QCOMPARE(actions(c),
                 (QStringList{QStringLiteral("test created Gel A"), QStringLiteral("approved Gel A"),
                              QStringLiteral("approval withdrawn Gel A / pH after was wrong"),
                              QStringLiteral("test deleted Gel A / repeated")}));
        QCOMPARE(audit::checkDatabase(*c), QStringList());
    }

    // Has no backend rows, and the trigger below is written in SQLite's RAISE syntax.
    void failedAppendFailsTheChange()
    {
        TestDatabase db;
        QVERIFY(db.isValid());
        record(db);
        DatabaseConnection *c = db.connection();
        // Aborts every insert into AUDIT_TRAIL, so any change that appends a record meets a
        // refused append.
        exec(c,
             QStringLiteral(
                 "CREATE TRIGGER refuse BEFORE INSERT ON AUDIT_TRAIL BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        // The test row and its trail record go together: when the append fails, createTest throws
        // and no test named Gel A is stored.
        QVERIFY(caught([&] { createTest(c, QStringLiteral("Gel A")); }));
        QVERIFY(!TestInfoStore(c).load(QStringLiteral("Gel A")));
        // The same holds for a sequence: creation throws and the sequence does not exist
        // afterwards.
        QVERIFY(caught([&] { SequenceStore(c).create(QStringLiteral("Ramp 1")); }));
        QVERIFY(!SequenceStore(c).exists(QStringLiteral("Ramp 1")));
    }
};

QTEST_GUILESS_MAIN(TestAuditTrail)
#include "tst_audittrail.moc"
