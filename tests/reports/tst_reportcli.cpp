/*
 * Runs the rovudaze-cli program as a child process against one test database that initTestCase
 * fills once, and checks every report and export it writes. The brief text report is compared line
 * by line with hand-worked numbers. The brief and data PDFs are read back through pdftotext, the
 * Excel workbook is checked cell by cell, and the CSV value by value. Every command runs in the
 * database's folder, where the program looks for KX720pH.db, and writes its output there under a
 * relative name. The last slots check that bad arguments, an unknown test or a missing database
 * end with exit code 1, a message on standard error and no output file.
 */
#include "reportfixture.h"
#include "reports/briefreport.h"
#include "support/testdatabase.h"
#include "xlsxsheet.h"
#include <QProcess>
#include <QtTest>
#include <cmath>

using namespace store;

using namespace reports;

namespace {

// Outcome of one CLI run. exitCode stays -1 when the program did not finish in time or did not
// exit normally, so a test comparing it with 0 or 1 fails in both cases.
struct Result
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Path of the program under test, built from ROVUDAZE_BIN_DIR. initTestCase stops the whole test
// if no file is there.
QString cli()
{
    return QDir(qEnvironmentVariable("ROVUDAZE_BIN_DIR")).filePath(QStringLiteral("tools/rovudaze-cli"));
}

// Runs the program in dir with the given arguments and, once it has ended, collects both output
// streams as UTF-8.
Result runCli(const QString &dir, const QStringList &arguments)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    // Dates in the reports follow the locale: one that every system has.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(environment);
    p.start(cli(), arguments);
    Result r;
    // Waits at most 120 s. On a timeout the returned Result keeps its defaults: exit code -1 and
    // empty output.
    if (!p.waitForFinished(120000))
        return r;
    // A crash is reported as -1 instead of whatever exitCode() holds, because exitCode() only
    // means something after a normal exit.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Text of a PDF in drawing order with blanks collapsed.
QString pdfText(const QString &file)
{
    QProcess p;
    // -raw keeps the content-stream order, and the trailing "-" sends the text to standard output.
    // simplified() turns every run of spaces and newlines into one space, which is why briefAsPdf
    // expects single-spaced rows. If pdftotext cannot run, the result is empty and the contains()
    // checks fail.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), file, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

// Returns an empty string when the file cannot be opened, so a missing output shows up as a
// comparison failure rather than a crash.
QString readText(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Two ramps of power-law data (n 0.6, K 2 dyn·s^n/cm²) between ordinary samples.
std::vector<TestResultRow> samples()
{
    std::vector<TestResultRow> rows;
    // t is raised before each sample is made, so the times run 30, 60, … 570 s. The 19 rows are
    // two ramps of five ordinary samples plus four steps each, followed by one last row.
    double t = 0;
    for (int ramp = 1; ramp <= 2; ++ramp) {
        for (int i = 0; i < 5; ++i)
            rows.push_back(makeSample(ramp - 1, 0, t += 30, 80 + ramp, 170, 2 * std::pow(170.0, 0.6), 0, 7.2));
        int step = 0;
        // The four steps of each ramp go down from 511 to 100 1/s and are numbered 1 to 4. Their
        // seventh argument is 1, which sets them apart from the ordinary samples.
        for (double rate : {511.0, 340.0, 170.0, 100.0}) {
            rows.push_back(makeSample(ramp, ++step, t += 30, 80 + ramp, rate, 2 * std::pow(rate, 0.6), 1, 7.2));
        }
    }
    // 0.1 + 0.2 is the double 0.30000000000000004. csv() expects that full form, while the brief
    // and the workbook show 0.3. The zero shear rate leaves this row with no viscosity cell in the
    // workbook.
    rows.push_back(makeSample(2, 0, t += 30, 90, 0, 12.5, 0, 0.1 + 0.2)); // zero rate, awkward pH
    return rows;
}

} // namespace

class TestReportCli : public QObject
{
    Q_OBJECT

    TestDatabase m_db;
    // The rows as stored, kept so the workbook and CSV checks can count them and compare against
    // them.
    std::vector<TestResultRow> m_samples;

    // The CLI runs in this folder, which holds the test database, and writes its outputs here
    // under relative names.
    QString dir() const { return m_db.dir(); }
    QString file(const QString &name) const { return QDir(dir()).filePath(name); }

private slots:
    // Fills the shared database once with one test, its two additives and the 19 samples. Guar is
    // copied from KCl and so shares lot L1. Every later slot reads this same test.
    void initTestCase()
    {
        QVERIFY2(QFile::exists(cli()), qPrintable(cli()));
        QVERIFY(m_db.isValid());
        TestInfoRow info;
        info.testName = QStringLiteral("CLI Test");
        info.fluidId = QStringLiteral("Slick-1");
        info.testTime = QDateTime(QDate(2024, 1, 2), QTime(8, 0, 0));
        info.bobNo = QStringLiteral("B1");
        info.bobRadius = 1.7245;
        info.safety = QStringLiteral("From the command line");
        TestAdditiveRow kcl;
        kcl.additiveName = QStringLiteral("KCl");
        kcl.concentration = 2.5;
        kcl.unit = QStringLiteral("%");
        kcl.lotNo = QStringLiteral("L1");
        TestAdditiveRow guar = kcl;
        guar.additiveName = QStringLiteral("Guar");
        guar.concentration = 40;
        guar.unit = QStringLiteral("ppt");
        m_samples = samples();
        storeTest(m_db.connection(), info, {kcl, guar}, m_samples);
    }

    // The whole text, worked out by hand. The samples are 9 a ramp, 30 s
    // apart; ramp k takes every sample with RAMP_NO <= k, so ramp 1 (the 14
    // samples up to 420 s) closes on the 15th: 450 s = 7.5 min ("008."),
    // 82 °F, pH 7.2; ramp 2 closes on the last, 19th sample: 570 s = 9.5 min
    // ("010."), 90 °F, pH 0.1 + 0.2 ("0.3").
    // Both ramps lie exactly on stress = 2 · rate^0.6: n' = 0.6, R² = 1,
    // K' = 2 dyn·s^n/cm² = 2 × 100 / 478.8 = 0.41771 lbf·s^n/100 ft². For bob
    // B1 (B = 1.8415 / 1.7245) the bob shear-rate correction is
    // (16.255721 / 16.961245)^0.6 = 0.9748305 and the slot factor
    // (2.2 / 1.8)^0.6 = 1.1279507 (rampfixture.h), so Kv = 1.9496610 dyn
    // = 0.40720 lbf and K'slot = 2.1991214 dyn = 0.45930 lbf; the viscosities
    // 100 · 2.1991214 · γ^-0.4 are 50.28, 34.85 and 28.19 cP at 40, 100 and
    // 170 1/s ("00.": 50., 35., 28.).
    // The command runs in the C locale, whose short date is "2 Jan 2024".
    void briefAsText()
    {
        const Result r = runCli(dir(), {"report", "brief", "--test", "CLI Test", "--text", "brief.txt"});
        QCOMPARE(r.exitCode, 0);
        TestReportData data;
        // Loads the test through the library as well, so a wrong number of ramps is reported apart
        // from a text mismatch.
        QVERIFY(loadTestReportData(m_db.connection(), QStringLiteral("CLI Test"), data).ok());
        QCOMPARE(data.ramps.results.size(), 2);
        const QString text = readText(file(QStringLiteral("brief.txt")));
        const QStringList expected = {
            "Test Report of KX720ph Viscometer.",
            "",
            "Experiment                 Test Name:             CLI Test",
            "                           Fluid ID:              Slick-1",
            "                           Test Time:             2 Jan 2024 08:00:00",
            "                           Researcher Name:       UNKOWN",
            "                           Rotor Number:          R1",
            "                           Bob Number:            B1",
            "                           Bob Radius (cm):       1.7245",
            "                           Bob Effective Length : 7.62",
            "                           Pre-Test pH:           7",
            "                           Post-Test pH:          7",
            "",
            "Description:",
            "From the command line",
            "",
            "Additives              Concentration           Units          Lot Number",
            "",
            "KCl    02.50    %    L1",
            "Guar    40.00    ppt    L1",
            "",
            "Comments         From the command line",
            "",
            "",
            "Results",
            "",
            "     Elapsed                    Coef.                  Calc.  Viscosity (cP) pH",
            "Shear  Time  Temp.   n'    K'   Detn.     Kv     K'slot via K' slot at (s^-1)   ",
            "Ramp  (min)   (F)               (R^2)   (lbf-s^n/ft^2)   40     100    170     ",
            "",
            "01   008.  082.0 0.600 0.41771 1.000  0.4072  0.4593    50.    35.    28.  7.2",
            "02   010.  090.0 0.600 0.41771 1.000  0.4072  0.4593    50.    35.    28.  0.3",
            "",
        };
        // Splitting on '\n' leaves an empty last element when the file ends in a newline; the
        // final "" in the expected list stands for it.
        QCOMPARE(text.split(QLatin1Char('\n')), expected);
    }

    void briefAsPdf()
    {
        const Result r = runCli(dir(), {"report", "brief", "--test", "CLI Test", "--pdf", "brief.pdf"});
        QCOMPARE(r.exitCode, 0);
        const QString text = pdfText(file(QStringLiteral("brief.pdf")));
        QVERIFY(text.contains(QStringLiteral("Test Report of KX720ph Viscometer.")));
        QVERIFY2(text.contains(QStringLiteral("Comments From the command line")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("01 008. 082.0 0.600 0.41771 1.000 0.4072 0.4593 50. 35. 28. 7.2")));
    }

    void excel()
    {
        const Result r = runCli(dir(), {"report", "excel", "--test", "CLI Test", "--out", "detail.xlsx"});
        QCOMPARE(r.exitCode, 0);
        XlsxSheet s;
        QVERIFY2(s.load(file(QStringLiteral("detail.xlsx"))), qPrintable(s.error()));
        // Rows 19 and 20 hold ramps 1 and 2, and row 21 holds the sample header. The 19 samples
        // therefore fill rows 22 to 40, and lastRow() is 21 + 19 = 40.
        QCOMPARE(s.text("A17"), QStringLiteral("Results:"));
        QCOMPARE(s.number("A19"), 1.0);
        QCOMPARE(s.number("A20"), 2.0);
        QCOMPARE(s.text("A21"), QStringLiteral("Ramp NO"));
        QCOMPARE(s.lastRow(), 21 + int(m_samples.size()));
        // The workbook gives times in minutes, so 30 s appears as 0.5.
        QCOMPARE(s.number("C22"), 0.5); // first sample, 30 s
        const QString last = QString::number(s.lastRow());
        QVERIFY(!s.has("I" + last)); // zero shear rate
        QCOMPARE(s.number("H" + last), 0.3);
    }

    void dataReport()
    {
        const Result r = runCli(dir(), {"report", "data", "--test", "CLI Test", "--pdf", "data.pdf"});
        QCOMPARE(r.exitCode, 0);
        const QString text = pdfText(file(QStringLiteral("data.pdf")));
        QVERIFY(text.contains(QStringLiteral("KX720pH Viscosity Test Report")));
        QVERIFY(text.contains(QStringLiteral("CLI Test")));
        QVERIFY2(text.contains(QStringLiteral("1.250e+10")), qPrintable(text)); // 12.5 at zero shear rate
    }

    void csv()
    {
        const Result r = runCli(dir(), {"export", "csv", "--test", "CLI Test", "--out", "samples.csv"});
        QCOMPARE(r.exitCode, 0);
        const QStringList lines =
            readText(file(QStringLiteral("samples.csv"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // SkipEmptyParts drops the empty piece after the final newline. That leaves one header
        // line plus one line per sample, 20 lines in all.
        QCOMPARE(lines.size(), int(m_samples.size()) + 1);
        QCOMPARE(lines.first(),
                 QStringLiteral("TEST_RESULT_ID,TEST_ID,RAMP_NO,RAMP_STEP_NO,RESULT_TIME,RESULT_SAMPLE_TEMP,"
                                "RESULT_PRESS,RESULT_SHEAR_RATE,RESULT_SHEAR_STRESS,RESULT_TYPE_ID,RESULT_BATH_TEMP"));
        // Every number comes back exactly.
        for (size_t i = 0; i < m_samples.size(); ++i) {
            const QStringList cells = lines.at(int(i) + 1).split(QLatin1Char(','));
            QCOMPARE(cells.size(), 11);
            // The first two cells hold ids the database assigned, so only cells 2 to 10 are
            // compared with the stored values. QCOMPARE on doubles allows a tiny relative
            // difference, so the check after the loop catches a value that lost digits in the
            // text.
            for (int c = 2; c < 11; ++c)
                QCOMPARE(cells.at(c).toDouble(), m_samples[i][c]);
        }
        // The last cell of the last row must read 0.30000000000000004, the full text of 0.1 + 0.2,
        // not a rounded 0.3.
        QVERIFY(lines.last().endsWith(QStringLiteral(",0.30000000000000004")));
    }

    void refusals_data()
    {
        // Each row gives the arguments, a text that standard error must contain, and an output
        // file that must not appear. An empty file name skips that check for commands that name no
        // file.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("output");
        QTest::newRow("unknown test") << QStringList{"report", "excel", "--test", "Nope", "--out", "x.xlsx"} << "Nope"
                                      << "x.xlsx";
        QTest::newRow("unknown test, csv") << QStringList{"export", "csv", "--test", "Nope", "--out", "x.csv"} << "Nope"
                                           << "x.csv";
        QTest::newRow("brief needs one file") << QStringList{"report", "brief", "--test", "CLI Test"} << "--pdf"
                                              << "";
        QTest::newRow("brief, both files")
            << QStringList{"report", "brief", "--test", "CLI Test", "--pdf", "b.pdf", "--text", "b.txt"}
            << "exactly one"
            << "b.pdf";
        QTest::newRow("no kind") << QStringList{"report", "--test", "CLI Test"} << "brief, excel or data"
                                 << "";
        QTest::newRow("no test") << QStringList{"report", "data", "--pdf", "d.pdf"} << "--test"
                                 << "d.pdf";
        QTest::newRow("unknown format") << QStringList{"export", "xml", "--test", "CLI Test", "--out", "x.xml"} << "csv"
                                        << "x.xml";
    }

    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QFETCH(QString, output);
        const Result r = runCli(dir(), arguments);
        // The exit code must be exactly 1, not merely non-zero, so a timeout or crash (-1) fails
        // here too.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        if (!output.isEmpty())
            QVERIFY(!QFile::exists(file(output)));
    }

    // Without a database in the directory the commands say so and create none.
    void noDatabaseHere()
    {
        // A fresh empty folder. The listing at the end proves that neither KX720pH.db nor b.txt
        // was created.
        QTemporaryDir empty;
        const Result r = runCli(empty.path(), {"report", "brief", "--test", "CLI Test", "--text", "b.txt"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("KX720pH.db")), qPrintable(r.err));
        QCOMPARE(QDir(empty.path()).entryList(QDir::Files), QStringList());
    }
};

QTEST_MAIN(TestReportCli)
#include "tst_reportcli.moc"
