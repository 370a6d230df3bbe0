// Store tests, run on SQLite and (when the throwaway server is up) PostgreSQL.
#include "store/databaseconnection.h"
#include "store/sequenceinfotable.h"
#include "store/sequenceramptable.h"
#include "store/sequencerampdefinetable.h"
#include "store/testadditivetable.h"
#include "store/testinfotable.h"
#include "store/testresulttable.h"
#include "store/storeerror.h"
#include "support/testdatabase.h"
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace store;

namespace {

// Inserts a SEQUENCE_INFO row, then steps SEQUENCE_RAMP rows numbered from 1 with temperature 100
// + i, then rampSteps SEQUENCE_RAMP_DEFINE rows with shear rate 100 * i. For example, ("Gel 30",
// 3, 2) stores temperatures 101, 102 and 103 and rates 100 and 200, as sequenceRows expects. A
// count of zero adds no rows of that kind. The key comes back as a double to match the double
// fields it is compared with.
double addSequence(DatabaseConnection *c, const QString &name, int steps, int rampSteps)
{
    SequenceInfoRow info;
    info.sequenceName = name;
    const qint64 id = SequenceInfoTable(c).insert(info);
    SequenceRampTable ramp(c);
    for (int i = 1; i <= steps; ++i) {
        SequenceStepRow step;
        step.sequenceId = id;
        step.rampNo = i;
        step.rampTemp = 100 + i;
        ramp.insert(step);
    }
    SequenceRampDefineTable def(c);
    for (int i = 1; i <= rampSteps; ++i) {
        SequenceRampRateRow rate;
        rate.sequenceId = id;
        rate.rampStepNo = i;
        rate.rampShearRate = 100 * i;
        def.insert(rate);
    }
    return double(id);
}

// A TEST_INFO row with only the name and the current time set. Every other field keeps the row
// type's default.
TestInfoRow testNamed(const QString &name)
{
    TestInfoRow info;
    info.testName = name;
    info.testTime = QDateTime::currentDateTime();
    return info;
}

double addTest(DatabaseConnection *c, const QString &name)
{
    return double(TestInfoTable(c).insert(testNamed(name)));
}

// One TEST_RESULT row for a test at the given time. Shear stress defaults to 0.
TestResultRow sampleAt(double testId, double seconds, double stress = 0)
{
    TestResultRow row;
    row.testId = testId;
    row.resultTime = seconds;
    row.shearStress = stress;
    return row;
}

// Returns -1 when the query fails or yields no row, so a missing table cannot pass for an empty
// one. The table name is pasted into the SQL, so callers pass fixed names.
int countRows(DatabaseConnection *c, const QString &table)
{
    QSqlQuery q(c->database());
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) || !q.next())
        return -1;
    return q.value(0).toInt();
}

} // namespace

// Most tests run once per backend through addBackendRows and open their database with
// OPEN_BACKEND_DATABASE. Their row counts assume the database starts empty.
class TestStore : public QObject
{
    Q_OBJECT

private slots:
    void schemaColumns_data() { addBackendRows(); }
    // "WHERE 1 = 0" returns no rows but still gives the column record. Names are upper-cased
    // because a backend may report them in another case. The lists are compared in order, so
    // column order is checked too.
    void schemaColumns()
    {
        OPEN_BACKEND_DATABASE(db);
        const QList<QPair<QString, QStringList>> tables = {
            {"SEQUENCE_INFO",
             {"SEQUENCE_ID", "SEQUENCE_NAME", "TIME_BEFORE_READ", "RAMP_SAMPLE_RATE", "SAMPLE_POINTS_AVERAGE",
              "SHUT_DOWN_ATIME", "SHUT_DOWN_VISC", "SAMPLE_INTERVAL"}},
            {"SEQUENCE_RAMP",
             {"SEQUENCE_RAMP_ID", "SEQUENCE_ID", "RAMP_NO", "RAMP_ELAPSE_TIME", "RAMP_TEMP", "RAMP_START_ERROR",
              "SHEAR_RATE", "RUN_RAMP", "RECORD_RATE"}},
            {"SEQUENCE_RAMP_DEFINE", {"SEQUENCE_DEF_ID", "SEQUENCE_ID", "RAMP_STEP_NO", "RAMP_SHEAR_RATE"}},
            {"TEST_INFO",
             {"TEST_ID", "TEST_NAME", "FLUID_ID", "TEST_TIME", "RESEARCHER_NAME", "ROTOR_NO", "BOB_NO", "BOB_RADIUS",
              "BOB_EFF_LENGTH", "PRETEST_PH", "POSTTEST_PH", "SAFETY"}},
            {"TEST_RESULT",
             {"TEST_RESULT_ID", "TEST_ID", "RAMP_NO", "RAMP_STEP_NO", "RESULT_TIME", "RESULT_SAMPLE_TEMP",
              "RESULT_PRESS", "RESULT_SHEAR_RATE", "RESULT_SHEAR_STRESS", "RESULT_TYPE_ID", "RESULT_BATH_TEMP"}},
            {"TEST_ADDITIVE", {"TESTADD_ID", "TEST_ID", "ADDITIVE_NM", "ADD_CONCEN", "ADD_UNIT", "ADD_LOTNO"}},
        };
        for (const auto &[table, columns] : tables) {
            QSqlQuery q(db.connection()->database());
            QVERIFY2(q.exec(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table)), qPrintable(table));
            const QSqlRecord rec = q.record();
            QStringList got;
            for (int i = 0; i < rec.count(); ++i)
                got << rec.fieldName(i).toUpper();
            QCOMPARE(got, columns);
        }
        // Opening again keeps what is there.
        addSequence(db.connection(), "Kept", 1, 1);
        // A second connection to the same database must find the row already stored.
        auto again = db.openAnother();
        QVERIFY(again->isOpen());
        QCOMPARE(countRows(again.get(), "SEQUENCE_INFO"), 1);
    }

    void transactionKeys_data() { addBackendRows(); }
    // Keys guard transactions. Rollback with no transaction open fails. A second begin while one
    // is open returns 0, so there is no nesting. Committing with 0 or any other key fails and
    // leaves the transaction open. key == 1 ? 2 : key - 1 always picks a different key in range:
    // key 1 gives 2, and key 57 gives 56.
    void transactionKeys()
    {
        OPEN_BACKEND_DATABASE(db);
        DatabaseConnection *c = db.connection();
        QVERIFY(!c->rollbackTransaction(1));
        const int key = c->beginTransaction();
        QVERIFY(key >= 1 && key <= 1000000);
        QCOMPARE(c->beginTransaction(), 0);
        addTest(c, "InTransaction");
        QVERIFY(!c->commitTransaction(0));
        QVERIFY(c->isInTransaction());
        QVERIFY(!c->commitTransaction(key == 1 ? 2 : key - 1));
        QVERIFY(c->commitTransaction(key));
        QVERIFY(!c->isInTransaction());
        QCOMPARE(countRows(c, "TEST_INFO"), 1);

        // A rollback with the right key discards the row, leaving the count at 1.
        const int key2 = c->beginTransaction();
        addTest(c, "RolledBack");
        QVERIFY(c->rollbackTransaction(key2));
        QCOMPARE(countRows(c, "TEST_INFO"), 1);
    }

    // Kind 0 is a file of 4096 'x' bytes that is not a database. Kind 1 is a file in a folder that
    // does not exist. Kind 2, a PostgreSQL server that cannot be reached, is added only when
    // PostgreSQL tests can run.
    void openFailures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("not a database") << 0;
        QTest::newRow("missing directory") << 1;
        if (TestDatabase::postgresAvailable())
            QTest::newRow("no server") << 2;
    }
    void openFailures()
    {
        QFETCH(int, kind);
        QTemporaryDir dir;
        DatabaseConfig config;
        if (kind == 0) {
            config = DatabaseConfig::sqlite(dir.filePath("KX720pH.db"));
            QFile f(config.file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x'));
        } else if (kind == 1) {
            config = DatabaseConfig::sqlite(dir.filePath("no/such/dir/KX720pH.db"));
        } else {
            config.backend = DatabaseConfig::Backend::PostgreSQL;
            config.host = dir.path(); // no server listens there
            config.port = 1;
            config.name = "nothing";
        }
        DatabaseConnection c(config);
        // Each kind must fail to open with an error meant for the user. The error starts with the
        // fixed prefix and contains a CRLF line break.
        QVERIFY(!c.open());
        QVERIFY(c.errorNeedsMessage());
        QVERIFY2(c.lastError().startsWith("DatabaseConnection.OpenConnection: Error #: "), qPrintable(c.lastError()));
        QVERIFY(c.lastError().contains("\r\n"));
        QVERIFY(!c.isOpen());
        // A table gateway with no connection, attached to an unopened one, must throw NotOpen
        // rather than wait for its first query.
        TestInfoTable info;
        try {
            info.connectTo(&c);
            QFAIL("a gateway on an unopened connection must fail");
        } catch (const StoreError &e) {
            QCOMPARE(e.code(), StoreError::Code::NotOpen);
        }
        // A transaction cannot begin on an unopened connection. The failed begin must leave no
        // transaction behind.
        QVERIFY_THROWS_EXCEPTION(StoreError, c.beginTransaction());
        QVERIFY(!c.isInTransaction());
    }

    void sequenceCursor_data() { addBackendRows(); }
    void sequenceRows_data() { addBackendRows(); }
    // sequenceNames comes back sorted: "Alpha" is added after "Gel 30" yet listed first.
    void sequenceRows()
    {
        OPEN_BACKEND_DATABASE(db);
        DatabaseConnection *c = db.connection();
        SequenceInfoTable info(c);
        QVERIFY(info.sequenceNames().isEmpty());

        const double id = addSequence(c, "Gel 30", 3, 2);
        addSequence(c, "Alpha", 0, 0);
        QVERIFY(id > 0);
        QCOMPARE(info.sequenceNames(), (QStringList{"Alpha", "Gel 30"}));

        const std::optional<SequenceInfoRow> gel = info.find("Gel 30");
        QVERIFY(gel);
        QCOMPARE(double(gel->sequenceId), id);
        QCOMPARE(info.findById(gel->sequenceId)->sequenceName, QString("Gel 30"));

        // Steps in RAMP_NO order, each with its own key and its sequence's.
        const QVector<SequenceStepRow> steps = SequenceRampTable(c).stepsOf(gel->sequenceId);
        QCOMPARE(steps.size(), 3);
        for (int i = 0; i < steps.size(); ++i) {
            QCOMPARE(steps[i].rampNo, double(i + 1));
            QCOMPARE(steps[i].rampTemp, 101.0 + i);
            QCOMPARE(steps[i].sequenceId, gel->sequenceId);
            QVERIFY(steps[i].sequenceRampId > 0);
        }
        // A sequence key with no steps gives an empty list, not an error.
        QVERIFY(SequenceRampTable(c).stepsOf(gel->sequenceId + 1000).isEmpty());

        const QVector<SequenceRampRateRow> ramp = SequenceRampDefineTable(c).rampRatesOf(gel->sequenceId);
        QCOMPARE(ramp.size(), 2);
        QCOMPARE(ramp[0].rampShearRate, 100.0);
        QCOMPARE(ramp[1].rampShearRate, 200.0);

        // Rewritten whole: the old rows go, the new ones come back in order.
        SequenceRampDefineTable def(c);
        // Step 2 with rate 511 is inserted before step 1 with rate 170. Reading back gives 170
        // then 511, so the order follows the step number, not the insert order.
        def.removeOfSequence(gel->sequenceId);
        def.insert({0, gel->sequenceId, 2, 511});
        def.insert({0, gel->sequenceId, 1, 170});
        const QVector<SequenceRampRateRow> rewritten = def.rampRatesOf(gel->sequenceId);
        QCOMPARE(rewritten.size(), 2);
        QCOMPARE(rewritten[0].rampShearRate, 170.0);
        QCOMPARE(rewritten[1].rampShearRate, 511.0);

        // The update changes only Gel 30. Alpha still reads the default 20 for timeBeforeRead.
        SequenceInfoRow changed = *gel;
        changed.timeBeforeRead = 45;
        changed.shutDownViscosity = 12.5;
        info.update(changed);
        QCOMPARE(info.find("Gel 30")->timeBeforeRead, 45.0);
        QCOMPARE(info.find("Gel 30")->shutDownViscosity, 12.5);
        QCOMPARE(info.find("Alpha")->timeBeforeRead, 20.0);
    }
    void missingRowsGiveNothing_data() { addBackendRows(); }
    // Lookups of absent names or keys give empty optionals or empty lists. They must not throw.
    void missingRowsGiveNothing()
    {
        OPEN_BACKEND_DATABASE(db);
        DatabaseConnection *c = db.connection();
        QVERIFY(!SequenceInfoTable(c).find("nothing"));
        QVERIFY(!SequenceInfoTable(c).findById(12345));
        TestInfoTable info(c);
        QVERIFY(info.list().isEmpty());
        QVERIFY(!info.find("nothing"));
        QVERIFY(!info.findById(12345));
        QVERIFY(!info.storedWithoutTime(12345));
        const double empty = addTest(c, "Empty");
        QVERIFY(TestAdditiveTable(c).additivesOf(qint64(empty)).isEmpty());
        QVERIFY(TestResultTable::readSamples(c, qint64(empty)).empty());
    }
    void nullColumnsLoadDefaults_data() { addBackendRows(); }
    // The raw INSERTs set only the names, so every other column is left to the database. The
    // readers must fill the values checked below.
    void nullColumnsLoadDefaults()
    {
        OPEN_BACKEND_DATABASE(db);
        DatabaseConnection *c = db.connection();
        QSqlQuery q(c->database());
        QVERIFY(q.exec("INSERT INTO SEQUENCE_INFO (SEQUENCE_NAME) VALUES ('Bare')"));
        QVERIFY(q.exec("INSERT INTO TEST_INFO (TEST_NAME) VALUES ('Bare test')"));
        const std::optional<SequenceInfoRow> seq = SequenceInfoTable(c).find("Bare");
        QVERIFY(seq);
        QVERIFY(seq->sequenceId > 0);
        QCOMPARE(seq->timeBeforeRead, 20.0);
        QCOMPARE(seq->rampSampleRate, 2.0);
        QCOMPARE(seq->samplePointsAverage, 5.0);
        QCOMPARE(seq->shutDownTime, 20.0);
        QCOMPARE(seq->sampleInterval, 60);

        TestInfoTable info(c);
        const QVector<TestListEntry> list = info.list();
        QCOMPARE(list.size(), 1); // listed although TEST_TIME is NULL
        QVERIFY(!list[0].time.isValid());
        // Taken one second early, so a NULL TEST_TIME read back as the current time passes even
        // across a second boundary. storedWithoutTime still tells that the stored value was NULL.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const std::optional<TestInfoRow> bare = info.find("Bare test");
        QVERIFY(bare);
        QCOMPARE(bare->bobRadius, 1.5987);
        QCOMPARE(bare->bobEffLength, 7.62);
        QCOMPARE(bare->researcherName, QString("UNKOWN"));
        QCOMPARE(bare->rotorNo, QString("R1"));
        QCOMPARE(bare->bobNo, QString("B5"));
        QCOMPARE(bare->pretestPH, 7.0);
        QCOMPARE(bare->posttestPH, 7.0);
        QVERIFY(bare->testTime >= before);
        QVERIFY(info.storedWithoutTime(bare->testId));
    }
    // Rounding to whole seconds sends halves to the even neighbour and other fractions to the
    // nearest: 60.5 gives 60, 61.5 gives 62, 59.4 gives 59.
    void sampleIntervalRounding_data()
    {
        QTest::addColumn<TestDatabase::Backend>("backend");
        QTest::addColumn<double>("written");
        QTest::addColumn<double>("read");
        for (TestDatabase::Backend b : TestDatabase::backends()) {
            const QByteArray n = TestDatabase::name(b).toLatin1();
            QTest::newRow(n + " 60.5") << b << 60.5 << 60.0;
            QTest::newRow(n + " 61.5") << b << 61.5 << 62.0;
            QTest::newRow(n + " 59.4") << b << 59.4 << 59.0;
        }
    }
    void sampleIntervalRounding()
    {
        QFETCH(double, written);
        QFETCH(double, read);
        OPEN_BACKEND_DATABASE(db);
        SequenceInfoTable seq(db.connection());
        SequenceInfoRow row;
        row.sequenceName = "Round";
        // wholeSeconds rounds before the value is stored.
        row.sampleInterval = SequenceInfoTable::wholeSeconds(written);
        QCOMPARE(row.sampleInterval, int(read));
        seq.insert(row);
        QCOMPARE(seq.find("Round")->sampleInterval, int(read));
        // A value stored unrounded by another program reads rounded the same way.
        QSqlQuery q(db.connection()->database());
        // The SQL writes the unrounded double straight into the column, skipping wholeSeconds.
        q.prepare("UPDATE SEQUENCE_INFO SET SAMPLE_INTERVAL = ? WHERE SEQUENCE_NAME = 'Round'");
        q.addBindValue(written);
        QVERIFY(q.exec());
        QCOMPARE(seq.find("Round")->sampleInterval, int(read));
    }
    void insertReturnsItsOwnKey_data() { addBackendRows(); }
    void insertReturnsItsOwnKey()
    {
        // Two stations adding tests at once each learn their own key from the insert.
        OPEN_BACKEND_DATABASE(db);
        // A second connection stands for a second station sharing the database.
        auto other = db.openAnother();
        TestInfoTable a(db.connection()), b(other.get());
        // A's insert runs inside a committed transaction and B's outside one. Each returned key
        // must match what a later lookup by name finds.
        const int key = db.connection()->beginTransaction();
        const qint64 idA = a.insert(testNamed("Station A"));
        QVERIFY(db.connection()->commitTransaction(key));
        const qint64 idB = b.insert(testNamed("Station B"));
        QVERIFY(idA > 0 && idB > 0 && idA != idB);
        TestInfoTable check(db.connection());
        QCOMPARE(check.find("Station B")->testId, idB);
        QCOMPARE(check.find("Station A")->testId, idA);
    }
    void duplicateNamesRefused_data() { addBackendRows(); }
    // One name used for both a sequence and a test is allowed. Names must be unique only within
    // each table, and exists compares case-sensitively.
    void duplicateNamesRefused()
    {
        OPEN_BACKEND_DATABASE(db);
        DatabaseConnection *c = db.connection();
        addSequence(c, "Twice", 1, 1);
        addTest(c, "Twice");
        SequenceInfoTable seq(c);
        QVERIFY(seq.exists("Twice"));
        QVERIFY(!seq.exists("twice"));
        SequenceInfoRow twice;
        twice.sequenceName = "Twice";
        try {
            seq.insert(twice);
            QFAIL("duplicate sequence name accepted");
        } catch (const StoreError &e) {
            QCOMPARE(e.code(), StoreError::Code::Duplicate);
        }
        TestInfoTable info(c);
        QVERIFY_THROWS_EXCEPTION(StoreError, info.insert(testNamed("Twice")));
        info.insert(testNamed("TWICE")); // differs in case: a different name
        QCOMPARE(countRows(c, "TEST_INFO"), 2);
        // The refused sequence insert left nothing behind.
        QCOMPARE(countRows(c, "SEQUENCE_INFO"), 1);
        // The connection is still usable after the failed statements.
        addTest(c, "After");
        QCOMPARE(countRows(c, "TEST_INFO"), 3);
    }

    void failedStatementLeavesDatabaseConsistent_data() { addBackendRows(); }
    // The duplicate insert throws inside a transaction. Rolling back in the handler undoes the new
    // test and its additive as well, leaving only Existing.
    void failedStatementLeavesDatabaseConsistent()
    {
        OPEN_BACKEND_DATABASE(db);
        DatabaseConnection *c = db.connection();
        addTest(c, "Existing");
        const int key = c->beginTransaction();
        TestInfoTable info(c);
        TestAdditiveRow guar;
        guar.testId = info.insert(testNamed("New test"));
        guar.additiveName = "Guar";
        TestAdditiveTable(c).insert(guar);
        bool threw = false;
        try {
            info.insert(testNamed("Existing"));
        } catch (const StoreError &) {
            threw = true;
            QVERIFY(c->rollbackTransaction(key));
        }
        QVERIFY(threw);
        QVERIFY(!c->isInTransaction());
        QCOMPARE(countRows(c, "TEST_INFO"), 1);
        QCOMPARE(countRows(c, "TEST_ADDITIVE"), 0);
        // Too long a text is refused before it reaches the database.
        QVERIFY_THROWS_EXCEPTION(StoreError, info.insert(testNamed(QString(41, 'n'))));
        QCOMPARE(countRows(c, "TEST_INFO"), 1);
    }

    void deleteRemovesChildren_data() { addBackendRows(); }
    // Removing "Drop" must also remove its 4 ramp and 5 define rows, leaving Keep's 2 and 3.
    // Removing T1 leaves T2's 3 samples and 1 additive.
    void deleteRemovesChildren()
    {
        OPEN_BACKEND_DATABASE(db);
        DatabaseConnection *c = db.connection();
        const double keep = addSequence(c, "Keep", 2, 3);
        addSequence(c, "Drop", 4, 5);
        SequenceInfoTable seq(c);
        seq.removeNamed("Drop");
        QCOMPARE(countRows(c, "SEQUENCE_INFO"), 1);
        QCOMPARE(countRows(c, "SEQUENCE_RAMP"), 2);
        QCOMPARE(countRows(c, "SEQUENCE_RAMP_DEFINE"), 3);
        QCOMPARE(seq.sequenceNames(), QStringList{"Keep"});
        QCOMPARE(SequenceRampTable(c).stepsOf(qint64(keep)).size(), 2);

        const double t1 = addTest(c, "T1");
        const double t2 = addTest(c, "T2");
        for (double t : {t1, t2}) {
            TestResultTable r(c);
            for (int i = 0; i < 3; ++i)
                r.insert(sampleAt(t, i));
            TestAdditiveRow kcl;
            kcl.testId = qint64(t);
            kcl.additiveName = "KCl";
            TestAdditiveTable(c).insert(kcl);
        }
        TestInfoTable(c).removeNamed("T1");
        QCOMPARE(countRows(c, "TEST_INFO"), 1);
        QCOMPARE(countRows(c, "TEST_RESULT"), 3);
        QCOMPARE(countRows(c, "TEST_ADDITIVE"), 1);
    }

    void testRecords_data() { addBackendRows(); }
    // Checks a full TEST_INFO round trip, sample order, the null date and whole rewrites of
    // additives.
    void testRecords()
    {
        OPEN_BACKEND_DATABASE(db);
        DatabaseConnection *c = db.connection();
        TestInfoTable info(c);
        TestInfoRow borate = testNamed("Borate 200F");
        borate.fluidId = "XL-30";
        borate.testTime = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
        // 999 characters and a final '!': the text must come back whole at 1000 characters, not be
        // cut short.
        borate.safety = QString(999, QLatin1Char('s')) + QLatin1Char('!');
        borate.bobRadius = 1.7245;
        const qint64 id = info.insert(borate);

        // Samples come back in RESULT_TIME order whatever the insert order.
        TestResultTable r(c);
        QList<qint64> keys;
        for (double t : {30.0, 10.0, 20.0})
            keys << r.insert(sampleAt(double(id), t, t * 2));
        // Keys rise in insert order. So samples[1], at time 20, carries keys[2] from the third
        // insert, and its stress is 20 * 2 = 40.
        QVERIFY(keys[0] > 0 && keys[0] < keys[1] && keys[1] < keys[2]);
        const std::vector<TestResultRow> samples = TestResultTable::readSamples(c, id);
        QCOMPARE(samples.size(), std::size_t(3));
        QList<double> times;
        for (const TestResultRow &row : samples)
            times << row.resultTime;
        QCOMPARE(times, (QList<double>{10, 20, 30}));
        QCOMPARE(samples[1].shearStress, 40.0);
        QCOMPARE(samples[1].testResultId, double(keys[2]));

        std::optional<TestInfoRow> read = info.find("Borate 200F");
        QVERIFY(read);
        QCOMPARE(read->testId, id);
        QCOMPARE(read->safety.size(), 1000);
        QCOMPARE(read->safety.at(999), QLatin1Char('!'));
        QCOMPARE(read->testTime, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
        QCOMPARE(read->fluidId, QString("XL-30"));
        QCOMPARE(read->bobRadius, 1.7245);
        QVERIFY(!info.storedWithoutTime(id));

        // Update with the null date stores NULL, read back as "now".
        read->testTime = TestInfoTable::nullDate();
        read->fluidId = "XL-40";
        info.update(*read);
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        read = info.findById(id);
        QCOMPARE(read->fluidId, QString("XL-40"));
        QVERIFY(read->testTime >= before);
        QVERIFY(info.storedWithoutTime(id));
        QSqlQuery q(c->database());
        QVERIFY(q.exec("SELECT COUNT(*) FROM TEST_INFO WHERE TEST_TIME IS NULL") && q.next());
        QCOMPARE(q.value(0).toInt(), 1);

        // Additives are rewritten whole.
        TestAdditiveTable add(c);
        QVERIFY(add.additivesOf(id).isEmpty());
        for (int i = 0; i < 2; ++i)
            add.insert({0, id, QStringLiteral("A%1").arg(i), 2.5, QStringLiteral("gpt"), QStringLiteral("L%1").arg(i)});
        const QVector<TestAdditiveRow> additives = add.additivesOf(id);
        QCOMPARE(additives.size(), 2);
        QCOMPARE(additives[1].additiveName, QString("A1"));
        QCOMPARE(additives[1].concentration, 2.5);
        QCOMPARE(additives[1].unit, QString("gpt"));
        QCOMPARE(additives[1].lotNo, QString("L1"));
        QCOMPARE(additives[1].testId, id);
        add.removeOfTest(id);
        QVERIFY(add.additivesOf(id).isEmpty());

        r.removeOfTest(id);
        QVERIFY(TestResultTable::readSamples(c, id).empty());
    }
    void testListNewestFirst_data() { addBackendRows(); }
    // Inserted Old, New, Mid. The list must come back ordered by TEST_TIME, newest first.
    void testListNewestFirst()
    {
        OPEN_BACKEND_DATABASE(db);
        TestInfoTable info(db.connection());
        const QList<QPair<QString, QDateTime>> tests = {
            {"Old", QDateTime(QDate(2025, 12, 31), QTime(23, 0))},
            {"New", QDateTime(QDate(2026, 2, 1), QTime(8, 0))},
            {"Mid", QDateTime(QDate(2026, 1, 10), QTime(9, 30))},
        };
        for (const auto &[name, when] : tests) {
            TestInfoRow row = testNamed(name);
            row.testTime = when;
            row.researcherName = name + " researcher";
            info.insert(row);
        }
        const QVector<TestListEntry> list = info.list();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[0].name, QString("New"));
        QCOMPARE(list[1].name, QString("Mid"));
        QCOMPARE(list[2].name, QString("Old"));
        QCOMPARE(list[0].time, tests[1].second);
        QCOMPARE(list[2].researcher, QString("Old researcher"));
    }

    // A long read tells how far it has come and stops when told to; a read
    // stopped part-way throws, so its rows can never pass for the test.
    void readSamplesProgress_data()
    {
        QTest::addColumn<TestDatabase::Backend>("backend");
        QTest::addColumn<int>("stopAtReport"); // 1 = the report before any row; 0 = never
        QTest::addColumn<bool>("stopAtEnd");   // asked to stop once every row is in
        for (TestDatabase::Backend b : TestDatabase::backends()) {
            const QByteArray name = TestDatabase::name(b).toLatin1();
            QTest::newRow(name + ", whole read") << b << 0 << false;
            QTest::newRow(name + ", stopped before the first row") << b << 1 << false;
            QTest::newRow(name + ", stopped part-way") << b << 3 << false;
            QTest::newRow(name + ", stop after the last row") << b << 0 << true;
        }
    }
    // The progress callback returns false to stop. With stopAtReport 3, the first two reports
    // return true and the third returns false, so the read throws Cancelled after exactly 3
    // reports. With stopAtEnd, only the final report (6000, 6000) returns false. Every row is in
    // by then, so that read must still return all rows.
    void readSamplesProgress()
    {
        QFETCH(int, stopAtReport);
        QFETCH(bool, stopAtEnd);
        OPEN_BACKEND_DATABASE(db);
        DatabaseConnection *c = db.connection();
        constexpr qint64 kRows = 6000;
        const double id = addTest(c, "Long");
        const double other = addTest(c, "Other"); // its samples are not counted
        // All 6000 inserts go into one transaction and are committed together.
        const int key = c->beginTransaction();
        TestResultTable r(c);
        for (qint64 i = 0; i < kRows; ++i)
            r.insert(sampleAt(id, double(i)));
        // One sample of another test. The reported count must stay 6000, so it counts only this
        // test's rows.
        r.insert(sampleAt(other, 0));
        c->commitTransaction(key);

        QList<QPair<qint64, qint64>> reports;
        const ReadProgress progress = [&](qint64 read, qint64 count) {
            reports.append({read, count});
            if (stopAtEnd)
                return read < count;
            return stopAtReport == 0 || reports.size() < stopAtReport;
        };
        if (stopAtReport > 0) {
            try {
                TestResultTable::readSamples(c, id, progress);
                QFAIL("a stopped read handed back rows");
            } catch (const StoreError &e) {
                QCOMPARE(e.code(), StoreError::Code::Cancelled);
            }
            QCOMPARE(reports.size(), stopAtReport);
            QVERIFY(reports.last().first < kRows);
        } else {
            QCOMPARE(qint64(TestResultTable::readSamples(c, id, progress).size()), kRows);
            // The first report comes before any row, (0, 6000), and the last comes after every
            // row, (6000, 6000).
            QCOMPARE(reports.first(), (QPair<qint64, qint64>(0, kRows)));
            QCOMPARE(reports.last(), (QPair<qint64, qint64>(kRows, kRows)));
            // Several reports on the way, never going back.
            QVERIFY(reports.size() > 3);
            for (qsizetype i = 1; i < reports.size(); ++i) {
                QVERIFY(reports[i].first > reports[i - 1].first);
                QCOMPARE(reports[i].second, kRows);
            }
        }
        // The connection reads on after a stop.
        QCOMPARE(qint64(TestResultTable::readSamples(c, id).size()), kRows);
    }
};

// The durability check re-runs this program as a child that inserts samples
// one transaction each and prints every key once its insert has returned.
static int durabilityChild(const QString &file)
{
    // Inserts into test 1, which the parent created as "Durable". A key is printed and flushed
    // only after its insert has returned. The loop never ends on its own; the parent kills the
    // process. It returns 3 if the database cannot be opened.
    DatabaseConnection c(DatabaseConfig::sqlite(file));
    if (!c.open())
        return 3;
    TestResultTable r(&c);
    QTextStream out(stdout);
    for (int i = 0;; ++i) {
        const double key = double(r.insert(sampleAt(1, i, i * 0.5)));
        out << qint64(key) << '\n';
        out.flush();
    }
}

class TestDurability : public QObject
{
    Q_OBJECT
private slots:
    // A key the child printed has come back from its insert, so it must survive a SIGKILL. The
    // database must also pass SQLite's integrity check afterwards.
    void killedWriterLosesNothing()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("KX720pH.db");
        {
            // The parent's connection closes at the end of this block, before the child starts
            // writing.
            DatabaseConnection c(DatabaseConfig::sqlite(file));
            QVERIFY(c.open());
            QCOMPARE(addTest(&c, "Durable"), 1.0);
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child is this same program. main sees the variable and runs durabilityChild instead
        // of the tests.
        env.insert("ROVUDAZE_DURABILITY_CHILD", file);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QList<qint64> reported;
        QByteArray pending;
        // Stops at 400 keys or when the child exits. If the child dies early, the check below
        // fails. A half-read line stays in pending until its newline arrives.
        while (reported.size() < 400 && child.state() == QProcess::Running) {
            child.waitForReadyRead(5000);
            pending += child.readAllStandardOutput();
            int nl;
            while ((nl = pending.indexOf('\n')) >= 0) {
                reported << pending.left(nl).toLongLong();
                pending.remove(0, nl + 1);
            }
        }
        child.kill(); // SIGKILL, mid-insert
        child.waitForFinished();
        QVERIFY(reported.size() >= 400);

        DatabaseConnection c(DatabaseConfig::sqlite(file));
        QVERIFY(c.open());
        QSqlQuery q(c.database());
        QVERIFY(q.exec("PRAGMA integrity_check") && q.next());
        QCOMPARE(q.value(0).toString(), QString("ok"));
        QSet<qint64> stored;
        for (const TestResultRow &row : TestResultTable::readSamples(&c, 1))
            stored.insert(qint64(row.testResultId));
        for (qint64 key : reported)
            QVERIFY2(stored.contains(key), qPrintable(QString("sample %1 reported stored but missing").arg(key)));
    }
};

// A custom main runs two test classes in turn and also serves as the durability child. The
// statuses are OR-ed so any failure gives a non-zero exit. Each object is destroyed before the
// next class runs.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("ROVUDAZE_DURABILITY_CHILD"))
        return durabilityChild(qEnvironmentVariable("ROVUDAZE_DURABILITY_CHILD"));
    int status = 0;
    {
        TestStore t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestDurability t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}

#include "tst_store.moc"
