// Whole sequences written and read back through the gateways, on SQLite and
// (when the throwaway server is up) PostgreSQL.
#include "sequences/sequencestore.h"
#include "store/databaseconnection.h"
#include "store/storeerror.h"
#include "support/testdatabase.h"
#include <QSqlQuery>
#include <QtTest>

using namespace sequences;
using namespace store;

namespace {

// The temperature error and shear rate are fixed. The four varying texts are the ones the
// round-trip checks compare.
SequenceStep step(const QString &time, const QString &temp, const QString &ramp, const QString &record)
{
    SequenceStep s;
    s.elapseTime = time;
    s.temp = temp;
    s.tempError = QStringLiteral("5");
    s.shearRate = QStringLiteral("170");
    s.runRamp = ramp;
    s.recordRate = record;
    return s;
}

// Returns the first column of the first row. -1 means the query failed or returned no row, so a
// failure cannot pass as a count of 0.
int count(DatabaseConnection *c, const QString &sql)
{
    QSqlQuery q(c->database());
    if (!q.exec(sql) || !q.next())
        return -1;
    return q.value(0).toInt();
}

} // namespace

class TestSequenceStore : public QObject
{
    Q_OBJECT

private slots:
    void saveAndReload_data() { addBackendRows(); }
    void saveAndReload()
    {
        OPEN_BACKEND_DATABASE(db);
        SequenceStore store(db.connection());
        // create returns the new id as a double; a positive value means it was stored.
        const double id = store.create(QStringLiteral("Borate gel"));
        QVERIFY(id > 0);

        std::optional<SequenceData> fresh = store.load(QStringLiteral("Borate gel"));
        QVERIFY(fresh);
        QCOMPARE(fresh->id, id);
        // A freshly created sequence loads with a default header, no steps and no ramp cells.
        QCOMPARE(fresh->header, SequenceHeader());
        QVERIFY(fresh->steps.isEmpty());
        QVERIFY(fresh->rampCells.isEmpty());

        SequenceData d = *fresh;
        d.header.timeBeforeRead = QStringLiteral("30");
        d.header.sampleRate = QStringLiteral("5");
        d.header.sampleInterval = QStringLiteral("60.5"); // stored rounded half to even
        d.header.shutDownVisc = QStringLiteral("12.5 cP");
        // The step texts round-trip through numbers: "abc" time and the empty record rate come
        // back as "0", while "150.25" is kept.
        d.steps = {step("10", "150.25", "1", "20"), step("abc", "200", "0", "")};
        // The blank third cell ends the ramp, so "400" is never stored and only two cells come
        // back.
        d.rampCells = {"100", "200", "", "400"};
        store.save(d);

        const std::optional<SequenceData> back = store.load(QStringLiteral("Borate gel"));
        QVERIFY(back);
        QCOMPARE(back->header.timeBeforeRead, QStringLiteral("30"));
        QCOMPARE(back->header.sampleRate, QStringLiteral("5"));
        QCOMPARE(back->header.sampleInterval, QStringLiteral("60"));
        // "12.5 cP" is stored through its leading number, so the unit is gone on reload.
        QCOMPARE(back->header.shutDownVisc, QStringLiteral("12.5"));
        QCOMPARE(back->steps, (QVector<SequenceStep>{step("10", "150.25", "1", "20"), step("0", "200", "0", "0")}));
        QCOMPARE(back->rampCells, (QStringList{"100", "200"}));
        // SEQUENCE_RAMP holds the step rows, numbered from 1, so two steps give a maximum of 2.
        QCOMPARE(count(db.connection(), "SELECT MAX(RAMP_NO) FROM SEQUENCE_RAMP"), 2);

        // Saving again replaces the rows instead of adding to them.
        d.steps.removeLast();
        store.save(d);
        // With one step left, there is one step row and still two ramp rows, and the name appears
        // once.
        QCOMPARE(count(db.connection(), "SELECT COUNT(*) FROM SEQUENCE_RAMP"), 1);
        QCOMPARE(count(db.connection(), "SELECT COUNT(*) FROM SEQUENCE_RAMP_DEFINE"), 2);
        QCOMPARE(store.names(), QStringList{QStringLiteral("Borate gel")});
    }

    // Each of the six header fields comes back from its own column: distinct
    // values, so a field saved from another one shows.
    void headerFieldsKeepTheirOwnValues_data() { addBackendRows(); }
    void headerFieldsKeepTheirOwnValues()
    {
        OPEN_BACKEND_DATABASE(db);
        SequenceStore store(db.connection());
        QVERIFY(store.create(QStringLiteral("Six fields")) > 0);
        std::optional<SequenceData> d = store.load(QStringLiteral("Six fields"));
        QVERIFY(d);
        d->header.timeBeforeRead = QStringLiteral("11");
        d->header.sampleInterval = QStringLiteral("22");
        d->header.sampleRate = QStringLiteral("3");
        d->header.samplePointsAverage = QStringLiteral("4");
        d->header.shutDownATime = QStringLiteral("55");
        // A value with a fraction checks that decimals survive in this column.
        d->header.shutDownVisc = QStringLiteral("66.5");
        store.save(*d);
        const std::optional<SequenceData> back = store.load(QStringLiteral("Six fields"));
        QVERIFY(back);
        QCOMPARE(back->header.timeBeforeRead, QStringLiteral("11"));
        QCOMPARE(back->header.sampleInterval, QStringLiteral("22"));
        QCOMPARE(back->header.sampleRate, QStringLiteral("3"));
        QCOMPARE(back->header.samplePointsAverage, QStringLiteral("4"));
        QCOMPARE(back->header.shutDownATime, QStringLiteral("55"));
        QCOMPARE(back->header.shutDownVisc, QStringLiteral("66.5"));
    }

    void rampRowsStored_data() { addBackendRows(); }
    void rampRowsStored()
    {
        OPEN_BACKEND_DATABASE(db);
        SequenceStore store(db.connection());
        store.create(QStringLiteral("Source"));
        SequenceData d = *store.load(QStringLiteral("Source"));
        d.steps = {step("10", "150", "1", "20")};
        // 45 cells are saved, but only the first 40 are stored, ending at "400" = 40*10.
        for (int i = 1; i <= 45; ++i)
            d.rampCells << QString::number(i * 10);
        store.save(d);
        const SequenceData back = *store.load(QStringLiteral("Source"));
        QCOMPARE(back.rampCells.size(), 40);
        QCOMPARE(back.rampCells.last(), QStringLiteral("400"));

        // A copy of a sequence with no ramp steps gets one of 100 1/s.
        SequenceData bare = back;
        bare.rampCells.clear();
        // copyAs stores a new sequence under the given name and returns its id. The steps and
        // header come across unchanged.
        const double copyId = store.copyAs(bare, QStringLiteral("Copy"));
        const SequenceData copy = *store.load(QStringLiteral("Copy"));
        QCOMPARE(copy.id, copyId);
        QVERIFY(copy.id != back.id);
        QCOMPARE(copy.steps, back.steps);
        QCOMPARE(copy.header, back.header);
        QCOMPARE(copy.rampCells, QStringList{QStringLiteral("100")});
        // The source is untouched.
        QCOMPARE(store.load(QStringLiteral("Source"))->rampCells.size(), 40);
        // names lists "Copy" ahead of "Source".
        QCOMPARE(store.names(), (QStringList{"Copy", "Source"}));
    }

    void removeTakesStepsAndRamp_data() { addBackendRows(); }
    void removeTakesStepsAndRamp()
    {
        OPEN_BACKEND_DATABASE(db);
        SequenceStore store(db.connection());
        store.create(QStringLiteral("Keep"));
        store.create(QStringLiteral("Drop"));
        // Both sequences get the same rows, so the counts after removal show which rows went.
        for (const QString name : {QStringLiteral("Keep"), QStringLiteral("Drop")}) {
            SequenceData d = *store.load(name);
            d.steps = {step("1", "100", "1", "20"), step("2", "110", "0", "20")};
            d.rampCells = {"50", "100", "150"};
            store.save(d);
        }
        const double keepId = store.load(QStringLiteral("Keep"))->id;

        store.remove(QStringLiteral("Drop"));
        QVERIFY(!store.exists(QStringLiteral("Drop")));
        QVERIFY(!store.load(QStringLiteral("Drop")));
        QCOMPARE(store.names(), QStringList{QStringLiteral("Keep")});
        // The two step rows and three ramp rows left belong to Keep, which the SEQUENCE_ID filter
        // below confirms.
        QCOMPARE(count(db.connection(), "SELECT COUNT(*) FROM SEQUENCE_RAMP"), 2);
        QCOMPARE(count(db.connection(), "SELECT COUNT(*) FROM SEQUENCE_RAMP_DEFINE"), 3);
        QCOMPARE(count(db.connection(),
                       QStringLiteral("SELECT COUNT(*) FROM SEQUENCE_RAMP WHERE SEQUENCE_ID = %1").arg(qint64(keepId))),
                 2);
    }

    void duplicateNameIsRefusedByTheStore_data() { addBackendRows(); }
    void duplicateNameIsRefusedByTheStore()
    {
        OPEN_BACKEND_DATABASE(db);
        SequenceStore store(db.connection());
        store.create(QStringLiteral("Gel"));
        QVERIFY(store.exists(QStringLiteral("Gel")));
        // A different name is not found, so exists does not match every name.
        QVERIFY(!store.exists(QStringLiteral("gel 2")));
        SequenceData d = *store.load(QStringLiteral("Gel"));
        // Both calls throw StoreError for a taken name. Afterwards the table still has one row and
        // no transaction is left open.
        QVERIFY_THROWS_EXCEPTION(StoreError, store.copyAs(d, QStringLiteral("Gel")));
        QVERIFY_THROWS_EXCEPTION(StoreError, store.create(QStringLiteral("Gel")));
        QCOMPARE(count(db.connection(), "SELECT COUNT(*) FROM SEQUENCE_INFO"), 1);
        QVERIFY(!db.connection()->isInTransaction());
    }

    // A failure half way through a save leaves the stored sequence as it was.
    void failedSaveChangesNothing()
    {
        // Runs only on the default TestDatabase, because the trigger below uses SQLite syntax.
        TestDatabase db;
        QVERIFY(db.connection()->isOpen());
        SequenceStore store(db.connection());
        store.create(QStringLiteral("Gel"));
        SequenceData d = *store.load(QStringLiteral("Gel"));
        d.steps = {step("10", "150", "1", "20"), step("20", "160", "1", "20")};
        d.rampCells = {"100", "200"};
        store.save(d);

        QSqlQuery q(db.connection()->database());
        // The trigger aborts every insert into SEQUENCE_RAMP_DEFINE, so any save that writes ramp
        // cells fails after its earlier writes.
        QVERIFY(q.exec("CREATE TRIGGER refuse_ramp BEFORE INSERT ON SEQUENCE_RAMP_DEFINE "
                       "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));

        SequenceData edited = d;
        edited.header.timeBeforeRead = QStringLiteral("99");
        edited.steps = {step("1", "100", "0", "5")};
        edited.rampCells = {"300"};
        // The failed save must undo its writes and end its transaction.
        QVERIFY_THROWS_EXCEPTION(StoreError, store.save(edited));
        QVERIFY(!db.connection()->isInTransaction());
        // copyAs also writes ramp cells, so it fails too and leaves no sequence named "Copy".
        QVERIFY_THROWS_EXCEPTION(StoreError, store.copyAs(edited, QStringLiteral("Copy")));
        QVERIFY(!store.exists(QStringLiteral("Copy")));

        const SequenceData back = *store.load(QStringLiteral("Gel"));
        // "20" is what the first save stored from the created header, not the "99" of the failed
        // edit.
        QCOMPARE(back.header.timeBeforeRead, QStringLiteral("20"));
        QCOMPARE(back.steps, d.steps);
        QCOMPARE(back.rampCells, d.rampCells);
    }
};

QTEST_GUILESS_MAIN(TestSequenceStore)
#include "tst_sequencestore.moc"
