// The qualification and approval blocks of the reports, read back from the
// files they write: the brief report (text and PDF), the spreadsheet and the
// data report, for a test with a job requirement, one without, an approved
// one and one whose rows were changed outside the program.
#include "audit/auditcheck.h"
#include "audit/auditrecorder.h"
#include "audit/testapproval.h"
#include "qualify/storedtest.h"
#include "reports/briefreport.h"
#include "reports/excelreport.h"
#include "reports/paint/datareportpainter.h"
#include "reports/paint/textreportpainter.h"
#include "reports/reportblocks.h"
#include "store/testresulttable.h"
#include "support/testdatabase.h"
#include "testinfo/testinfostore.h"
#include "xlsxsheet.h"
#include <QProcess>
#include <QSqlQuery>
#include <QTimeZone>
#include <QTemporaryDir>
#include <QtTest>

using namespace store;
using namespace testinfo;

using namespace reports;

namespace {

QString pdfFlowText(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), file, QStringLiteral("-")});
    p.waitForFinished(60000);
    // The PDF font joins "ff" into one ligature glyph, which the extracted
    // text gives as U+FB00; a digest holding "ff" must read as it was drawn.
    return QString::fromUtf8(p.readAllStandardOutput()).replace(QChar(0xFB00), QStringLiteral("ff")).simplified();
}

TestResultRow sample(double minutes, double rate, double viscosity, double type = 0)
{
    TestResultRow s;
    s.resultTime = 60 * minutes;
    s.sampleTemp = 180;
    s.shearRate = rate;
    s.shearStress = viscosity * rate / 100;
    s.typeId = type;
    s.pH = 9;
    return s;
}

// At 100 1/s: 150 cP at 0 min, 250 cP from 1 to 30 min, 100 cP from 31 to
// 40 min; a ramp sample and a step at 170 1/s, far above, are not counted.
// Against 200 cP for 20 min, drops of 5 min, break below 120 cP:
// peak 250.0 cP at 1.00 min (the earliest), reached 1.00, the drop below
// 200 starts at 31 (it lasts to the end, 9 min), so held 30.00: PASS;
// the break (below 120 from the peak on) at 31.00.
std::vector<TestResultRow> gelSamples()
{
    std::vector<TestResultRow> rows{sample(0, 100, 150)};
    for (int m = 1; m <= 40; ++m)
        rows.push_back(sample(m, 100, m <= 30 ? 250 : 100));
    rows.push_back(sample(12.5, 100, 900, 1));
    rows.push_back(sample(40.5, 170, 900));
    return rows;
}

const QString kRecordTime = QStringLiteral("2026-03-04T10:00:00.000+01:00");

// A station database whose connection records changes as the programs do
// (the trail, the digests), with a test of the samples above.
struct StoredGel
{
    explicit StoredGel(bool withRequirement)
    {
        auto recorder = std::make_shared<audit::AuditRecorder>(
            db.dir(),
            audit::AuditRecorder::Now([] { return QDateTime(QDate(2026, 3, 4), QTime(10, 0), QTimeZone(3600)); }));
        db.connection()->setChangeRecorder(recorder);
        recorder->connectionOpened(*db.connection());
        TestInfoRow info;
        info.testName = QStringLiteral("Gel A");
        info.fluidId = QStringLiteral("Borate 30");
        testId = TestInfoStore(db.connection()).createTest(info, {});
        TestResultTable results(db.connection());
        for (TestResultRow s : gelSamples()) {
            s.testId = double(testId);
            results.insert(s);
        }
        if (withRequirement) {
            qualify::Requirement r;
            r.minViscosity = 200;
            r.requiredMinutes = 20;
            r.breakViscosity = 120;
            qualify::saveRequirement(db.connection(), testId, r);
        }
    }
    TestReportData load()
    {
        TestReportData data;
        const ReportStatus status = loadTestReportData(db.connection(), QStringLiteral("Gel A"), data, &samples);
        [&] { QVERIFY2(status.ok(), qPrintable(status.detail)); }();
        return data;
    }
    QString digest() { return audit::currentDigest(*db.connection(), QStringLiteral("Gel A")); }

    TestDatabase db;
    qint64 testId = 0;
    std::vector<TestResultRow> samples;
};

// The lines from the block's title on.
QStringList from(const QStringList &lines, const QString &title)
{
    const qsizetype at = lines.indexOf(title);
    return at < 0 ? QStringList() : lines.mid(at);
}

} // namespace

class TestReportRecord : public QObject
{
    Q_OBJECT

    QTemporaryDir m_out;

    QString file(const QString &name) const { return m_out.filePath(name); }

private slots:
    void initTestCase() { QVERIFY(QDir::setCurrent(m_out.path())); }

    // After the results: the requirement and the figures as `qualify`
    // prints them, then the approval and the digest that `check` takes;
    // no line wider than the results header.
    void briefReportBlocks()
    {
        StoredGel gel(true);
        audit::approve(*gel.db.connection(), QStringLiteral("Gel A"), QStringLiteral("Dr. Lee"),
                       QStringLiteral("reviewed"));
        const TestReportData data = gel.load();
        const QStringList lines = briefReportLines(data);
        const QString digest = gel.digest();
        QCOMPARE(digest.size(), 64);
        const QStringList expected = {
            "Qualification",
            "",
            "Job requirement:  at least 200.0 cP at 100 1/s for 20.00 min, drops lasting 5.00",
            "                  min; break below 120.0 cP",
            "Peak (cP):        250.0",
            "Peak at (min):    1.00",
            "Reached (min):    1.00",
            "Held (min):       30.00",
            "Break (min):      31.00",
            "Verdict:          PASS",
            "",
            "Approval and digest",
            "",
            "Approved by:       Dr. Lee",
            "Approved at:       " + kRecordTime,
            "Meaning:           reviewed",
            "Digest (SHA-256):",
            "  " + digest,
        };
        QCOMPARE(from(lines, QStringLiteral("Qualification")), expected);
        for (const QString &line : lines)
            QVERIFY2(line.size() <= 80, qPrintable(line));
        QString detail;
        QVERIFY2(audit::checkPrintedDigest(*gel.db.connection(), QStringLiteral("Gel A"), digest, &detail),
                 qPrintable(detail));

        // The main window has the open test's rows and adds the blocks to them.
        TestReportData opened{data.info, data.additives, data.ramps, data.gaps, {}, {}};
        QVERIFY(loadQualificationAndSeal(gel.db.connection(), opened, gel.samples).ok());
        QCOMPARE(briefReportLines(opened), lines);

        QVERIFY(writeTextReportPdf(file(QStringLiteral("brief.pdf")), lines, QStringLiteral("Gel A")).ok());
        const QString pdf = pdfFlowText(file(QStringLiteral("brief.pdf")));
        QVERIFY2(pdf.contains(QStringLiteral("Held (min): 30.00 Break (min): 31.00 Verdict: PASS")), qPrintable(pdf));
        QVERIFY2(pdf.contains(QStringLiteral("Digest (SHA-256): ") + digest), qPrintable(pdf));
    }

    // Without a requirement there is no qualification block; a test that is
    // not approved says so.
    void withoutRequirementNotApproved()
    {
        StoredGel gel(false);
        const TestReportData data = gel.load();
        QVERIFY(!data.qualification);
        const QStringList lines = briefReportLines(data);
        QVERIFY(!lines.contains(QStringLiteral("Qualification")));
        QCOMPARE(from(lines, QStringLiteral("Approval and digest")),
                 (QStringList{"Approval and digest", "", "Approval:          Not approved",
                              "Digest (SHA-256):", "  " + gel.digest()}));
    }

    // A sample changed with plain SQL: the report shows the digest of the rows
    // as they are now and says that they were changed outside the program.
    void changedOutsideTheProgramIsSaid()
    {
        StoredGel gel(false);
        const QString before = gel.digest();
        QSqlQuery q(gel.db.connection()->database());
        QVERIFY(q.exec(QStringLiteral("UPDATE TEST_RESULT SET RESULT_SHEAR_STRESS = 3 WHERE RESULT_TIME = 600")));
        const TestReportData data = gel.load();
        QVERIFY(data.seal);
        QVERIFY(data.seal->changedOutsideProgram);
        QCOMPARE(data.seal->digest, gel.digest());
        QVERIFY(data.seal->digest != before);
        QVERIFY(briefReportText(briefReportLines(data)).contains(QStringLiteral("were changed outside the program")));
    }

    // The summary sheet has the approval and digest beside the information
    // (the rows below keep their places); the sheet "Qualification" comes
    // after the flow models, its figures numbers.
    void spreadsheet()
    {
        StoredGel gel(true);
        audit::approve(*gel.db.connection(), QStringLiteral("Gel A"), QStringLiteral("Dr. Lee"),
                       QStringLiteral("reviewed"));
        const TestReportData data = gel.load();
        VectorSampleSource source(gel.samples);
        const QString out = file(QStringLiteral("gel.xlsx"));
        const ReportStatus status = writeExcelDetailReport(out, data, source);
        QVERIFY2(status.ok(), qPrintable(status.detail));

        XlsxSheet summary;
        QVERIFY2(summary.load(out, 1), qPrintable(summary.error()));
        QCOMPARE(summary.text("A3"), QStringLiteral("Test Name:"));
        QCOMPARE(summary.text("A12"), QStringLiteral("Additives"));
        QCOMPARE(summary.text("D3"), QStringLiteral("Approved by:"));
        QCOMPARE(summary.text("E3"), QStringLiteral("Dr. Lee"));
        QCOMPARE(summary.text("E4"), kRecordTime);
        QCOMPARE(summary.text("E5"), QStringLiteral("reviewed"));
        QCOMPARE(summary.text("D6"), QStringLiteral("Digest (SHA-256):"));
        QCOMPARE(summary.text("E6"), gel.digest());

        XlsxSheet s;
        QVERIFY2(s.load(out, 3), qPrintable(s.error()));
        QVERIFY(s.workbookXml.contains("name=\"Flow models\" sheetId=\"2\""));
        QVERIFY(s.workbookXml.contains("name=\"Qualification\" sheetId=\"3\""));
        QCOMPARE(s.text("A1"), QStringLiteral("Qualification"));
        QVERIFY(s.text("B3").startsWith(QStringLiteral("at least 200.0 cP at 100 1/s for 20.00 min")));
        const QList<std::pair<QString, double>> figures = {
            {"Rate (1/s)", 100},  {"Min (cP)", 200},    {"Required (min)", 20}, {"Peak (cP)", 250},
            {"Peak at (min)", 1}, {"Reached (min)", 1}, {"Held (min)", 30},     {"Break (min)", 31},
        };
        for (int i = 0; i < figures.size(); ++i) {
            const QString row = QString::number(5 + i);
            QCOMPARE(s.text("A" + row), figures.at(i).first);
            QVERIFY2(s.isNumber("B" + row), qPrintable(row));
            QCOMPARE(s.number("B" + row), figures.at(i).second);
        }
        QCOMPARE(s.format("B8"), QStringLiteral("0.0"));
        QCOMPARE(s.format("B11"), QStringLiteral("0.00"));
        QCOMPARE(s.text("A13"), QStringLiteral("Verdict"));
        QCOMPARE(s.text("B13"), QStringLiteral("PASS"));
        QCOMPARE(s.number("B15"), 5.0);
        QCOMPARE(s.number("B16"), 120.0);
    }

    // Not reached: the times that never came stay empty, the verdict FAIL;
    // a test without a requirement has the sheet saying so.
    void spreadsheetNeverReachedAndWithout()
    {
        StoredGel gel(true);
        qualify::Requirement high;
        high.minViscosity = 300;
        high.requiredMinutes = 20;
        qualify::saveRequirement(gel.db.connection(), gel.testId, high);
        VectorSampleSource source(gel.samples);
        const QString out = file(QStringLiteral("high.xlsx"));
        QVERIFY(writeExcelDetailReport(out, gel.load(), source).ok());
        XlsxSheet s;
        QVERIFY2(s.load(out, 3), qPrintable(s.error()));
        QCOMPARE(s.number("B8"), 250.0);
        QVERIFY(!s.has("B10")); // reached
        QCOMPARE(s.number("B11"), 0.0);
        QVERIFY(!s.has("B12")); // no break level, no break
        QCOMPARE(s.text("B13"), QStringLiteral("FAIL"));
        QVERIFY(!s.has("A16"));

        StoredGel plain(false);
        VectorSampleSource plainSource(plain.samples);
        const QString none = file(QStringLiteral("none.xlsx"));
        QVERIFY(writeExcelDetailReport(none, plain.load(), plainSource).ok());
        XlsxSheet without;
        QVERIFY(without.load(none, 3));
        QCOMPARE(without.text("A3"), QStringLiteral("No job requirement is stored with this test."));
        XlsxSheet summary;
        QVERIFY(summary.load(none, 1));
        QCOMPARE(summary.text("E3"), QStringLiteral("Not approved"));
    }

    // The data report lists both blocks after the information.
    void dataReport()
    {
        StoredGel gel(true);
        audit::approve(*gel.db.connection(), QStringLiteral("Gel A"), QStringLiteral("Dr. Lee"),
                       QStringLiteral("reviewed"));
        DatabaseConnection *c = gel.db.connection();
        const QVector<LabelledValue> record = readDataReportRecord(c, gel.testId);
        TestInfoRow info = gel.load().info;
        DatabaseSampleSource source(c, gel.testId, DatabaseSampleSource::Order::ByRampStepTime);
        const QString out = file(QStringLiteral("data.pdf"));
        const ReportStatus status = writeDataReportPdf(out, info, source, {}, {}, record);
        QVERIFY2(status.ok(), qPrintable(status.detail));
        const QString text = pdfFlowText(out);
        for (const QString &part : {QStringLiteral("Job requirement: at least 200.0 cP at 100 1/s for 20.00 min"),
                                    QStringLiteral("Peak (cP): 250.0 Peak at (min): 1.00 Reached (min): 1.00 Held "
                                                   "(min): 30.00 Break (min): 31.00 Verdict: PASS"),
                                    QStringLiteral("Approved by: Dr. Lee Approved at: ") + kRecordTime
                                        + QStringLiteral(" Meaning: reviewed Digest (SHA-256): ") + gel.digest()})
            QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral("\n") + text));
        QVERIFY(text.indexOf(QStringLiteral("Verdict")) < text.indexOf(QStringLiteral("RAMP NO:")));
    }
};

QTEST_MAIN(TestReportRecord)
#include "tst_reportrecord.moc"
