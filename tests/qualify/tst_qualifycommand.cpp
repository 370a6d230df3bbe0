// rovudaze-cli qualify on stored tests, and the requirement table beneath it.
#include "qualify/storedtest.h"
#include "store/jobrequirements.h"
#include "store/storeerror.h"
#include "store/testinfotable.h"
#include "store/testresulttable.h"
#include "support/clirun.h"
#include "support/testdatabase.h"
#include <QFile>
#include <QSqlQuery>
#include <QtTest>

using namespace store;

namespace {

// Run names are matched exactly, and each line of the expected output starts with one.
const QString kHolds = QStringLiteral("HOLDS");
const QString kBreaks = QStringLiteral("BREAKS");
// The comma and the quotes test CSV quoting: the expected lines wrap this name in quotes and
// double each inner quote.
const QString kNoRequirement = QStringLiteral("NO REQUIREMENT, \"quoted\"");

// Inserts an info row under the name, then every sample tagged with the new id. The loop copies
// each sample, so the caller's vector keeps no id. Returns the test id for saveRequirement.
qint64 storeTest(DatabaseConnection *connection, const QString &name, const std::vector<TestResultRow> &samples)
{
    TestInfoRow info;
    info.testName = name;
    const qint64 testId = TestInfoTable(connection).insert(info);
    TestResultTable results(connection);
    for (TestResultRow s : samples) {
        s.testId = double(testId);
        results.insert(s);
    }
    return testId;
}

// Stress is set to viscosity × rate / 100, so the viscosity argument is what comes back for the
// expected lines: 250 cP at 170 1/s stores 425. A typeId of 1 marks the ramp samples that
// qualification skips.
TestResultRow sample(double seconds, double viscosity, double rate = 100, double type = 0)
{
    TestResultRow s;
    s.resultTime = seconds;
    s.shearRate = rate;
    s.shearStress = viscosity * rate / 100;
    s.typeId = type;
    return s;
}

// An empty breakLevel means the requirement has no break check, so break_min stays blank.
qualify::Requirement requirement(double min, double minutes, double rate, std::optional<double> breakLevel)
{
    qualify::Requirement r;
    r.minViscosity = min;
    r.requiredMinutes = minutes;
    r.rate = rate;
    r.breakViscosity = breakLevel;
    return r;
}

// HOLDS: 150 cP to 4 min, 260.3 at 5, 250 to 130 min at 100 1/s, a ramp
// every 30 min (ignored), then 50 cP at 170 1/s to 140 min. Needs 200 cP for
// 120 min: reached at 5, held to the last counted sample at 130.
// BREAKS: at 170 1/s, 250 cP to 40 min, 80 cP from 40.75 min to 100 min;
// needs 200 cP for 120 min at 170.3 1/s, break below 100: both at 40.75.
void storeFixture(DatabaseConnection *connection)
{
    // One counted sample per minute from 0 to 130 at 100 1/s.
    std::vector<TestResultRow> holds;
    for (int m = 0; m <= 130; ++m) {
        holds.push_back(sample(m * 60, m < 5 ? 150 : m == 5 ? 260.3 : 250));
        // True at 29, 59, 89 and 119 min. Each ramp adds three 900 cP samples 20 s later. They are
        // above every counted value, so the expected 260.3 peak shows they are left out.
        if (m % 30 == 29)
            for (double rate : {50.0, 100.0, 300.0})
                holds.push_back(sample(m * 60 + 20, 900, rate, 1));
    }
    // These run at 170 1/s, so a 100 1/s requirement never counts them; the "another rate" row
    // counts only these.
    for (int m = 131; m <= 140; ++m)
        holds.push_back(sample(m * 60, 50, 170));
    // Held is 130 − 5 = 125 min, which is at least 120, so the verdict is PASS. Nothing falls
    // below 100, so break_min stays blank.
    qualify::saveRequirement(connection, storeTest(connection, kHolds, holds), requirement(200, 120, 100, 100));

    std::vector<TestResultRow> breaks;
    // 41 samples of 250 cP, from 0 s to 2400 s (40 min).
    for (int s = 0; s <= 2400; s += 60)
        breaks.push_back(sample(s, 250, 170));
    // The first low sample comes at 2445 s = 40.75 min, then one every 60 s up to 5985 s.
    for (int s = 2445; s <= 6000; s += 60)
        breaks.push_back(sample(s, 80, 170));
    // The samples are at 170 1/s but the requirement is 170.3, and the expected BREAKS line still
    // counts them. 80 cP is below both 200 and the 100 break level, so held and break both end at
    // 40.75.
    qualify::saveRequirement(connection, storeTest(connection, kBreaks, breaks), requirement(200, 120, 170.3, 100));

    // Eleven 300 cP samples from 0 to 10 min, with no requirement saved, so any run on this test
    // needs the requirement given as options.
    std::vector<TestResultRow> plain;
    for (int m = 0; m <= 10; ++m)
        plain.push_back(sample(m * 60, 300));
    storeTest(connection, kNoRequirement, plain);
}

const QString kHeader = QStringLiteral(
    "test,rate,min_viscosity,required_min,peak_viscosity,peak_min,reached_min,held_min,break_min,verdict\n");
// 200 cP prints as 200.0 and minutes with two decimals; the rate prints as given.
const QString kHoldsLine = QStringLiteral("HOLDS,100,200.0,120.00,260.3,5.00,5.00,125.00,,PASS\n");
// Reached at 0 and held until the break: 40.75 − 0 = 40.75 min, short of 120, so FAIL.
const QString kBreaksLine = QStringLiteral("BREAKS,170.3,200.0,120.00,250.0,0.00,0.00,40.75,40.75,FAIL\n");

} // namespace

// m_db is shared by every slot except requirementStore, which opens its own, and it is filled once
// by initTestCase.
class tst_QualifyCommand : public QObject
{
    Q_OBJECT

    TestDatabase m_db;

private slots:
    void initTestCase();
    void csvLines_data();
    void csvLines();
    void tableFormat();
    void refusals_data();
    void refusals();
    void unreadableDatabase_data();
    void unreadableDatabase();
    void requirementStore_data();
    void requirementStore();
};

void tst_QualifyCommand::initTestCase()
{
    // The fixture must be stored before any slot runs the CLI against this database directory.
    QVERIFY(m_db.isValid());
    storeFixture(m_db.connection());
}

void tst_QualifyCommand::csvLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("lines");

    // Exit status 0 for PASS and 1 for any FAIL. 2 is kept for refusals and read errors, as
    // refusals and unreadableDatabase check.
    QTest::newRow("stored requirement, passes") << QStringList{"--test", kHolds} << 0 << kHoldsLine;
    QTest::newRow("stored requirement, fails") << QStringList{"--test", kBreaks} << 1 << kBreaksLine;
    // The worst status of all, in the order asked.
    QTest::newRow("several tests, one fails")
        << QStringList{"--test", kHolds, "--test", kBreaks} << 1 << kHoldsLine + kBreaksLine;
    // The lines follow the order the tests were named, not the order of their verdicts.
    QTest::newRow("several tests, failing first")
        << QStringList{"--test", kBreaks, "--test", kHolds} << 1 << kBreaksLine + kHoldsLine;
    // Options in place of the stored requirement: at 170.3 1/s HOLDS has
    // only its 50 cP step from 131 min.
    QTest::newRow("another rate") << QStringList{"--test", kHolds, "--rate", "170.3"} << 1
                                  << "HOLDS,170.3,200.0,120.00,50.0,131.00,,0.00,131.00,FAIL\n";
    // 299.96 prints rounded as 300.0. Every sample is 300 cP from 0 min, so held is the full 10.00
    // min.
    QTest::newRow("requirement given")
        << QStringList{"--test", kNoRequirement, "--min-viscosity", "299.96", "--for", "10"} << 0
        << "\"NO REQUIREMENT, \"\"quoted\"\"\",100,300.0,10.00,300.0,0.00,0.00,10.00,,PASS\n";
    // A requirement on the command line holds for every test named; HOLDS
    // falls below 255 cP at 6 min, a drop at once with no persistence.
    QTest::newRow("given for every test")
        << QStringList{"--test", kHolds, "--test",        kNoRequirement, "--min-viscosity", "255",
                       "--for",  "2",    "--break-below", "200",          "--persist",       "0"}
        << 1
        << "HOLDS,100,255.0,2.00,260.3,5.00,5.00,1.00,,FAIL\n"
           "\"NO REQUIREMENT, \"\"quoted\"\"\",100,255.0,2.00,300.0,0.00,0.00,10.00,,PASS\n";
}

void tst_QualifyCommand::csvLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, lines);
    // A CSV run that fails must still write nothing to stderr: a FAIL is a verdict, not an error.
    const CliResult r = runCli(m_db.dir(), QStringList{"qualify", "--format", "csv"} + arguments);
    QVERIFY2(r.exitCode == exitCode, qPrintable(QStringLiteral("%1: %2").arg(r.exitCode).arg(r.err)));
    QCOMPARE(r.out, kHeader + lines);
    QCOMPARE(r.err, QString());
}

void tst_QualifyCommand::tableFormat()
{
    // Without --format the output is a table: one header row and one row per test.
    const CliResult r = runCli(m_db.dir(), {"qualify", "--test", kBreaks});
    QCOMPARE(r.exitCode, 1);
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith("Test") && lines[0].contains("Held (min)") && lines[0].endsWith("Verdict"),
             qPrintable(lines[0]));
    // Splitting on spaces works because no field here has a space. The fields match the CSV BREAKS
    // line.
    QCOMPARE(lines[1].split(QLatin1Char(' '), Qt::SkipEmptyParts),
             (QStringList{"BREAKS", "170.3", "200.0", "120.00", "250.0", "0.00", "0.00", "40.75", "40.75", "FAIL"}));
}

// Each row names the argument that the error message must mention.
void tst_QualifyCommand::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says");

    const QStringList holds{"--test", kHolds};
    QTest::newRow("a letter") << holds + QStringList{"--rate", "1x0"} << "--rate";
    QTest::newRow("negative time") << holds + QStringList{"--min-viscosity", "200", "--for", "-5"} << "--for";
    QTest::newRow("negative persistence") << holds + QStringList{"--persist", "-1"} << "--persist";
    QTest::newRow("rate 0") << holds + QStringList{"--rate", "0"} << "--rate";
    // nan, inf and a decimal comma are all refused, even though a lax number parser could take
    // them.
    QTest::newRow("nan") << holds + QStringList{"--min-viscosity", "nan", "--for", "10"} << "--min-viscosity";
    QTest::newRow("inf") << holds + QStringList{"--persist", "inf"} << "--persist";
    QTest::newRow("decimal comma") << holds + QStringList{"--break-below", "12,5"} << "--break-below";
    // --min-viscosity and --for are refused unless they are given together.
    QTest::newRow("min-viscosity without --for") << holds + QStringList{"--min-viscosity", "200"} << "--for";
    QTest::newRow("--for without min-viscosity") << holds + QStringList{"--for", "10"} << "--min-viscosity";
    QTest::newRow("unknown format") << holds + QStringList{"--format", "xml"} << "--format";
    QTest::newRow("no test") << QStringList{"--rate", "100"} << "--test";
    QTest::newRow("empty test name") << QStringList{"--test", ""} << "--test";
    QTest::newRow("extra argument") << holds + QStringList{"extra"} << "extra";
    // Nothing is printed for the tests before it either.
    QTest::newRow("unknown test") << holds + QStringList{"--test", "NOT STORED"} << "\"NOT STORED\"";
    // HOLDS would qualify on its own, but the whole run is refused. The message points to the
    // option that supplies the missing requirement.
    QTest::newRow("no stored requirement") << holds + QStringList{"--test", kNoRequirement} << "--min-viscosity CP";
}

void tst_QualifyCommand::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    const CliResult r = runCli(m_db.dir(), QStringList{"qualify"} + arguments);
    // Exit status 2 for a refusal, with empty stdout, so no partial report comes before the error.
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.startsWith("rovudaze-cli qualify: ") && r.err.contains(says), qPrintable(r.err));
}

void tst_QualifyCommand::unreadableDatabase_data()
{
    // KX720pH.db is the file the CLI reads in the directory it is given, as the stderr check below
    // shows.
    QTest::addColumn<QByteArray>("content"); // of KX720pH.db; null: no file
    QTest::newRow("no database") << QByteArray();
    QTest::newRow("not a database") << QByteArray(8192, 'x');
}

// A read that fails is an error (status 2), never a short answer.
void tst_QualifyCommand::unreadableDatabase()
{
    QFETCH(QByteArray, content);
    // The temporary directory starts empty, so the null row leaves no database file at all.
    QTemporaryDir dir;
    if (!content.isNull()) {
        QFile f(dir.filePath("KX720pH.db"));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
    }
    // The requirement comes from the options, so the failure can come only from reading the
    // database.
    const CliResult r = runCli(dir.path(), {"qualify", "--test", kHolds, "--min-viscosity", "200", "--for", "10"});
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.contains("KX720pH.db"), qPrintable(r.err));
}

void tst_QualifyCommand::requirementStore_data()
{
    addBackendRows();
}

// Stored whole, replaced whole, gone with its test; reading never creates
// the table.
void tst_QualifyCommand::requirementStore()
{
    // Opens a fresh database for this row's back end.
    OPEN_BACKEND_DATABASE(db);
    const qint64 id = storeTest(db.connection(), QStringLiteral("T"), {sample(0, 250)});
    JobRequirements table(db.connection());
    QCOMPARE(table.read(id), std::nullopt);
    QSqlQuery count(db.connection()->database());
    // Postgres folds the unquoted name to lower case for to_regclass, while SQLite's sqlite_master
    // keeps the upper-case name.
    QVERIFY(count.exec(db.connection()->isPostgres()
                           ? "SELECT to_regclass('job_requirement') IS NOT NULL"
                           : "SELECT count(*) FROM sqlite_master WHERE name = 'JOB_REQUIREMENT'")
            && count.next());
    // The read before it must not have created the table.
    QCOMPARE(count.value(0).toBool(), false);

    JobRequirementRow row{id, 170.3, 200.5, 120.25, 50, 2.5};
    // Saving and reading back must give an equal row, with every field kept.
    table.save(row);
    QCOMPARE(table.read(id), std::optional<JobRequirementRow>(row));
    // The second save replaces the whole row, and the empty optional field reads back empty rather
    // than keeping the old 50.
    row = JobRequirementRow{id, 100, 300, 60, std::nullopt, 5};
    table.save(row);
    QCOMPARE(table.read(id), std::optional<JobRequirementRow>(row));

    // Of a test that is not stored: refused, not kept.
    JobRequirementRow orphan = row;
    // id + 1000 matches no stored test.
    orphan.testId = id + 1000;
    QVERIFY_THROWS_EXCEPTION(StoreError, table.save(orphan));
    QCOMPARE(table.read(orphan.testId), std::nullopt);

    // Deleting the test also takes its requirement with it.
    TestInfoTable(db.connection()).removeNamed(QStringLiteral("T"));
    QCOMPARE(table.read(id), std::nullopt);
}

QTEST_GUILESS_MAIN(tst_QualifyCommand)
#include "tst_qualifycommand.moc"
