// The store under an unlucky lab: commits that fail on a full disk, a file
// damaged on disk, the write-ahead log over a long run, a sample whose test
// is gone. A sample reported stored must be stored; a read that fails must
// never pass for a shorter answer.
#include "support/clirun.h"
#include "store/databasecheck.h"
#include "store/databaseconnection.h"
#include "store/sequenceinfotable.h"
#include "store/storeerror.h"
#include "store/testinfotable.h"
#include "store/testresulttable.h"
#include "support/filesizelimit.h"
#include "support/testdatabase.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <cmath>

using namespace store;

namespace {

// QFileInfo::size() gives 0 for a file that does not exist, so the "-wal" file counts as empty
// until SQLite first creates it.
qint64 fileSize(const QString &path)
{
    return QFileInfo(path).size();
}

// The key comes back as a double because TestResultRow::testId, which this key fills, is a double.
double addTest(DatabaseConnection *c, const QString &name)
{
    TestInfoRow info;
    info.testName = name;
    info.testTime = QDateTime::currentDateTime();
    return double(TestInfoTable(c).insert(info));
}

// Sample i of a test: a normal step sample every 20 s, and every tenth step
// a five-point shear ramp, so that the test has ramps to evaluate.
TestResultRow sampleAt(double testId, int i)
{
    TestResultRow row;
    row.testId = testId;
    // Samples come in blocks of 15: positions 0 to 9 are ordinary samples and 10 to 14 form the
    // ramp. For example, i = 43 gives step 2 and within 13, so it lands in ramp 3 as ramp step 4.
    const int step = i / 15;
    const int within = i % 15;
    row.rampNo = step + 1;
    row.resultTime = 20.0 * i;
    row.sampleTemp = 150;
    // The five ramp points run down from 600 to 200 1/s in steps of 100. Their stress follows 5 ·
    // rate^0.6, so a log-log fit of the ramp has slope 0.6.
    if (within >= 10) {
        row.typeId = 1;
        row.rampStepNo = within - 9;
        row.shearRate = 600 - 100 * (within - 10);
        row.shearStress = 5 * std::pow(row.shearRate, 0.6);
    } else {
        // Ordinary samples all sit at 100 1/s and stress 80, and their time is 20 s · i. Sample
        // 3000 would therefore fall at 60 000 s.
        row.shearRate = 100;
        row.shearStress = 80;
    }
    row.pH = 7;
    return row;
}

// Counts with one optional bound value. It gives -1 when the statement does not prepare, does not
// run or returns no row, so any comparison against a real count fails rather than passing.
qint64 countRows(DatabaseConnection *c, const QString &sql, const QVariant &bound = {})
{
    QSqlQuery q(c->database());
    if (!q.prepare(sql))
        return -1;
    if (bound.isValid())
        q.addBindValue(bound);
    if (!q.exec() || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

// A station folder whose database holds the test "Damaged" (3 000 samples,
// 200 ramps) with 8 bytes of one TEST_RESULT leaf page in the middle of the
// table overwritten, as a failing disk would leave it.
struct DamagedStation
{
    QTemporaryDir dir;
    QString file;
    int samples = 3000;
    // Empty when the station was built. Otherwise it holds the reason it was not, and each test
    // fails with that reason before using the file.
    QString problem;

    DamagedStation()
    {
        file = dir.filePath(QStringLiteral("KX720pH.db"));
        // The leaf page to damage. It stays 0 if setup stops early, and then problem is already
        // set.
        int page = 0;
        {
            // The connection lives in its own block so that SQLite has closed the file before it
            // is written to behind its back.
            DatabaseConnection c(DatabaseConfig::sqlite(file));
            if (!c.open()) {
                problem = c.lastError();
                return;
            }
            const double id = addTest(&c, QStringLiteral("Damaged"));
            TestResultTable results(&c);
            // All 3000 inserts share one transaction, so building the station does not pay for one
            // commit per sample.
            c.runInTransaction([&] {
                for (int i = 0; i < samples; ++i)
                    results.insert(sampleAt(id, i));
            });
            QSqlQuery q(c.database());
            // TRUNCATE copies every logged page into the main file and empties the log. Without
            // it, the pages could still live in the "-wal" file, and the byte change made below
            // would be hidden by the logged copy or overwritten at the next checkpoint.
            if (!q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"))) {
                problem = q.lastError().text();
                return;
            }
            // Ends the checkpoint statement before the next query runs on the same connection.
            q.finish();
            QSqlQuery pages(c.database());
            // dbstat is a virtual table of the SQLite build. Where it is missing, the query fails
            // and the "dbstat: " prefix tells that apart from other setup failures.
            if (!pages.exec(QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'TEST_RESULT' "
                                           "AND pagetype = 'leaf' ORDER BY pageno"))) {
                problem = QStringLiteral("dbstat: ") + pages.lastError().text();
                return;
            }
            QList<int> leaves;
            while (pages.next())
                leaves << pages.value(0).toInt();
            pages.finish();
            // With at least five leaf pages, the middle one has table rows before and after it. A
            // read that stopped at the damage would therefore return fewer samples instead of
            // none.
            if (leaves.size() < 5) {
                problem = QStringLiteral("too few leaf pages");
                return;
            }
            page = leaves.at(leaves.size() / 2);
        }
        QFile f(file);
        // SQLite numbers pages from 1, hence page - 1. The offset counts 4096-byte pages and lands
        // 100 bytes into the chosen one, where 8 bytes become 0xFF.
        if (!f.open(QIODevice::ReadWrite) || !f.seek(qint64(page - 1) * 4096 + 100)
            || f.write(QByteArray(8, '\xff')) != 8)
            problem = QStringLiteral("cannot damage the file");
    }
};

// Overwrites the b-tree page header of the index's root page (a one-page
// index of a small database) in the closed SQLite file, as a failing disk
// would. Returns what went wrong, empty on success.
QString damageIndexPage(const QString &file, const QString &index)
{
    int page = 0;
    int pageSize = 0;
    {
        DatabaseConnection c(DatabaseConfig::sqlite(file));
        if (!c.open())
            return c.lastError();
        QSqlQuery q(c.database());
        // As in DamagedStation, the log is emptied into the main file first, so the page written
        // below is the one SQLite will read.
        if (!q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")))
            return q.lastError().text();
        q.finish();
        // The page size is read rather than assumed, because the page's byte offset is (page - 1)
        // · pageSize.
        if (!q.exec(QStringLiteral("PRAGMA page_size")) || !q.next())
            return q.lastError().text();
        pageSize = q.value(0).toInt();
        q.finish();
        // The root page of the named index comes from sqlite_master. An index name that is not
        // found is reported as the problem.
        q.prepare(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type = 'index' AND name = ?"));
        q.addBindValue(index);
        if (!q.exec() || !q.next())
            return QStringLiteral("no index ") + index;
        page = q.value(0).toInt();
    }
    // Page 1 starts with the 100-byte file header, so a root page below 2 (or a missing page size)
    // would not put the b-tree header at the page start. Such a case is refused here.
    if (page < 2 || pageSize <= 0)
        return QStringLiteral("unexpected page %1 of size %2").arg(page).arg(pageSize);
    QFile f(file);
    // The first 8 bytes of a leaf page are its b-tree page header, which the 0xFF bytes overwrite.
    if (!f.open(QIODevice::ReadWrite) || !f.seek(qint64(page - 1) * pageSize) || f.write(QByteArray(8, '\xff')) != 8)
        return QStringLiteral("cannot damage the file");
    return {};
}

} // namespace

class TestStoreSafety : public QObject
{
    Q_OBJECT
private slots:
    // Every write whose commit fails (here: the disk is full) throws; a
    // write that returned is in the database for any later reader.
    void failedCommitIsNeverReportedStored_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("sample") << "sample";
        QTest::newRow("test information") << "test";
        QTest::newRow("sequence") << "sequence";
    }
    void failedCommitIsNeverReportedStored()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("KX720pH.db"));
        DatabaseConnection c(DatabaseConfig::sqlite(file));
        QVERIFY2(c.open(), qPrintable(c.lastError()));
        const double testId = addTest(&c, QStringLiteral("Full disk"));
        TestResultTable results(&c);
        TestInfoTable infos(&c);
        SequenceInfoTable sequences(&c);
        // n keeps counting through refused inserts, so every attempt has its own sample index or
        // name and no retry repeats an earlier row.
        int n = 0;
        auto insertOne = [&]() -> double {
            ++n;
            if (kind == QLatin1String("sample"))
                return double(results.insert(sampleAt(testId, n)));
            if (kind == QLatin1String("test")) {
                TestInfoRow info;
                info.testName = QStringLiteral("Test %1").arg(n);
                info.testTime = QDateTime::currentDateTime();
                return double(infos.insert(info));
            }
            SequenceInfoRow sequence;
            sequence.sequenceName = QStringLiteral("Sequence %1").arg(n);
            return double(sequences.insert(sequence));
        };
        // Five rows are written before the limit, so the table and its file already exist and
        // "before" counts them.
        for (int i = 0; i < 5; ++i)
            insertOne();
        const QString table = kind == QLatin1String("sample") ? QStringLiteral("TEST_RESULT")
            : kind == QLatin1String("test")                   ? QStringLiteral("TEST_INFO")
                                                              : QStringLiteral("SEQUENCE_INFO");
        const QString keyColumn = kind == QLatin1String("sample") ? QStringLiteral("TEST_RESULT_ID")
            : kind == QLatin1String("test")                       ? QStringLiteral("TEST_ID")
                                                                  : QStringLiteral("SEQUENCE_ID");
        // A count of -1 here would make the final comparison fail.
        const qint64 before = countRows(&c, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));

        QList<double> reported;
        int failures = 0;
        {
            // The limit applies to every file of the process. The larger of the database and its
            // log gets 40 KiB of headroom, so a few inserts still succeed before the writes start
            // to fail.
            const qint64 limit = std::max(fileSize(file), fileSize(file + QStringLiteral("-wal"))) + 40 * 1024;
            // The limit ends with this block, so the reader opened below sees the files without
            // it.
            FileSizeLimit full{rlim_t(limit)};
            QVERIFY(full.isActive());
            // Stopping at 300 attempts or three refusals keeps the loop finite if the limit is
            // never reached. The check that follows turns that case into a failure.
            for (int i = 0; i < 300 && failures < 3; ++i) {
                try {
                    reported << insertOne();
                } catch (const StoreError &) {
                    ++failures;
                }
            }
        }
        QVERIFY2(failures > 0, "the full disk never refused a write");

        // A fresh connection shows only what was committed, not anything the writing connection
        // holds in memory.
        DatabaseConnection reader(DatabaseConfig::sqlite(file));
        QVERIFY2(reader.open(), qPrintable(reader.lastError()));
        // Each key an insert returned must match exactly one row. For example, with 5 rows before
        // and 12 reported, the total check below expects 17.
        for (double key : reported)
            QVERIFY2(countRows(&reader, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, keyColumn),
                               qint64(key))
                         == 1,
                     qPrintable(QStringLiteral("row %1 reported stored but missing").arg(key)));
        // And nothing that was refused is there either (a retry would store it twice).
        QCOMPARE(countRows(&reader, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)), before + reported.size());
    }

    void sampleOfMissingTestRefused_data()
    {
        QTest::addColumn<TestDatabase::Backend>("backend");
        for (TestDatabase::Backend b : TestDatabase::backends())
            QTest::newRow(qPrintable(TestDatabase::name(b))) << b;
    }
    void sampleOfMissingTestRefused()
    {
        QFETCH(TestDatabase::Backend, backend);
        TestDatabase db(backend);
        if (!db.isValid())
            QSKIP(qPrintable(db.skipReason()));
        TestResultTable results(db.connection());
        // Test key 4242 is never stored here, so the insert must throw rather than leave a sample
        // without its test.
        QVERIFY_THROWS_EXCEPTION(StoreError, results.insert(sampleAt(4242, 1)));
        // An insert that was refused must also leave no row behind.
        QCOMPARE(countRows(db.connection(), QStringLiteral("SELECT COUNT(*) FROM TEST_RESULT")), 0);
    }

    // Thousands of samples, each its own transaction as during a run: the
    // log is checkpointed as it goes instead of growing with the test.
    void writeAheadLogStaysBounded()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("KX720pH.db"));
        DatabaseConnection c(DatabaseConfig::sqlite(file));
        QVERIFY2(c.open(), qPrintable(c.lastError()));
        const double id = addTest(&c, QStringLiteral("Long run"));
        TestResultTable results(&c);
        // A second connection reading now and then, as the review window does.
        DatabaseConnection viewer(DatabaseConfig::sqlite(file));
        QVERIFY(viewer.open());
        // The largest size the log file reached, measured after every insert.
        qint64 peak = 0;
        for (int i = 0; i < 4000; ++i) {
            results.insert(sampleAt(id, i));
            // Every 500th sample, a count from the second connection must equal every insert so
            // far. For example, at i = 500 it expects 501, so checkpointing must never hide
            // committed rows from a reader.
            if (i % 500 == 0)
                QCOMPARE(qint64(TestResultTable::readSamples(&viewer, id).size()), qint64(i + 1));
            peak = std::max(peak, fileSize(file + QStringLiteral("-wal")));
        }
        // 4 000 commits of two or three pages each would be some 40 MiB.
        QVERIFY2(peak < 6 * 1024 * 1024, qPrintable(QStringLiteral("WAL peaked at %1 bytes").arg(peak)));
    }

    void damagedDatabaseIsAnErrorNotAShortAnswer()
    {
        DamagedStation station;
        if (!station.problem.isEmpty())
            QFAIL(qPrintable(station.problem));
        DatabaseConnection c(DatabaseConfig::sqlite(station.file));
        QVERIFY2(c.open(), qPrintable(c.lastError()));
        // Reading the samples must throw. Returning only the rows before the damaged page would be
        // the shorter answer this test refuses.
        QVERIFY_THROWS_EXCEPTION(StoreError, TestResultTable::readSamples(&c, 1));

        const databasecheck::Report report = databasecheck::run(&c);
        QVERIFY(!report.ok());
        // The report must carry at least one problem line with some text in it.
        QVERIFY(!report.problems.first().isEmpty());
    }

    // Commands reading a damaged database end non-zero, say which database,
    // and leave no file that looks complete.
    void damagedDatabaseCommandsFail_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("output");
        QTest::newRow("export csv") << QStringList{"export", "csv", "--test", "Damaged", "--out", "out.csv"}
                                    << "out.csv";
        QTest::newRow("evaluate") << QStringList{"evaluate", "--test", "Damaged"} << "";
        QTest::newRow("brief report") << QStringList{"report", "brief", "--test", "Damaged", "--text", "brief.txt"}
                                      << "brief.txt";
        QTest::newRow("spreadsheet") << QStringList{"report", "excel", "--test", "Damaged", "--out", "detail.xlsx"}
                                     << "detail.xlsx";
        QTest::newRow("data report") << QStringList{"report", "data", "--test", "Damaged", "--pdf", "data.pdf"}
                                     << "data.pdf";
    }
    void damagedDatabaseCommandsFail()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, output);
        DamagedStation station;
        if (!station.problem.isEmpty())
            QFAIL(qPrintable(station.problem));
        const CliResult r = runCli(station.dir.path(), arguments);
        // -1 is what runCli gives for a crash or a timeout. The command must end on its own with a
        // non-zero code.
        QVERIFY2(r.exitCode != 0 && r.exitCode != -1, qPrintable(r.out + r.err));
        // The message must name the database by its absolute path, not by the name the command was
        // given.
        QVERIFY2(r.err.contains(QFileInfo(station.file).absoluteFilePath()), qPrintable(r.err));
        QVERIFY2(r.err.contains(QLatin1String("damaged")), qPrintable(r.err));
        if (!output.isEmpty()) {
            // The output file is looked for in the folder the command ran in, since its path is
            // relative.
            QVERIFY2(!QFileInfo::exists(station.dir.filePath(output)), qPrintable(output));
            // Nor a half-written one beside it.
            const QStringList left = QDir(station.dir.path()).entryList(QDir::Files);
            // Only the database and the files SQLite keeps beside it, whose names begin with the
            // database's name, may remain.
            for (const QString &name : left)
                QVERIFY2(name.startsWith(QLatin1String("KX720pH.db")), qPrintable(name));
        }
    }

    // A sound database with every kind of row passes the check, on the
    // server too (where the SQLite integrity check does not apply).
    void soundDatabasePassesTheCheck_data() { addBackendRows(); }
    void soundDatabasePassesTheCheck()
    {
        OPEN_BACKEND_DATABASE(db);
        DatabaseConnection *c = db.connection();
        const double id = addTest(c, QStringLiteral("Sound"));
        TestResultTable results(c);
        // Thirty samples cover two ordinary blocks of ten and the ramp between them, inside one
        // transaction.
        c->runInTransaction([&] {
            for (int i = 0; i < 30; ++i)
                results.insert(sampleAt(id, i));
        });
        QSqlQuery q(c->database());
        // Plain SQL adds one row each to the additive, sequence, sequence ramp and ramp definition
        // tables. Each foreign-key check then has a row to test, and every row points at a parent
        // that exists.
        QVERIFY2(q.exec(QStringLiteral("INSERT INTO TEST_ADDITIVE (TEST_ID, ADDITIVE_NM) VALUES (%1, 'HPG')").arg(id)),
                 qPrintable(q.lastError().text()));
        QVERIFY2(q.exec(QStringLiteral("INSERT INTO SEQUENCE_INFO (SEQUENCE_NAME) VALUES ('Seq')")),
                 qPrintable(q.lastError().text()));
        QVERIFY2(q.exec(QStringLiteral("INSERT INTO SEQUENCE_RAMP (SEQUENCE_ID, RAMP_NO) "
                                       "SELECT SEQUENCE_ID, 1 FROM SEQUENCE_INFO")),
                 qPrintable(q.lastError().text()));
        QVERIFY2(q.exec(QStringLiteral("INSERT INTO SEQUENCE_RAMP_DEFINE (SEQUENCE_ID, RAMP_STEP_NO) "
                                       "SELECT SEQUENCE_ID, 1 FROM SEQUENCE_INFO")),
                 qPrintable(q.lastError().text()));
        // Any problem the check finds is printed, one per line, when the test fails.
        const databasecheck::Report report = databasecheck::run(c);
        QVERIFY2(report.ok(), qPrintable(report.problems.join(QLatin1Char('\n'))));
    }

    void checkCommand_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("line");
        QTest::newRow("sound") << "none" << 0 << "ok";
        QTest::newRow("damaged page") << "page" << 1 << "";
        // No table read goes through the index of test names: only the
        // engine's own check finds it.
        QTest::newRow("damaged index page") << "index" << 1 << "integrity: ";
        QTest::newRow("sample without its test") << "orphan" << 1 << "foreign key: 1 sample row(s) of TEST_RESULT";
        QTest::newRow("not a database") << "garbage" << 1 << "";
    }
    void checkCommand()
    {
        QFETCH(QString, damage);
        QFETCH(int, exitCode);
        QFETCH(QString, line);
        // The damaged station is built for every row but used only by "page".
        DamagedStation damaged;
        QTemporaryDir sound;
        // Every other kind of damage works in this empty folder.
        QString dir = sound.path();
        if (damage == QLatin1String("page")) {
            if (!damaged.problem.isEmpty())
                QFAIL(qPrintable(damaged.problem));
            dir = damaged.dir.path();
        } else {
            const QString file = sound.filePath(QStringLiteral("KX720pH.db"));
            if (damage == QLatin1String("garbage")) {
                QFile f(file);
                QVERIFY(f.open(QIODevice::WriteOnly));
                // 8192 bytes of text, with no SQLite header, in place of the database.
                f.write(QByteArray(8192, 'x'));
            } else {
                DatabaseConnection c(DatabaseConfig::sqlite(file));
                QVERIFY(c.open());
                const double id = addTest(&c, QStringLiteral("Sound"));
                TestResultTable(&c).insert(sampleAt(id, 1));
                if (damage == QLatin1String("orphan")) {
                    // What an older program without foreign keys could leave.
                    QSqlQuery q(c.database());
                    // Turning off foreign keys affects only this connection, so TEST_ID 99, which
                    // has no test, is accepted.
                    QVERIFY(q.exec(QStringLiteral("PRAGMA foreign_keys=OFF")));
                    QVERIFY(q.exec(QStringLiteral("INSERT INTO TEST_RESULT (TEST_ID, RESULT_TIME) VALUES (99, 1)")));
                }
            }
            if (damage == QLatin1String("index")) {
                // sqlite_autoindex_TEST_INFO_1 is the index SQLite creates on its own for the
                // first UNIQUE or PRIMARY KEY constraint of TEST_INFO.
                const QString problem = damageIndexPage(file, QStringLiteral("sqlite_autoindex_TEST_INFO_1"));
                QVERIFY2(problem.isEmpty(), qPrintable(problem));
            }
        }
        // The check runs in the chosen folder and takes no other argument.
        const CliResult r = runCli(dir, {QStringLiteral("check")});
        QCOMPARE(r.exitCode, exitCode);
        if (!line.isEmpty())
            QVERIFY2(r.out.contains(line), qPrintable(r.out + r.err));
        // With only the index damaged, the output may hold neither a failed SELECT nor a
        // foreign-key line.
        if (damage == QLatin1String("index")) {
            // Every table read and every foreign-key check went through.
            QVERIFY2(!r.out.contains(QLatin1String("SELECT ")) && !r.out.contains(QLatin1String("foreign key")),
                     qPrintable(r.out));
        }
        // A failing check must print something to standard output or standard error.
        if (exitCode != 0)
            QVERIFY2(!(r.out + r.err).trimmed().isEmpty(), "a problem must be said");
    }
};

QTEST_GUILESS_MAIN(TestStoreSafety)
#include "tst_storesafety.moc"
