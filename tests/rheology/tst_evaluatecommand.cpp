/*
 * Tests stored-test evaluation two ways: in process, and through the evaluate subcommand of the
 * command-line tool. The in-process test stores the shared ramp fixture, reads it back by name and
 * by id, and checks that the result equals evaluating the same samples in memory. Each CLI test
 * builds a fresh TestDatabase and stores a fixture. It then runs the binary under ROVUDAZE_BIN_DIR
 * with the database directory as working directory and compares exit code, stderr and stdout line
 * by line. Every CLI test skips when that variable is unset. A separate flow fixture drives the
 * flow-model output, and a hand-written initial.txt drives the station-settings cases.
 */
#include "rheology/storedevaluation.h"
#include "store/testinfotable.h"
#include "store/testresulttable.h"
#include "support/rampfixture.h"
#include "support/testdatabase.h"
#include <QProcess>
#include <QtTest>

using namespace store;

using namespace rheology;

namespace {

using rampfixture::kTestName;

// Name under which storeFlowFixture stores its test; the flow-model tests pass it to --test.
const QString kFlowTestName = QStringLiteral("FLOW TEST");

// Ramp 1: five points near tauY 10, K 2, n 0.5 (dyn/cm², 1/s); ramp 2
// three points (too few for the flow models); ramp 3 closes ramp 2.
void storeFlowFixture(DatabaseConnection *connection)
{
    TestInfoRow info;
    info.testName = kFlowTestName;
    info.bobRadius = 1.7245;
    // The returned id ties every result row below to this test; the result rows store it as a
    // double in testId.
    const qint64 testId = TestInfoTable(connection).insert(info);
    TestResultTable results(connection);
    // Running clock: each row is 30 s after the previous one, so ramp 1's opening row is at 30 s
    // and its five samples run from 60 s to 180 s.
    double t = 0;
    // typeId 1 marks a ramp sample; the type-0 row that opens each ramp is not a fitted point.
    auto add = [&](double ramp, double rate, double stress, double type) {
        TestResultRow s;
        s.testId = double(testId);
        s.rampNo = ramp;
        s.resultTime = t += 30;
        s.shearRate = rate;
        s.shearStress = stress;
        s.typeId = type;
        results.insert(s);
    };
    // Opening row of ramp 1; its 100/30 point stays out of the fits.
    add(1, 100, 30, 0);
    const double rates[] = {5.11, 51.1, 170.3, 511.0, 1021.8};
    const double stresses[] = {14.6, 24.2, 36.3, 55.0, 74.1};
    for (int i = 0; i < 5; ++i)
        add(1, rates[i], stresses[i], 1);
    // Ramp 2's samples lie on stress = 2 × rate, enough for a power law but only three points, one
    // short of the four either flow model needs.
    add(2, 100, 10, 0);
    for (double rate : {20.0, 60.0, 180.0})
        add(2, rate, 2 * rate, 1);
    // Ramp 3 has no samples of its own, so the flow-model output has rows only for ramps 1 and 2.
    add(3, 100, 10, 0);
}

// Outcome of one CLI run. exitCode stays -1 after a timeout or an abnormal exit, so a hang or a
// crash fails every exit-code comparison.
struct CliRun
{
    int exitCode = -1;
    QString out, err;
};

// Runs the evaluate subcommand in dir. The tool looks there for its database and for initial.txt,
// which noDatabaseHere and brokenStationSettingsRefused rely on.
CliRun runCli(const QString &dir, const QStringList &arguments)
{
    CliRun run;
    QProcess p;
    p.setWorkingDirectory(dir);
    // Every caller checks ROVUDAZE_BIN_DIR and skips before getting here, so the path always has a
    // directory in front.
    p.start(qEnvironmentVariable("ROVUDAZE_BIN_DIR") + QStringLiteral("/tools/rovudaze-cli"),
            QStringList{QStringLiteral("evaluate")} + arguments);
    // After 60 s the run is abandoned with exit code -1 and empty output; the QProcess destructor
    // then kills the child.
    if (!p.waitForFinished(60000))
        return run;
    // A crashed process reports -1 instead of whatever exitCode() holds after the crash.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

} // namespace

class tst_EvaluateCommand : public QObject
{
    Q_OBJECT
private slots:
    void storedTestEvaluatesLikeItsSamples_data();
    void storedTestEvaluatesLikeItsSamples();
    void csvOutput_data();
    void csvOutput();
    void tableOutput();
    void flowModelCsv_data();
    void flowModelCsv();
    void flowModelTable();
    void refusals_data();
    void refusals();
    void noDatabaseHere();
    void brokenStationSettingsRefused_data();
    void brokenStationSettingsRefused();
};

// Data rows come from addBackendRows in the test-database support code.
void tst_EvaluateCommand::storedTestEvaluatesLikeItsSamples_data()
{
    addBackendRows();
}

// The stored test reads back as its samples evaluate, by hand (see
// rampfixture.h): ramp 1 accepted, ramp 2 without a result, ramp 3 rejected.
void tst_EvaluateCommand::storedTestEvaluatesLikeItsSamples()
{
    OPEN_BACKEND_DATABASE(db);
    const qint64 id = rampfixture::store(db.connection());

    // Lookup by name must find the test just stored and carry back its id and bob radius.
    const StoredTestEvaluation stored = EvaluateStoredTest(db.connection(), kTestName);
    QVERIFY(stored.found);
    QCOMPARE(stored.info.testId, id);
    QCOMPARE(stored.info.bobRadius, rampfixture::kBobRadius);
    // The database round trip changes nothing: the same as the samples in memory.
    TestInfoRow info;
    info.bobRadius = rampfixture::kBobRadius;
    // Only bobRadius is copied into info, so this equality holds only if the stored evaluation
    // needs no other info field.
    QVERIFY(stored.evaluation == EvaluateRamps(info, rampfixture::samples()));
    // The by-name result and the by-id path (EvaluateRamps on a connection) must meet the same
    // expectations.
    for (const RampEvaluation &ev : {stored.evaluation, EvaluateRamps(db.connection(), id)}) {
        QCOMPARE(ev.lastRamp, 3);
        QCOMPARE(ev.results.size(), 2);
        rampfixture::verifyRamp(ev.results[0], rampfixture::kRamp1);
        rampfixture::verifyRamp(ev.results[1], rampfixture::kRamp3);
        // Stops at the first evaluation that fails, so the same verifyRamp failures are not
        // reported twice.
        if (QTest::currentTestFailed())
            return;
    }

    // An unknown name, a 41-character name and an id with no rows each give an empty result rather
    // than an error.
    QVERIFY(!EvaluateStoredTest(db.connection(), QStringLiteral("NO SUCH TEST")).found);
    QVERIFY(!EvaluateStoredTest(db.connection(), QString(41, QLatin1Char('X'))).found);
    QVERIFY(EvaluateRamps(db.connection(), id + 1000).results.isEmpty());
}

// units goes to --units as written, so the "SI" row also shows that the unit system name is
// matched without regard to case.
void tst_EvaluateCommand::csvOutput_data()
{
    QTest::addColumn<QString>("units");
    QTest::addColumn<QString>("temperatureHeader");
    QTest::addColumn<QString>("temperature");
    QTest::addColumn<QStringList>("consistencies");
    // K', Kv, K'slot of ramp 1 in lbf·s^n/100 ft²: 1.0000, 0.9748, 1.0996
    // (rampfixture.h); 212 °F is 100 °C.
    QTest::newRow("cgs") << "cgs"
                         << "Temp (F°)"
                         << "212" << QStringList{"1.0000", "0.9748", "1.0996"};
    // In ei and si the consistencies come out in a zero-padded field with one decimal instead of
    // cgs's four decimals.
    QTest::newRow("ei") << "ei"
                        << "Temp (F°)"
                        << "212" << QStringList{"0001.0", "0001.0", "0001.1"};
    QTest::newRow("si") << "SI"
                        << "Temp (C°)"
                        << "100" << QStringList{"0001.0", "0001.0", "0001.1"};
}

void tst_EvaluateCommand::csvOutput()
{
    QFETCH(QString, units);
    QFETCH(QString, temperatureHeader);
    QFETCH(QString, temperature);
    QFETCH(QStringList, consistencies);
    if (qEnvironmentVariableIsEmpty("ROVUDAZE_BIN_DIR"))
        QSKIP("ROVUDAZE_BIN_DIR not set");
    TestDatabase db;
    rampfixture::store(db.connection());
    // The fixture from rampfixture.h, evaluated in the row's unit system with CSV output.
    const CliRun run = runCli(db.dir(), {"--test", kTestName, "--units", units, "--format", "csv"});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 5); // header, 3 ramp rows, final newline
    QCOMPARE(lines[0],
             QStringLiteral("Seq. Step,Time (Min),%1,n',K' lbf-s^n /100 ft2,Coef. Detn. (R^2),"
                            "Kv lbf-s^n /100 ft2,K'slot lbf-s^n /100 ft2,Visc @40 1/S (cP),"
                            "Visc @100 1/S (cP),Visc @170 1/S (cP),pH")
                 .arg(temperatureHeader));
    const QStringList row1 = lines[1].split(QLatin1Char(','));
    // Twelve fields, one per header column, ending with pH.
    QCOMPARE(row1.size(), 12);
    // Closed at 150 s (2.5 min, shown "3."); viscosities 120.4, 83.4 and 67.5 cP.
    QCOMPARE(row1,
             (QStringList{"1", "3.", temperature, "0.6000", consistencies[0], "1.0000", consistencies[1],
                          consistencies[2], "120", "83", "67", "8.0"}));
    QCOMPARE(lines[2], QStringLiteral(",,,,,,,,,,,")); // ramp 2: no result
    // Rejected ramp 3 keeps step, time, temperature and n'. It prints N/A in all seven
    // consistency, R² and viscosity columns and leaves pH empty.
    QCOMPARE(lines[3], QStringLiteral("3,6.,%1,6.0000,N/A,N/A,N/A,N/A,N/A,N/A,N/A,").arg(temperature));
    QCOMPARE(lines[4], QString());
}

void tst_EvaluateCommand::tableOutput()
{
    if (qEnvironmentVariableIsEmpty("ROVUDAZE_BIN_DIR"))
        QSKIP("ROVUDAZE_BIN_DIR not set");
    TestDatabase db;
    rampfixture::store(db.connection());
    const CliRun run = runCli(db.dir(), {"--test", kTestName}); // no initial.txt: CGS
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 5);
    QVERIFY(lines[0].startsWith(QStringLiteral("Seq. Step  Time (Min)  Temp (F°)  n'")));
    // Ramp 2 has no result and comes out as an empty line in the table as well.
    QCOMPARE(lines[2], QString());
    // Cells line up under their headers.
    const int nPrimeColumn = int(lines[0].indexOf(QStringLiteral("n'")));
    // Values start in the same column as their header: n' is 0.6000 for ramp 1 and 6.0000 for ramp
    // 3.
    QCOMPARE(lines[1].mid(nPrimeColumn, 6), QStringLiteral("0.6000"));
    QCOMPARE(lines[3].mid(nPrimeColumn, 6), QStringLiteral("6.0000"));
    // Twelve space-separated tokens require each cell of ramp 1 to be a single token without
    // blanks.
    QCOMPARE(lines[1].split(QLatin1Char(' '), Qt::SkipEmptyParts).size(), 12);
}

// Expected values worked out independently (weighted least squares by a
// one-dimensional search over n, covariance from the Jacobian, t(0.975, 2)
// = 4.30265 and t(0.975, 3) = 3.18245 from tables).
void tst_EvaluateCommand::flowModelCsv_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("units");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QVector<double>>("expected");
    // cgs Herschel-Bulkley figures in header order: yield stress and its ci95, k and its ci95, n
    // and its ci95, then r2.
    const QVector<double> hb = {10.150391591477188, 0.8992867410467373,  1.9533094788591696, 0.38301365201189813,
                                0.5032800869934102, 0.02868715990103519, 0.9999505431087693};
    QTest::newRow("herschel-bulkley, cgs") << "herschel-bulkley"
                                           << "cgs"
                                           << "ramp,yield_stress,yield_stress_ci95,k,k_ci95,n,n_ci95,r2" << hb;
    // SI: Pa and Pa·s^n are a tenth of dyn/cm² and dyn·s^n/cm².
    QTest::newRow("herschel-bulkley, si")
        << "herschel-bulkley"
        << "si"
        << "ramp,yield_stress,yield_stress_ci95,k,k_ci95,n,n_ci95,r2"
        << QVector<double>{hb[0] / 10, hb[1] / 10, hb[2] / 10, hb[3] / 10, hb[4], hb[5], hb[6]};
    // Bingham figures in cgs: yield stress and its ci95, plastic viscosity and its ci95, then r2.
    // The r2 near 0.90 comes from a straight line fitted to curved points.
    QTest::newRow("bingham, cgs") << "bingham"
                                  << "cgs"
                                  << "ramp,yield_stress,yield_stress_ci95,plastic_viscosity,plastic_viscosity_ci95,r2"
                                  << QVector<double>{16.865949407244667, 8.367679269209699, 6.661996970049761,
                                                     4.209688822847382, 0.903231330659674};
}

void tst_EvaluateCommand::flowModelCsv()
{
    QFETCH(QString, model);
    QFETCH(QString, units);
    QFETCH(QString, header);
    QFETCH(QVector<double>, expected);
    if (qEnvironmentVariableIsEmpty("ROVUDAZE_BIN_DIR"))
        QSKIP("ROVUDAZE_BIN_DIR not set");
    TestDatabase db;
    storeFlowFixture(db.connection());
    const CliRun run =
        runCli(db.dir(), {"--test", kFlowTestName, "--model", model, "--format", "csv", "--units", units});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4); // header, ramps 1 and 2, final newline
    QCOMPARE(lines[0], header);
    const QStringList fields = lines[1].split(QLatin1Char(','));
    // One field for the ramp number, plus one per expected figure.
    QCOMPARE(fields.size(), expected.size() + 1);
    QCOMPARE(fields[0], QStringLiteral("1"));
    for (int i = 0; i < expected.size(); ++i) {
        bool ok = false;
        const double value = fields[i + 1].toDouble(&ok);
        // Each figure must parse as a number and agree to within a relative 1e-5; the failure
        // message names the column.
        QVERIFY2(ok && std::fabs(value - expected[i]) <= 1e-5 * std::fabs(expected[i]),
                 qPrintable(QStringLiteral("%1: %2, expected %3")
                                .arg(header.split(',')[i + 1], fields[i + 1])
                                .arg(expected[i], 0, 'g', 10)));
    }
    // Ramp 2 has a power law but too few points for either model.
    QCOMPARE(lines[2], QStringLiteral("2") + QString(expected.size(), QLatin1Char(',')));
    QCOMPARE(lines[3], QString());
}

void tst_EvaluateCommand::flowModelTable()
{
    if (qEnvironmentVariableIsEmpty("ROVUDAZE_BIN_DIR"))
        QSKIP("ROVUDAZE_BIN_DIR not set");
    TestDatabase db;
    storeFlowFixture(db.connection());
    // The model name is given in capitals, so --model also ignores case.
    const CliRun run = runCli(db.dir(), {"--test", kFlowTestName, "--model", "HERSCHEL-BULKLEY", "--units", "ei"});
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4);
    // Table headers carry the unit in parentheses, and with ei the stresses are in lbf/100 ft2.
    QVERIFY2(lines[0].startsWith(QStringLiteral("ramp  yield_stress (lbf/100 ft2)  yield_stress_ci95 (lbf/100 ft2)  "
                                                "k (lbf-s^n/100 ft2)")),
             qPrintable(lines[0]));
    const int kColumn = int(lines[0].indexOf(QStringLiteral("k (")));
    // Expected k cell: the cgs fit's k rescaled as shown, printed to 6 significant digits and cut
    // to the 6 characters taken from the row.
    QCOMPARE(lines[1].mid(kColumn, 6), QString::number(1.9533094788591696 * 100 / 478.8, 'g', 6).left(6));
    // Where the CSV leaves ramp 2 blank, the table prints the status text, the one
    // flowFitStatusText gives for TooFewPoints.
    QCOMPARE(lines[2], QStringLiteral("2     fewer than 4 points"));
}

// Exit code 1 when well-formed arguments name no stored test, 2 for missing or bad arguments. Each
// message is matched as a substring of stderr.
void tst_EvaluateCommand::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown test") << QStringList{"--test", "NOT STORED"} << 1 << "no test named \"NOT STORED\"";
    QTest::newRow("no test given") << QStringList{} << 2 << "--test NAME is required";
    QTest::newRow("bad units") << QStringList{"--test", "X", "--units", "mks"} << 2 << "unknown unit system \"mks\"";
    QTest::newRow("bad format") << QStringList{"--test", "X", "--format", "xml"} << 2 << "unknown format \"xml\"";
    QTest::newRow("bad model") << QStringList{"--test", "X", "--model", "casson"} << 2 << "unknown model \"casson\"";
    // Only the option's name is matched, so the wording around it is not pinned down.
    QTest::newRow("unknown option") << QStringList{"--test", "X", "--fast"} << 2 << "fast";
}

void tst_EvaluateCommand::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    if (qEnvironmentVariableIsEmpty("ROVUDAZE_BIN_DIR"))
        QSKIP("ROVUDAZE_BIN_DIR not set");
    TestDatabase db;
    rampfixture::store(db.connection());
    const CliRun run = runCli(db.dir(), arguments);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // A refused run prints nothing on stdout.
    QCOMPARE(run.out, QString());
}

void tst_EvaluateCommand::noDatabaseHere()
{
    if (qEnvironmentVariableIsEmpty("ROVUDAZE_BIN_DIR"))
        QSKIP("ROVUDAZE_BIN_DIR not set");
    // An empty temporary directory as working directory gives exit code 1, not 2, because the
    // arguments themselves are valid.
    QTemporaryDir empty;
    const CliRun run = runCli(empty.path(), {"--test", "ANY"});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("no database")), qPrintable(run.err));
    QVERIFY(QDir(empty.path()).entryList(QDir::Files).isEmpty()); // nothing created
}

// A station settings file that is there but cannot be read is refused, not
// read as CGS: the numbers would come out in units the station does not use.
void tst_EvaluateCommand::brokenStationSettingsRefused_data()
{
    // Raw bytes written as initial.txt: nine numbers, one per line, with the ninth giving the unit
    // system; 2 selects EI, as the last row shows.
    QTest::addColumn<QByteArray>("initial");
    QTest::addColumn<QString>("says"); // empty: evaluated
    // CRLF line ends. Reading stops at the first non-number, so only the two lines before "x"
    // count.
    QTest::newRow("word on line 3") << QByteArray(" 1\r\n 0\r\n x\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 2\r\n")
                                    << "holds 2 of its 9 numbers (line 3 holds \"x\"";
    QTest::newRow("short") << QByteArray(" 1\r\n 0\r\n") << "holds 2 of its 9 numbers";
    // An empty file is present but holds no numbers, so it is refused rather than treated as
    // absent.
    QTest::newRow("empty") << QByteArray() << "holds 0 of its 9 numbers";
    // The unit system must be written as a whole number: "2.0" is refused while "2" is accepted.
    QTest::newRow("decimal unit system") << QByteArray(" 0\n 0\n 0\n 0\n 0\n 0\n 0\n 0\n 2.0\n")
                                         << "(line 9 holds \"2.0\"";
    QTest::newRow("unknown unit system") << QByteArray(" 0\n 0\n 0\n 0\n 0\n 0\n 0\n 0\n 7\n")
                                         << "gives the unit system as 7";
    // An empty message means the run must succeed, here with EI units in the output.
    QTest::newRow("EI") << QByteArray(" 0\n 0\n 0\n 0\n 0\n 0\n 0\n 0\n 2\n") << "";
}

void tst_EvaluateCommand::brokenStationSettingsRefused()
{
    QFETCH(QByteArray, initial);
    QFETCH(QString, says);
    if (qEnvironmentVariableIsEmpty("ROVUDAZE_BIN_DIR"))
        QSKIP("ROVUDAZE_BIN_DIR not set");
    TestDatabase db;
    rampfixture::store(db.connection());
    QFile file(QDir(db.dir()).filePath("initial.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(initial);
    file.close();
    // Bingham output is used because its table shows the stress unit, which reveals the unit
    // system in effect.
    const QStringList arguments{"--test", kTestName, "--model", "bingham"};
    const CliRun run = runCli(db.dir(), arguments);
    if (says.isEmpty()) {
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains("lbf/100 ft2"), qPrintable(run.out));
        return;
    }
    // Exit code 2, as for bad arguments. The message names the file, what is wrong with it, and
    // --units as the way around it.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("initial.txt") && run.err.contains(says) && run.err.contains("--units"),
             qPrintable(run.err));
    QCOMPARE(run.out, QString());
    // Told the units, it does not need the file.
    const CliRun told = runCli(db.dir(), arguments + QStringList{"--units", "ei"});
    QCOMPARE(told.exitCode, 0);
    QVERIFY2(told.out.contains("lbf/100 ft2"), qPrintable(told.out));
}

QTEST_GUILESS_MAIN(tst_EvaluateCommand)
#include "tst_evaluatecommand.moc"
