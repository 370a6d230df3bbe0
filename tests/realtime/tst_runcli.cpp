// rovudaze-cli run as a program: options are checked before anything is
// stored, and what is accepted is stored as given.
#include "support/clirun.h"
#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Rows of one query on the folder's database, fields joined by '|'.
QStringList rowsOf(const QString &dir, const QString &sql)
{
    // The rows of a single query are returned. An unopenable database or a failed query gives an
    // empty list, which makes the count comparisons below fail.
    QStringList rows;
    {
        // This uses the same connection name as the resume test's helper. The handle is scoped the
        // same way, so removeDatabase runs with nothing left open.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(QDir(dir).filePath(QStringLiteral("KX720pH.db")));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql)) {
                while (q.next()) {
                    QStringList fields;
                    for (int i = 0; i < q.record().count(); ++i)
                        fields << q.value(i).toString();
                    rows << fields.join(QLatin1Char('|'));
                }
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return rows;
}

// These are a complete valid simulated run's options. Rows append to them, and a later --test
// replaces "Checked", which the queries for 'Whole' and 'Required' rely on.
const QStringList kBase = {"run", "--unit", "1", "--sequence", "Quick demo", "--test", "Checked", "--simulate"};

} // namespace

class TestRunCli : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const CliResult init = runCli(m_dir.path(), {"init", "--examples"});
        QVERIFY2(init.exitCode == 0, qPrintable(init.err));
    }

    // Each row is extra options that make the whole command refused, together with the option name
    // that the error must carry after the "rovudaze-cli run: " prefix.
    void refusedBeforeAnythingIsStored_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");
        // Forty-one characters, refused for the fluid, the researcher and an additive's lot.
        const QString long41(41, u'x');
        // --max-hours must be a finite number above zero; both 1e12 and 87600.5, just over ten
        // years of 8760 hours, are refused.
        QTest::newRow("max-hours inf") << QStringList{"--max-hours", "inf"} << "--max-hours";
        QTest::newRow("max-hours nan") << QStringList{"--max-hours", "nan"} << "--max-hours";
        QTest::newRow("max-hours abc") << QStringList{"--max-hours", "abc"} << "--max-hours";
        QTest::newRow("max-hours -1") << QStringList{"--max-hours", "-1"} << "--max-hours";
        QTest::newRow("max-hours 0") << QStringList{"--max-hours", "0"} << "--max-hours";
        QTest::newRow("max-hours 1e12") << QStringList{"--max-hours", "1e12"} << "--max-hours";
        QTest::newRow("max-hours above ten years") << QStringList{"--max-hours", "87600.5"} << "--max-hours";
        QTest::newRow("extra argument") << QStringList{"extra"} << "unexpected argument";
        // The 35 follows the value of --fluid, so it is a stray positional argument.
        QTest::newRow("extra argument after an option") << QStringList{"--fluid", "HPG", "35"} << "unexpected argument";
        // Test names may not be blank or carry control, bidirectional or zero-width characters.
        // The newline row shows a name that would add a line shaped like the runs listing.
        QTest::newRow("test of blanks") << QStringList{"--test", "   "} << "--test";
        QTest::newRow("test with a newline") << QStringList{"--test", "Gel\n7 | unit 3 | forged"} << "--test";
        QTest::newRow("test with a tab") << QStringList{"--test", "Gel\t1"} << "--test";
        QTest::newRow("test with an override")
            << QStringList{"--test", QString("Gel") + QChar(0x202E) + "fdp.exe"} << "--test";
        QTest::newRow("test with an isolate") << QStringList{"--test", QString(QChar(0x2066)) + "Gel"} << "--test";
        QTest::newRow("test with a zero-width space")
            << QStringList{"--test", QString("Ge") + QChar(0x200B) + "l"} << "--test";
        // Inside the name: a leading one is dropped on decoding the argument.
        QTest::newRow("test with a byte order mark")
            << QStringList{"--test", QString("Ge") + QChar(0xFEFF) + "l"} << "--test";
        // pH takes a '.' decimal point and a finite value. 14 is accepted below, while 14.5 and
        // -0.1 are refused.
        QTest::newRow("ph-before abc") << QStringList{"--ph-before", "abc"} << "--ph-before";
        QTest::newRow("ph-before 1e999") << QStringList{"--ph-before", "1e999"} << "--ph-before";
        QTest::newRow("ph-before 7,2") << QStringList{"--ph-before", "7,2"} << "--ph-before";
        QTest::newRow("ph-after 14.5") << QStringList{"--ph-after", "14.5"} << "--ph-after";
        QTest::newRow("ph-after -0.1") << QStringList{"--ph-after", "-0.1"} << "--ph-after";
        QTest::newRow("ph-after empty") << QStringList{"--ph-after", ""} << "--ph-after";
        // A bad first additive refuses the command even though the second one is valid.
        QTest::newRow("additive without a name")
            << QStringList{"--additive", ":30:ppt:L1", "--additive", "XL:2:gpt:L2"} << "--additive";
        // The concentration must be a whole finite number with a '.' point, not negative, and with
        // no trailing text, as "12abc" shows.
        QTest::newRow("additive 3,5") << QStringList{"--additive", "HPG:3,5:ppt:L1"} << "--additive";
        QTest::newRow("additive abc") << QStringList{"--additive", "HPG:abc:ppt:L1"} << "--additive";
        QTest::newRow("additive 12abc") << QStringList{"--additive", "HPG:12abc:ppt:L1"} << "--additive";
        QTest::newRow("additive no concentration") << QStringList{"--additive", "HPG"} << "--additive";
        QTest::newRow("additive negative") << QStringList{"--additive", "HPG:-1:ppt:L1"} << "--additive";
        QTest::newRow("additive infinite") << QStringList{"--additive", "HPG:inf:ppt:L1"} << "--additive";
        QTest::newRow("additive 1e999") << QStringList{"--additive", "HPG:1e999:ppt:L1"} << "--additive";
        QTest::newRow("additive lot of 41") << QStringList{"--additive", "HPG:3:ppt:" + long41} << "--additive";
        // These are eleven valid additives, A0 to A10, so only their count is at fault; ten are
        // accepted in tenAdditivesAreAllStored.
        QStringList eleven;
        for (int i = 0; i < 11; ++i)
            eleven << "--additive" << QStringLiteral("A%1:1:ppt:L").arg(i);
        QTest::newRow("eleven additives") << eleven << "--additive";
        QTest::newRow("fluid of 41") << QStringList{"--fluid", long41} << "--fluid";
        QTest::newRow("researcher of 41") << QStringList{"--researcher", long41} << "--researcher";
        QTest::newRow("notes of 1001") << QStringList{"--notes", QString(1001, u'n')} << "--notes";
        // The error names the failing part of MIN_CP:MINUTES[@RATE]. Here "2o0" has a letter o,
        // and a rate must be finite and above zero.
        QTest::newRow("require a letter") << QStringList{"--require", "2o0:120"} << "--require MIN_CP";
        QTest::newRow("require negative minutes") << QStringList{"--require", "200:-5"} << "--require MINUTES";
        QTest::newRow("require rate 0") << QStringList{"--require", "200:120@0"} << "--require RATE";
        QTest::newRow("require rate nan") << QStringList{"--require", "200:120@nan"} << "--require RATE";
        QTest::newRow("require without minutes") << QStringList{"--require", "200"} << "--require";
    }
    // TEST_INFO must still be empty afterwards. This holds in the shared folder only because the
    // slots that store tests are declared, and so run, after this one.
    void refusedBeforeAnythingIsStored()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        const CliResult r = runCli(m_dir.path(), kBase + arguments);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("rovudaze-cli run: " + says + ":"), qPrintable(r.err));
        QCOMPARE(rowsOf(m_dir.path(), "SELECT COUNT(*) FROM TEST_INFO"), QStringList{"0"});
    }

    // A ports.ini that cannot be read is refused, naming it, rather than
    // leaving the unit on its default device (/dev/ttyS0 for "Comm 1").
    void unusablePortFileRefused_data()
    {
        QTest::addColumn<QByteArray>("ports");
        QTest::addColumn<QString>("says");
        QTest::newRow("garbage line") << QByteArray("[ports]\nthis is not a setting\n") << "line 2";
        QTest::newRow("port 13") << QByteArray("[ports]\n13=/dev/ttyUSB0\n") << "line 2";
        QTest::newRow("port word") << QByteArray("; lab\n[ports]\none=/dev/ttyUSB0\n") << "line 3";
        QTest::newRow("no device") << QByteArray("[ports]\n1=\n") << "line 2";
        QTest::newRow("binary") << QByteArray("\x7f"
                                              "ELF\x02\x01\x00\x00",
                                              8)
                                << "not a settings file";
    }
    void unusablePortFileRefused()
    {
        QFETCH(QByteArray, ports);
        QFETCH(QString, says);
        // Each row gets its own folder, so its ports.ini never reaches the shared folder's runs.
        QTemporaryDir dir;
        QCOMPARE(runCli(dir.path(), {"init", "--examples"}).exitCode, 0);
        QFile initial(QDir(dir.path()).filePath("initial.txt"));
        QVERIFY(initial.open(QIODevice::WriteOnly));
        // Nine lines, the last being 1, the unit system value that the unit-system test runs as
        // CGS.
        initial.write(" 1\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 1\r\n");
        initial.close();
        QFile file(QDir(dir.path()).filePath("ports.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ports);
        file.close();
        // Without --simulate the unit's port comes from ports.ini. The error must name the file
        // and the line, and must not mention a default device.
        const CliResult r = runCli(dir.path(), {"run", "--unit", "1", "--sequence", "Quick demo", "--test", "Ported"});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("ports.ini") && r.err.contains(says) && !r.err.contains("ttyS"), qPrintable(r.err));
        QCOMPARE(rowsOf(dir.path(), "SELECT COUNT(*) FROM TEST_INFO"), QStringList{"0"});

        // A readable file is used: its device, not the default, is opened.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // This rewrite is valid: it has a comment line, spaces around '=', and a device path
        // inside the folder that does not exist.
        file.write("; the lab's adapters\n[ports]\n1 = " + QDir(dir.path()).filePath("no-such-tty").toUtf8() + "\n");
        file.close();
        const CliResult used =
            runCli(dir.path(), {"run", "--unit", "1", "--sequence", "Quick demo", "--test", "Ported"});
        // Exit code 1 with "cannot be opened", and no mention of ports.ini, shows the file was
        // accepted and its device tried; still no test is stored.
        QCOMPARE(used.exitCode, 1);
        QVERIFY2(used.err.contains("cannot be opened") && !used.err.contains("ports.ini"), qPrintable(used.err));
        QCOMPARE(rowsOf(dir.path(), "SELECT COUNT(*) FROM TEST_INFO"), QStringList{"0"});
    }

    void helpListsEveryOption()
    {
        const CliResult r = runCli(m_dir.path(), {"run", "--help"});
        QCOMPARE(r.exitCode, 0);
        // Each option must appear with its argument placeholder as spelled here.
        for (const char *option :
             {"--unit N", "--sequence NAME", "--test NAME", "--port DEVICE", "--simulate", "--fluid TEXT",
              "--researcher TEXT", "--rotor TEXT", "--bob TEXT", "--ph-before PH", "--ph-after PH", "--notes TEXT",
              "--additive NAME:CONC:UNIT:LOT", "--max-hours H", "--require MIN_CP:MINUTES[@RATE]"})
            QVERIFY2(r.out.contains(QLatin1String(option)), option);
    }

    // An unknown unit system in initial.txt is read as CGS and said so,
    // rather than leaving the results table without labels or values.
    void unknownUnitSystemRunsAsCgs_data()
    {
        QTest::addColumn<QByteArray>("unitSystem");
        QTest::newRow("0") << QByteArray("0");
        QTest::newRow("7") << QByteArray("7");
        // Any value other than 1 is unknown, up to the largest int.
        QTest::newRow("2147483647") << QByteArray("2147483647");
    }
    void unknownUnitSystemRunsAsCgs()
    {
        QFETCH(QByteArray, unitSystem);
        QTemporaryDir dir;
        QCOMPARE(runCli(dir.path(), {"init", "--examples"}).exitCode, 0);
        // The helper writes initial.txt with the given unit system on its ninth line, runs a
        // simulated test, and keeps only the output after the first "samples stored." line.
        const auto resultsTable = [&](const QByteArray &system, const QString &test) {
            QFile initial(QDir(dir.path()).filePath("initial.txt"));
            if (!initial.open(QIODevice::WriteOnly)
                || initial.write(" 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n " + system + "\r\n") < 0)
                return CliResult{};
            initial.close();
            CliResult r =
                runCli(dir.path(), {"run", "--unit", "1", "--sequence", "Quick demo", "--test", test, "--simulate"});
            r.out = r.out.section(QStringLiteral("samples stored.\n"), 1); // the table after the summary
            return r;
        };
        // A CGS baseline must run without any unit-system warning.
        const CliResult cgs = resultsTable("1", "In CGS");
        QCOMPARE(cgs.exitCode, 0);
        QVERIFY(!cgs.err.contains("unit system"));
        const CliResult unknown = resultsTable(unitSystem, "Unknown units");
        QCOMPARE(unknown.exitCode, 0);
        // The warning quotes the value as read and says it was set to CGS.
        QVERIFY2(unknown.err.contains("unit system as " + unitSystem) && unknown.err.contains("set to CGS"),
                 qPrintable(unknown.err));
        QVERIFY2(cgs.out.contains("Temp (F") && cgs.out.contains("\n1 | "), qPrintable(cgs.out));
        // The whole table must match the CGS one, labels and values alike, since both simulated
        // runs produce the same samples.
        QCOMPARE(unknown.out, cgs.out);
    }

    // The lot keeps its colons, every additive is stored, numbers as given.
    void acceptedOptionsAreStoredWhole()
    {
        // A limit of 0.01 h is 36 s of simulated time. Additives split on their first three
        // colons: "LOT:1:2:3" stays one lot, "XL:3.5:gpt:" has an empty lot, and "BR:1e-2" has
        // neither unit nor lot.
        const CliResult r = runCli(m_dir.path(),
                                   kBase
                                       + QStringList{"--test", "Whole", "--max-hours", "0.01", "--additive",
                                                     "HPG:30:ppt:LOT:1:2:3", "--additive", "XL:3.5:gpt:", "--additive",
                                                     "BR:1e-2", "--ph-before", "14", "--ph-after", "6.25"});
        QVERIFY2(r.exitCode == 3, qPrintable(r.out + r.err)); // stopped at the simulated-time limit
        // TESTADD_ID order matches the order given on the command line, and 1e-2 reads back as
        // 0.01.
        QCOMPARE(rowsOf(m_dir.path(),
                        "SELECT ADDITIVE_NM, ADD_CONCEN, ADD_UNIT, ADD_LOTNO FROM TEST_ADDITIVE "
                        "ORDER BY TESTADD_ID"),
                 (QStringList{"HPG|30|ppt|LOT:1:2:3", "XL|3.5|gpt|", "BR|0.01||"}));
        // 14 is accepted as the upper pH bound.
        QCOMPARE(rowsOf(m_dir.path(), "SELECT PRETEST_PH, POSTTEST_PH FROM TEST_INFO WHERE TEST_NAME = 'Whole'"),
                 QStringList{"14|6.25"});
    }

    // The job requirement goes in with the test, and qualify judges the
    // test by it: the simulated fluid never reaches 999999 cP.
    void requirementStoredWithTheTest()
    {
        // The requirement is MIN_CP 999999, 90.5 minutes at a rate of 170.3.
        const CliResult r =
            runCli(m_dir.path(),
                   kBase + QStringList{"--test", "Required", "--max-hours", "0.01", "--require", "999999:90.5@170.3"});
        QVERIFY2(r.exitCode == 3, qPrintable(r.out + r.err)); // stopped at the simulated-time limit
        // BREAK_VISC stays empty and PERSIST_MIN is 5, though neither was given on the command
        // line.
        QCOMPARE(rowsOf(m_dir.path(),
                        "SELECT r.SHEAR_RATE, r.MIN_VISC, r.REQUIRED_MIN, r.BREAK_VISC, r.PERSIST_MIN "
                        "FROM JOB_REQUIREMENT r JOIN TEST_INFO t ON t.TEST_ID = r.TEST_ID "
                        "WHERE t.TEST_NAME = 'Required'"),
                 QStringList{"170.3|999999|90.5||5"});
        // qualify exits 1 when the test fails its requirement.
        const CliResult q = runCli(m_dir.path(), {"qualify", "--test", "Required", "--format", "csv"});
        QVERIFY2(q.exitCode == 1, qPrintable(q.out + q.err));
        // The line after the CSV header starts with the test's name, rate, minimum viscosity and
        // minutes, with one and two decimals respectively.
        QVERIFY2(q.out.section('\n', 1).startsWith("Required,170.3,999999.0,90.50,"), qPrintable(q.out));
        QVERIFY2(q.out.endsWith(",,0.00,,FAIL\n"), qPrintable(q.out));
    }

    // Ten additives fill the test information's additive table: all are
    // stored, in order (eleven are refused above).
    void tenAdditivesAreAllStored()
    {
        QTemporaryDir dir;
        QCOMPARE(runCli(dir.path(), {"init", "--examples"}).exitCode, 0);
        QStringList arguments = kBase + QStringList{"--test", "Ten additives", "--max-hours", "0.01"};
        QStringList expected;
        // For i = 3 the option is "A3:3:ppt:L3" and the expected row "A3|3|ppt|L3", since arg
        // fills every %1.
        for (int i = 1; i <= 10; ++i) {
            arguments << "--additive" << QStringLiteral("A%1:%1:ppt:L%1").arg(i);
            expected << QStringLiteral("A%1|%1|ppt|L%1").arg(i);
        }
        const CliResult r = runCli(dir.path(), arguments);
        QVERIFY2(r.exitCode == 3, qPrintable(r.out + r.err)); // stopped at the simulated-time limit
        // Filtering by test name and ordering by TESTADD_ID checks both that all ten are stored
        // and that their order is kept.
        QCOMPARE(rowsOf(dir.path(),
                        "SELECT a.ADDITIVE_NM, a.ADD_CONCEN, a.ADD_UNIT, a.ADD_LOTNO FROM TEST_ADDITIVE a "
                        "JOIN TEST_INFO t ON t.TEST_ID = a.TEST_ID WHERE t.TEST_NAME = 'Ten additives' "
                        "ORDER BY a.TESTADD_ID"),
                 expected);
    }
};

QTEST_GUILESS_MAIN(TestRunCli)
#include "tst_runcli.moc"
