// A test's information block and additives written and read back, on SQLite
// and (when the throwaway server is up) PostgreSQL: nothing is left half
// stored when a write fails.
#include "store/databaseconnection.h"
#include "store/testinfotable.h"
#include "store/testresulttable.h"
#include "store/storeerror.h"
#include "support/testdatabase.h"
#include "testinfo/testinfostore.h"
#include <QSqlQuery>
#include <QtTest>

using namespace store;
using namespace testinfo;

using namespace TestInfoEntry;

namespace {

// Runs a single-value query on the connection's database and returns the first column of the first
// row as an int. It returns -1 when the query fails or gives no row, so a broken query can never
// match an expected count of zero or more.
int count(DatabaseConnection *c, const QString &sql)
{
    QSqlQuery q(c->database());
    if (!q.exec(sql) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// Fills every field except testId and testTime, so the store chooses both. The safety text holds a
// newline, which the round trip must keep.
TestInfoRow info(const QString &name)
{
    TestInfoRow r;
    r.testName = name;
    r.fluidId = QStringLiteral("Fluid 7");
    r.researcherName = QStringLiteral("J. Doe");
    r.rotorNo = QStringLiteral("R1");
    r.bobNo = QStringLiteral("B4");
    r.bobRadius = 0.8622;
    r.bobEffLength = 3.81;
    r.pretestPH = 8.5;
    r.posttestPH = 9.25;
    r.safety = QStringLiteral("Gloves.\nGoggles.");
    return r;
}

// Builds n additive rows numbered from 1. Row i (from 0) gets the name prefix plus i+1,
// concentration i+0.25 and lot L plus i+1, so additives(10) ends with Add 10, 9.25 and L10. The
// prefix tells the rows of different tests or attempts apart, and n of 0 gives an empty list.
QVector<TestAdditiveRow> additives(int n, const QString &prefix = QStringLiteral("Add"))
{
    QVector<TestAdditiveRow> rows;
    for (int i = 0; i < n; ++i) {
        TestAdditiveRow a;
        a.additiveName = QStringLiteral("%1 %2").arg(prefix).arg(i + 1);
        a.concentration = i + 0.25;
        a.unit = QStringLiteral("ppt");
        a.lotNo = QStringLiteral("L%1").arg(i + 1);
        rows.append(a);
    }
    return rows;
}

// Writes n result rows straight through TestResultTable, outside the store, with result times 0 to
// n-1. The row type holds the test key as a double, hence the conversion.
void addSamples(DatabaseConnection *c, qint64 testId, int n)
{
    TestResultTable results(c);
    for (int i = 0; i < n; ++i) {
        TestResultRow row;
        row.testId = double(testId);
        row.resultTime = i;
        results.insert(row);
    }
}

} // namespace

// Each test with a _data twin runs once for every data row that addBackendRows adds, and db comes
// from OPEN_BACKEND_DATABASE for that row.
class TestTestInfoStore : public QObject
{
    Q_OBJECT

private slots:
    void newTestWithTenAdditives_data() { addBackendRows(); }
    void newTestWithTenAdditives()
    {
        OPEN_BACKEND_DATABASE(db);
        TestInfoStore store(db.connection());
        // Taken one second early, so a stored time that lost its fraction of a second still counts
        // as at or after it.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        // info() leaves testTime unset, so the time checked below is one the store filled in.
        const qint64 id = store.createTest(info(QStringLiteral("Guar 40")), additives(10));
        QVERIFY(id > 0);

        // The key is the one a lookup by name gives.
        QCOMPARE(TestInfoTable(db.connection()).find(QStringLiteral("Guar 40"))->testId, id);

        const auto back = store.load(id);
        QVERIFY(back);
        QCOMPARE(back->info.testName, QStringLiteral("Guar 40"));
        QCOMPARE(back->info.bobNo, QStringLiteral("B4"));
        QCOMPARE(back->info.bobRadius, 0.8622);
        QCOMPARE(back->info.posttestPH, 9.25);
        QCOMPARE(back->info.safety, QStringLiteral("Gloves.\nGoggles."));
        QVERIFY(back->info.testTime >= before);
        QCOMPARE(back->additives.size(), 10);
        for (const TestAdditiveRow &a : back->additives)
            QCOMPARE(a.testId, id);
        QCOMPARE(back->additives.last().additiveName, QStringLiteral("Add 10"));
        // The tenth additive has i = 9, so its concentration is 9 + 0.25 = 9.25.
        QCOMPARE(back->additives.last().concentration, 9.25);

        // Loading by name finds the same row as loading by key.
        const auto byName = store.load(QStringLiteral("Guar 40"));
        QVERIFY(byName);
        QCOMPARE(byName->info.testId, id);
        // Name lookup is case-sensitive, and an unknown name gives an empty result rather than an
        // exception, as does a 41-character name.
        QVERIFY(!store.load(QStringLiteral("guar 40")));
        QVERIFY(!store.load(QString(41, QLatin1Char('x'))));
    }

    // From the dialog texts: numbers by leading number, empty rows end the list.
    void newTestFromTexts_data() { addBackendRows(); }
    void newTestFromTexts()
    {
        OPEN_BACKEND_DATABASE(db);
        // Starts from the dialog's defaults, so fields left alone show what createTest(Texts)
        // stores for them.
        Texts t = entryDefaults();
        t.testName = QStringLiteral("From texts");
        // Only the leading number is taken, so this reads as 6.5.
        t.preTestPH = QStringLiteral("6.5 before");
        // A concentration with no leading number is stored as 0.
        t.additives[0] = AdditiveCells{QStringLiteral("KCl"), QStringLiteral("abc"), QStringLiteral("%"), QString()};
        t.additives[1] = AdditiveCells{QStringLiteral("Borate"), QStringLiteral("1.5"), QStringLiteral("gpt"),
                                       QStringLiteral("B-7")};
        // additives[2] stays empty, which ends the list, so this row after the gap is not stored
        // and only two additives come back.
        t.additives[3] = AdditiveCells{QStringLiteral("After a gap"), QStringLiteral("1"), {}, {}};
        TestInfoStore store(db.connection());
        const qint64 id = store.createTest(t);
        const auto back = store.load(id);
        QVERIFY(back);
        QCOMPARE(back->info.pretestPH, 6.5);
        // These were never set on t, so the values are what the defaults and createTest give to
        // untouched fields.
        QCOMPARE(back->info.bobRadius, 1.7245);
        QCOMPARE(back->info.bobEffLength, 3.8);
        QCOMPARE(back->info.researcherName, QStringLiteral("Unknown"));
        QCOMPARE(back->additives.size(), 2);
        QCOMPARE(back->additives[0].concentration, 0.0);
        QCOMPARE(back->additives[1].lotNo, QStringLiteral("B-7"));
    }

    // A failure anywhere in the start leaves neither the test nor any of its
    // additives behind.
    void failedCreateLeavesNothing_data() { addBackendRows(); }
    void failedCreateLeavesNothing()
    {
        OPEN_BACKEND_DATABASE(db);
        DatabaseConnection *c = db.connection();
        TestInfoStore store(c);
        // Stored first, so the failing attempts below must leave exactly this one test and its two
        // Old additives.
        const qint64 first = store.createTest(info(QStringLiteral("Existing")), additives(2, QStringLiteral("Old")));

        QVector<TestAdditiveRow> bad = additives(5);
        bad[3].lotNo = QString(41, QLatin1Char('L')); // too long for the column: the 4th insert fails
        QVERIFY_THROWS_EXCEPTION(StoreError, store.createTest(info(QStringLiteral("Half stored")), bad));
        // Only the earlier test and its two additives remain: neither the Half stored row nor its
        // first three additives survived.
        QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM TEST_INFO")), 1);
        QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM TEST_ADDITIVE")), 2);
        // The failure also closed the transaction, so later writes on this connection are not
        // caught in it.
        QVERIFY(!c->isInTransaction());

        // A duplicate name is refused by the store itself.
        try {
            // The duplicate must throw with the Duplicate code rather than any other StoreError,
            // and must store none of its three additives.
            store.createTest(info(QStringLiteral("Existing")), additives(3));
            QFAIL("duplicate name stored");
        } catch (const StoreError &e) {
            QCOMPARE(e.code(), StoreError::Code::Duplicate);
        }
        QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM TEST_INFO")), 1);
        QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM TEST_ADDITIVE")), 2);

        // The store is usable again and the same name now goes in whole.
        const qint64 id = store.createTest(info(QStringLiteral("Half stored")), additives(5));
        // The retry gets a fresh key that is larger than the first test's.
        QVERIFY(id > first);
        QCOMPARE(store.load(id)->additives.size(), 5);
    }

    void editKeepsNameAndTime_data() { addBackendRows(); }
    void editKeepsNameAndTime()
    {
        OPEN_BACKEND_DATABASE(db);
        DatabaseConnection *c = db.connection();
        TestInfoStore store(c);
        TestInfoRow original = info(QStringLiteral("Edited"));
        // An explicit time, so the check after the edit can see that it was kept.
        original.testTime = QDateTime(QDate(2023, 11, 2), QTime(8, 30, 15));
        const qint64 id = store.createTest(original, additives(4, QStringLiteral("Old")));
        // A second test whose additives must survive the edit of the first.
        const qint64 other = store.createTest(info(QStringLiteral("Other")), additives(3, QStringLiteral("Keep")));

        // Every field differs from the stored row, including the name and the time. saveEdited
        // must keep those two and take the rest.
        TestInfoRow edited = info(QStringLiteral("Renamed?"));
        edited.testTime = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
        edited.fluidId = QStringLiteral("Fluid 8");
        edited.researcherName = QStringLiteral("A. N. Other");
        edited.rotorNo = QStringLiteral("R2");
        edited.bobNo = QStringLiteral("B1");
        edited.bobRadius = 1.5;
        edited.bobEffLength = 7.62;
        edited.pretestPH = 7.1;
        edited.posttestPH = 7.2;
        edited.safety = QStringLiteral("Edited notes");
        // The additive list is replaced whole: four Old rows become two New rows.
        store.saveEdited(id, edited, additives(2, QStringLiteral("New")));

        const auto back = store.load(id);
        QVERIFY(back);
        QCOMPARE(back->info.testName, QStringLiteral("Edited"));
        QCOMPARE(back->info.testTime, original.testTime);
        QCOMPARE(back->info.fluidId, QStringLiteral("Fluid 8"));
        QCOMPARE(back->info.researcherName, QStringLiteral("A. N. Other"));
        QCOMPARE(back->info.rotorNo, QStringLiteral("R2"));
        QCOMPARE(back->info.bobNo, QStringLiteral("B1"));
        QCOMPARE(back->info.bobRadius, 1.5);
        QCOMPARE(back->info.pretestPH, 7.1);
        QCOMPARE(back->info.posttestPH, 7.2);
        QCOMPARE(back->info.safety, QStringLiteral("Edited notes"));
        QCOMPARE(back->additives.size(), 2);
        QCOMPARE(back->additives[0].additiveName, QStringLiteral("New 1"));
        // Additives of other tests are not touched by the replacement.
        QCOMPARE(store.load(other)->additives.size(), 3);

        // A failing additive leaves the stored information as it was.
        QVector<TestAdditiveRow> bad = additives(3, QStringLiteral("Bad"));
        // An over-long unit on the third additive makes the edit fail part way through.
        bad[2].unit = QString(41, QLatin1Char('u'));
        // Changed so that a partly applied edit would show up in fluidId.
        edited.fluidId = QStringLiteral("Never stored");
        QVERIFY_THROWS_EXCEPTION(StoreError, store.saveEdited(id, edited, bad));
        const auto after = store.load(id);
        QCOMPARE(after->info.fluidId, QStringLiteral("Fluid 8"));
        QCOMPARE(after->additives.size(), 2);
        QCOMPARE(after->additives[1].additiveName, QStringLiteral("New 2"));
        QVERIFY(!c->isInTransaction());
    }

    // A test stored without a time keeps none after an edit.
    void editKeepsMissingTime_data() { addBackendRows(); }
    void editKeepsMissingTime()
    {
        OPEN_BACKEND_DATABASE(db);
        DatabaseConnection *c = db.connection();
        TestInfoStore store(c);
        // An empty additive list is accepted.
        const qint64 id = store.createTest(info(QStringLiteral("No time")), {});
        TestInfoTable gateway(c);
        TestInfoRow stored = *gateway.findById(id);
        // The NULL time is written through the table gateway because the store sets a time itself.
        // nullDate is the value the table stores as NULL.
        stored.testTime = TestInfoTable::nullDate();
        gateway.update(stored);
        QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM TEST_INFO WHERE TEST_TIME IS NULL")), 1);

        // The edit passes a row with no time set, and the stored NULL must stay NULL rather than
        // take a new time.
        store.saveEdited(id, info(QStringLiteral("No time")), additives(1));
        QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM TEST_INFO WHERE TEST_TIME IS NULL")), 1);
    }

    void editOfDeletedTestWritesNothing_data() { addBackendRows(); }
    void editOfDeletedTestWritesNothing()
    {
        OPEN_BACKEND_DATABASE(db);
        DatabaseConnection *c = db.connection();
        TestInfoStore store(c);
        const qint64 id = store.createTest(info(QStringLiteral("Gone")), additives(1));
        // remove returns true when a test of that name was deleted.
        QVERIFY(store.remove(QStringLiteral("Gone")));
        // Editing a key that no longer exists throws, and the counts show that no additives or
        // info row were written for it.
        QVERIFY_THROWS_EXCEPTION(StoreError, store.saveEdited(id, info(QStringLiteral("Gone")), additives(3)));
        QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM TEST_ADDITIVE")), 0);
        QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM TEST_INFO")), 0);
    }

    void removeTakesSamplesAndAdditives_data() { addBackendRows(); }
    void removeTakesSamplesAndAdditives()
    {
        OPEN_BACKEND_DATABASE(db);
        DatabaseConnection *c = db.connection();
        TestInfoStore store(c);
        const qint64 gone = store.createTest(info(QStringLiteral("Delete me")), additives(3));
        const qint64 kept = store.createTest(info(QStringLiteral("Keep me")), additives(2));
        // Results are added for both tests, so the removal can be seen to take only its own test's
        // rows.
        addSamples(c, gone, 5);
        addSamples(c, kept, 4);

        QVERIFY(!store.remove(QStringLiteral("delete me"))); // names are case-sensitive
        QVERIFY(store.remove(QStringLiteral("Delete me")));
        QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM TEST_INFO")), 1);
        // The removed test's result and additive rows are gone, while all of the kept test's rows
        // are still there.
        QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM TEST_RESULT WHERE TEST_ID = %1").arg(gone)), 0);
        QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM TEST_ADDITIVE WHERE TEST_ID = %1").arg(gone)), 0);
        QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM TEST_RESULT WHERE TEST_ID = %1").arg(kept)), 4);
        QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM TEST_ADDITIVE WHERE TEST_ID = %1").arg(kept)), 2);
        // A second removal of the same name finds nothing and returns false.
        QVERIFY(!store.remove(QStringLiteral("Delete me")));
    }

    void listNewestFirst_data() { addBackendRows(); }
    void listNewestFirst()
    {
        OPEN_BACKEND_DATABASE(db);
        TestInfoStore store(db.connection());
        // An empty store lists nothing.
        QVERIFY(store.list().isEmpty());
        const QDateTime t0(QDate(2024, 5, 1), QTime(9, 0));
        TestInfoRow newer = info(QStringLiteral("Newer"));
        newer.testTime = t0.addSecs(60);
        newer.researcherName = QStringLiteral("Kim");
        TestInfoRow older = info(QStringLiteral("Older"));
        older.testTime = t0;
        // Newer is created first, so the order below comes from testTime, not from insertion
        // order.
        store.createTest(newer, {});
        store.createTest(older, {});

        const QVector<SavedTestListing> list = store.list();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].name, QStringLiteral("Newer"));
        // Each listing carries the name, the stored time and the researcher of its test.
        QCOMPARE(list[0].time, newer.testTime);
        QCOMPARE(list[0].researcher, QStringLiteral("Kim"));
        QCOMPARE(list[1].name, QStringLiteral("Older"));
        // usedNames gives the names in the same newest-first order.
        QCOMPARE(store.usedNames(), (QStringList{"Newer", "Older"}));
    }
};

// Runs the tests without a GUI application object, since this file uses no widgets.
QTEST_GUILESS_MAIN(TestTestInfoStore)
#include "tst_testinfostore.moc"
