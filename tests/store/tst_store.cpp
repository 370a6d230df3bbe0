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

namespace {

double addSequence(DatabaseConnection *c, const QString &name, int steps, int rampSteps)
{
    SequenceInfoTable info;
    info.connectTo(c);
    info.setSequenceName(name);
    info.insert();
    SequenceRampTable ramp;
    ramp.connectTo(c);
    ramp.setSequenceId(info.sequenceId());
    for (int i = 1; i <= steps; ++i) {
        ramp.setRampNo(i);
        ramp.setRampTemp(100 + i);
        ramp.insert();
    }
    SequenceRampDefineTable def;
    def.connectTo(c);
    def.setSequenceId(info.sequenceId());
    for (int i = 1; i <= rampSteps; ++i) {
        def.setRampStepNo(i);
        def.setRampShearRate(100 * i);
        def.insert();
    }
    return info.sequenceId();
}

double addTest(DatabaseConnection *c, const QString &name)
{
    TestInfoTable info;
    info.connectTo(c);
    info.setTestName(name);
    info.insert();
    return info.testId();
}

int countRows(DatabaseConnection *c, const QString &table)
{
    QSqlQuery q(c->database());
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) || !q.next())
        return -1;
    return q.value(0).toInt();
}

} // namespace

class TestStore : public QObject
{
    Q_OBJECT

private slots:
    void schemaColumns_data() { addBackendRows(); }
    void schemaColumns()
    {
        OPEN_BACKEND_DATABASE(db);
        const QList<QPair<QString, QStringList>> tables = {
            {"SEQUENCE_INFO", {"SEQUENCE_ID", "SEQUENCE_NAME", "TIME_BEFORE_READ", "RAMP_SAMPLE_RATE",
                               "SAMPLE_POINTS_AVERAGE", "SHUT_DOWN_ATIME", "SHUT_DOWN_VISC", "SAMPLE_INTERVAL"}},
            {"SEQUENCE_RAMP", {"SEQUENCE_RAMP_ID", "SEQUENCE_ID", "RAMP_NO", "RAMP_ELAPSE_TIME", "RAMP_TEMP",
                               "RAMP_START_ERROR", "SHEAR_RATE", "RUN_RAMP", "RECORD_RATE"}},
            {"SEQUENCE_RAMP_DEFINE", {"SEQUENCE_DEF_ID", "SEQUENCE_ID", "RAMP_STEP_NO", "RAMP_SHEAR_RATE"}},
            {"TEST_INFO", {"TEST_ID", "TEST_NAME", "FLUID_ID", "TEST_TIME", "RESEARCHER_NAME", "ROTOR_NO", "BOB_NO",
                           "BOB_RADIUS", "BOB_EFF_LENGTH", "PRETEST_PH", "POSTTEST_PH", "SAFETY"}},
            {"TEST_RESULT", {"TEST_RESULT_ID", "TEST_ID", "RAMP_NO", "RAMP_STEP_NO", "RESULT_TIME",
                             "RESULT_SAMPLE_TEMP", "RESULT_PRESS", "RESULT_SHEAR_RATE", "RESULT_SHEAR_STRESS",
                             "RESULT_TYPE_ID", "RESULT_BATH_TEMP"}},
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
        auto again = db.openAnother();
        QVERIFY(again->isOpen());
        QCOMPARE(countRows(again.get(), "SEQUENCE_INFO"), 1);
    }

    void transactionKeys_data() { addBackendRows(); }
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

        const int key2 = c->beginTransaction();
        addTest(c, "RolledBack");
        QVERIFY(c->rollbackTransaction(key2));
        QCOMPARE(countRows(c, "TEST_INFO"), 1);
    }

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
            config.host = dir.path();        // no server listens there
            config.port = 1;
            config.name = "nothing";
        }
        DatabaseConnection c(config);
        QVERIFY(!c.open());
        QVERIFY(c.errorNeedsMessage());
        QVERIFY2(c.lastError().startsWith("DatabaseConnection.OpenConnection: Error #: "), qPrintable(c.lastError()));
        QVERIFY(c.lastError().contains("\r\n"));
        QVERIFY(!c.isOpen());
        TestInfoTable info;
        try {
            info.connectTo(&c);
            QFAIL("a gateway on an unopened connection must fail");
        } catch (const StoreError &e) {
            QCOMPARE(e.code(), StoreError::Code::NotOpen);
        }
        QVERIFY_THROWS_EXCEPTION(StoreError, c.beginTransaction());
        QVERIFY(!c.isInTransaction());
    }

    void sequenceCursor_data() { addBackendRows(); }
    void sequenceCursor()
    {
        OPEN_BACKEND_DATABASE(db);
        DatabaseConnection *c = db.connection();
        SequenceInfoTable info;
        info.connectTo(c);
        QCOMPARE(info.names().rowCount(), 0);
        // Nothing stored: the cursor stands at the end.
        QVERIFY(info.isEOF());

        const double id = addSequence(c, "Gel 30", 3, 2);
        addSequence(c, "Alpha", 0, 0);
        QVERIFY(id > 0);
        info.connectTo(c);
        QCOMPARE(info.names().rowCount(), 2);
        QCOMPARE(info.names().at(0, 0).toString(), QString("Alpha"));
        QCOMPARE(info.names().at(0, 1).toString(), QString("Gel 30"));

        info.setSequenceName("Gel 30");
        info.readDetail();
        QVERIFY(!info.isEOF());
        QVERIFY(!info.isEmpty());
        QCOMPARE(info.sequenceId(), id);

        SequenceRampTable steps;
        steps.setSequenceId(id);
        steps.connectTo(c);
        steps.readDetail();
        QCOMPARE(steps.rampTemp(), 101.0);
        steps.moveRelative(100);
        QCOMPARE(steps.rampTemp(), 103.0);
        steps.moveRelative(-100);
        QCOMPARE(steps.rampTemp(), 101.0);
        steps.moveRelative(0);
        QCOMPARE(steps.rampTemp(), 101.0);
        steps.moveLast();
        QVERIFY(!steps.isEOF());
        steps.moveNext();
        QVERIFY(steps.isEOF());
        QCOMPARE(steps.rampTemp(), 103.0);     // the last row stays loaded
        steps.movePrevious();
        QCOMPARE(steps.rampTemp(), 102.0);
        QVERIFY(steps.isEOF());               // MovePrevious leaves the end flag

        int seen = 0;
        for (steps.readDetail(); !steps.isEOF(); steps.moveNext())
            QCOMPARE(steps.rampNo(), double(++seen));
        QCOMPARE(seen, 3);

        SequenceRampDefineTable def;
        def.setSequenceId(id);
        def.connectTo(c);
        def.readDetail();
        QCOMPARE(def.rampStepCount(), 2);
        QCOMPARE(def.rampShearRate(), 100.0);
    }

    void missingRowsGiveDefaults_data() { addBackendRows(); }
    void missingRowsGiveDefaults()
    {
        OPEN_BACKEND_DATABASE(db);
        DatabaseConnection *c = db.connection();
        SequenceInfoTable seq;
        seq.connectTo(c);
        seq.setTimeBeforeRead(99);
        seq.setSequenceName("nothing");
        seq.readDetail();
        QVERIFY(seq.isEOF());
        QVERIFY(seq.isEmpty());
        QCOMPARE(seq.timeBeforeRead(), 20.0);
        QCOMPARE(seq.rampSampleRate(), 2.0);
        QCOMPARE(seq.samplePointsAverage(), 5.0);
        QCOMPARE(seq.shutDownTime(), 20.0);
        QCOMPARE(seq.sampleInterval(), 60.0);

        TestInfoTable info;
        info.connectTo(c);
        QVERIFY(info.isEOF());
        info.setTestName("nothing");
        info.setBobRadius(3);
        info.readDetail();
        QVERIFY(info.isEOF());
        QVERIFY(info.isEmpty());
        QCOMPARE(info.rowCount(), 0);
        QCOMPARE(info.researcherName(), QString("UNKOWN"));
        QCOMPARE(info.rotorNo(), QString("R1"));
        QCOMPARE(info.bobNo(), QString("B5"));
        QCOMPARE(info.bobRadius(), 1.5987);
        QCOMPARE(info.bobEffLength(), 7.62);
        QCOMPARE(info.pretestPH(), 7.0);
        QCOMPARE(info.posttestPH(), 7.0);

        TestResultTable results;
        results.setTestId(addTest(c, "Empty"));
        results.connectTo(c);
        results.readDetail();
        QCOMPARE(results.sampleCount(), 0);
        QVERIFY(results.isEOF());
    }

    void nullColumnsLoadDefaults_data() { addBackendRows(); }
    void nullColumnsLoadDefaults()
    {
        OPEN_BACKEND_DATABASE(db);
        DatabaseConnection *c = db.connection();
        QSqlQuery q(c->database());
        QVERIFY(q.exec("INSERT INTO SEQUENCE_INFO (SEQUENCE_NAME) VALUES ('Bare')"));
        QVERIFY(q.exec("INSERT INTO TEST_INFO (TEST_NAME) VALUES ('Bare test')"));
        SequenceInfoTable seq;
        seq.connectTo(c);
        seq.setSequenceName("Bare");
        seq.readDetail();
        QVERIFY(!seq.isEOF());
        QVERIFY(seq.sequenceId() > 0);
        QCOMPARE(seq.timeBeforeRead(), 20.0);
        QCOMPARE(seq.sampleInterval(), 60.0);

        TestInfoTable info;
        info.connectTo(c);
        QCOMPARE(info.testList().rowCount(), 1);     // listed although TEST_TIME is NULL
        info.setTestName("Bare test");
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        info.readDetail();
        QVERIFY(!info.isEOF());
        QCOMPARE(info.bobRadius(), 1.5987);
        QCOMPARE(info.researcherName(), QString("UNKOWN"));
        QVERIFY(info.testTime() >= before);
    }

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
        SequenceInfoTable seq;
        seq.connectTo(db.connection());
        seq.setSequenceName("Round");
        seq.setSampleInterval(written);
        QCOMPARE(seq.sampleInterval(), read);
        seq.insert();
        seq.setDefaults();
        seq.setSequenceName("Round");
        seq.readDetail();
        QCOMPARE(seq.sampleInterval(), read);
        QCOMPARE(seq.values().at(7).toInt(), int(read));
    }

    void insertReturnsItsOwnKey_data() { addBackendRows(); }
    void insertReturnsItsOwnKey()
    {
        // Two stations adding tests at once each learn their own key from the insert.
        OPEN_BACKEND_DATABASE(db);
        auto other = db.openAnother();
        TestInfoTable a, b;
        a.connectTo(db.connection());
        b.connectTo(other.get());
        a.setTestName("Station A");
        b.setTestName("Station B");
        const int key = db.connection()->beginTransaction();
        a.insert();
        QVERIFY(db.connection()->commitTransaction(key));
        b.insert();
        QVERIFY(a.testId() > 0 && b.testId() > 0 && a.testId() != b.testId());
        TestInfoTable check;
        check.connectTo(db.connection());
        check.setTestName("Station B");
        check.readDetail();
        QCOMPARE(check.testId(), b.testId());
        check.setTestName("Station A");
        check.readDetail();
        QCOMPARE(check.testId(), a.testId());
        QCOMPARE(check.testList().row(0).size(), 12);   // the detail row replaced the list
    }

    void duplicateNamesRefused_data() { addBackendRows(); }
    void duplicateNamesRefused()
    {
        OPEN_BACKEND_DATABASE(db);
        DatabaseConnection *c = db.connection();
        addSequence(c, "Twice", 1, 1);
        addTest(c, "Twice");
        SequenceInfoTable seq;
        seq.connectTo(c);
        QVERIFY(seq.exists("Twice"));
        QVERIFY(!seq.exists("twice"));
        seq.setSequenceName("Twice");
        try {
            seq.insert();
            QFAIL("duplicate sequence name accepted");
        } catch (const StoreError &e) {
            QCOMPARE(e.code(), StoreError::Code::Duplicate);
        }
        TestInfoTable info;
        info.connectTo(c);
        info.setTestName("Twice");
        QVERIFY_THROWS_EXCEPTION(StoreError, info.insert());
        info.setTestName("TWICE");                    // differs in case: a different name
        info.insert();
        QCOMPARE(countRows(c, "TEST_INFO"), 2);
        QCOMPARE(countRows(c, "SEQUENCE_INFO"), 1);
        // The connection is still usable after the failed statements.
        addTest(c, "After");
        QCOMPARE(countRows(c, "TEST_INFO"), 3);
    }

    void failedStatementLeavesDatabaseConsistent_data() { addBackendRows(); }
    void failedStatementLeavesDatabaseConsistent()
    {
        OPEN_BACKEND_DATABASE(db);
        DatabaseConnection *c = db.connection();
        addTest(c, "Existing");
        const int key = c->beginTransaction();
        TestInfoTable info;
        info.connectTo(c);
        info.setTestName("New test");
        info.insert();
        TestAdditiveTable add;
        add.connectTo(c);
        add.setTestId(info.testId());
        add.setAdditiveName("Guar");
        add.insert();
        info.setTestName("Existing");
        bool threw = false;
        try {
            info.insert();
        } catch (const StoreError &) {
            threw = true;
            QVERIFY(c->rollbackTransaction(key));
        }
        QVERIFY(threw);
        QVERIFY(!c->isInTransaction());
        QCOMPARE(countRows(c, "TEST_INFO"), 1);
        QCOMPARE(countRows(c, "TEST_ADDITIVE"), 0);
        // Too long a text is refused before it reaches the database.
        info.setTestName(QString(41, 'n'));
        QVERIFY_THROWS_EXCEPTION(StoreError, info.insert());
        QCOMPARE(countRows(c, "TEST_INFO"), 1);
    }

    void deleteRemovesChildren_data() { addBackendRows(); }
    void deleteRemovesChildren()
    {
        OPEN_BACKEND_DATABASE(db);
        DatabaseConnection *c = db.connection();
        const double keep = addSequence(c, "Keep", 2, 3);
        addSequence(c, "Drop", 4, 5);
        SequenceInfoTable seq;
        seq.connectTo(c);
        seq.setSequenceName("Drop");
        seq.remove();
        QCOMPARE(countRows(c, "SEQUENCE_INFO"), 1);
        QCOMPARE(countRows(c, "SEQUENCE_RAMP"), 2);
        QCOMPARE(countRows(c, "SEQUENCE_RAMP_DEFINE"), 3);
        seq.connectTo(c);
        QCOMPARE(seq.names().rowCount(), 1);
        QCOMPARE(seq.names().at(0, 0).toString(), QString("Keep"));
        Q_UNUSED(keep);

        const double t1 = addTest(c, "T1");
        const double t2 = addTest(c, "T2");
        for (double t : {t1, t2}) {
            TestResultTable r;
            r.connectTo(c);
            r.setTestId(t);
            for (int i = 0; i < 3; ++i) {
                r.setResultTime(i);
                r.insert();
            }
            TestAdditiveTable a;
            a.connectTo(c);
            a.setTestId(t);
            a.setAdditiveName("KCl");
            a.insert();
        }
        TestInfoTable info;
        info.connectTo(c);
        info.setTestName("T1");
        info.remove();
        QCOMPARE(countRows(c, "TEST_INFO"), 1);
        QCOMPARE(countRows(c, "TEST_RESULT"), 3);
        QCOMPARE(countRows(c, "TEST_ADDITIVE"), 1);
    }

    void testRecords_data() { addBackendRows(); }
    void testRecords()
    {
        OPEN_BACKEND_DATABASE(db);
        DatabaseConnection *c = db.connection();
        TestInfoTable info;
        info.connectTo(c);
        info.setTestName("Borate 200F");
        info.setFluidId("XL-30");
        info.setTestTime(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
        info.setSafety(QString(999, QLatin1Char('s')) + QLatin1Char('!'));
        info.setBobRadius(1.7245);
        info.insert();
        const double id = info.testId();

        // Samples come back in RESULT_TIME order whatever the insert order.
        TestResultTable r;
        r.connectTo(c);
        for (double t : {30.0, 10.0, 20.0}) {
            r.setTestId(id);
            r.setResultTime(t);
            r.setShearStress(t * 2);
            QVERIFY(r.insert() > 0);
        }
        r.setTestId(id);
        r.readDetail();
        QCOMPARE(r.sampleCount(), 3);
        QCOMPARE(r.resultTime(), 10.0);
        QList<double> times;
        for (const TestResultRow &row : r.samples())
            times << row.resultTime;
        QCOMPARE(times, (QList<double>{10, 20, 30}));
        QCOMPARE(r.values().at(8).toDouble(), 20.0);
        QCOMPARE(TestResultTable::readSamples(c, id).size(), std::size_t(3));

        info.setDefaults();
        info.setTestName("Borate 200F");
        info.readDetail();
        QCOMPARE(info.values().at(11).toString().size(), 1000);
        QCOMPARE(info.values().at(11).toString().at(999), QLatin1Char('!'));
        QCOMPARE(info.testTime(), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
        QCOMPARE(info.fluidId(), QString("XL-30"));

        // Update with the null date stores NULL, read back as "now".
        info.setTestTime(TestInfoTable::nullDate());
        info.setFluidId("XL-40");
        info.update();
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        info.setDefaults();
        info.setTestName("Borate 200F");
        info.readDetail();
        QCOMPARE(info.fluidId(), QString("XL-40"));
        QVERIFY(info.testTime() >= before);
        QSqlQuery q(c->database());
        QVERIFY(q.exec("SELECT COUNT(*) FROM TEST_INFO WHERE TEST_TIME IS NULL") && q.next());
        QCOMPARE(q.value(0).toInt(), 1);

        // Additives are rewritten whole.
        TestAdditiveTable add;
        add.setTestId(id);
        add.connectTo(c);
        QVERIFY(add.isEOF());
        for (int i = 0; i < 2; ++i) {
            add.setTestId(id);
            add.setAdditiveName(QStringLiteral("A%1").arg(i));
            add.setConcentration(2.5);
            add.insert();
        }
        add.readDetail();
        QCOMPARE(add.rowCount(), 2);
        QCOMPARE(add.concentration(), 2.5);
        add.remove();
        add.readDetail();
        QVERIFY(add.isEOF());
    }

    void testListNewestFirst_data() { addBackendRows(); }
    void testListNewestFirst()
    {
        OPEN_BACKEND_DATABASE(db);
        TestInfoTable info;
        info.connectTo(db.connection());
        const QList<QPair<QString, QDateTime>> tests = {
            {"Old", QDateTime(QDate(2025, 12, 31), QTime(23, 0))},
            {"New", QDateTime(QDate(2026, 2, 1), QTime(8, 0))},
            {"Mid", QDateTime(QDate(2026, 1, 10), QTime(9, 30))},
        };
        for (const auto &[name, when] : tests) {
            info.setTestName(name);
            info.setTestTime(when);
            info.insert();
        }
        info.connectTo(db.connection());
        QCOMPARE(info.testList().rowCount(), 3);
        QCOMPARE(info.testList().at(0, 0).toString(), QString("New"));
        QCOMPARE(info.testList().at(0, 1).toString(), QString("Mid"));
        QCOMPARE(info.testList().at(0, 2).toString(), QString("Old"));
    }

    // A long read tells how far it has come and stops when told to; a read
    // stopped part-way throws, so its rows can never pass for the test.
    void readSamplesProgress_data()
    {
        QTest::addColumn<TestDatabase::Backend>("backend");
        QTest::addColumn<int>("stopAtReport");   // 1 = the report before any row; 0 = never
        QTest::addColumn<bool>("stopAtEnd");     // asked to stop once every row is in
        for (TestDatabase::Backend b : TestDatabase::backends()) {
            const QByteArray name = TestDatabase::name(b).toLatin1();
            QTest::newRow(name + ", whole read") << b << 0 << false;
            QTest::newRow(name + ", stopped before the first row") << b << 1 << false;
            QTest::newRow(name + ", stopped part-way") << b << 3 << false;
            QTest::newRow(name + ", stop after the last row") << b << 0 << true;
        }
    }
    void readSamplesProgress()
    {
        QFETCH(int, stopAtReport);
        QFETCH(bool, stopAtEnd);
        OPEN_BACKEND_DATABASE(db);
        DatabaseConnection *c = db.connection();
        constexpr qint64 kRows = 6000;
        const double id = addTest(c, "Long");
        const double other = addTest(c, "Other");   // its samples are not counted
        const int key = c->beginTransaction();
        TestResultTable r;
        r.connectTo(c);
        for (qint64 i = 0; i < kRows; ++i) {
            r.setTestId(id);
            r.setResultTime(double(i));
            r.insert();
        }
        r.setTestId(other);
        r.insert();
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
    DatabaseConnection c(DatabaseConfig::sqlite(file));
    if (!c.open())
        return 3;
    TestResultTable r;
    r.connectTo(&c);
    r.setTestId(1);
    QTextStream out(stdout);
    for (int i = 0;; ++i) {
        r.setResultTime(i);
        r.setShearStress(i * 0.5);
        const double key = r.insert();
        out << qint64(key) << '\n';
        out.flush();
    }
}

class TestDurability : public QObject
{
    Q_OBJECT
private slots:
    void killedWriterLosesNothing()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("KX720pH.db");
        {
            DatabaseConnection c(DatabaseConfig::sqlite(file));
            QVERIFY(c.open());
            QCOMPARE(addTest(&c, "Durable"), 1.0);
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ROVUDAZE_DURABILITY_CHILD", file);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QList<qint64> reported;
        QByteArray pending;
        while (reported.size() < 400 && child.state() == QProcess::Running) {
            child.waitForReadyRead(5000);
            pending += child.readAllStandardOutput();
            int nl;
            while ((nl = pending.indexOf('\n')) >= 0) {
                reported << pending.left(nl).toLongLong();
                pending.remove(0, nl + 1);
            }
        }
        child.kill();                        // SIGKILL, mid-insert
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
