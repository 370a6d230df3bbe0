/*
 * Checks the PDF data report from end to end. Samples are stored in a test database or held in
 * memory, written through writeDataReportPdf, and the file is read back with the pdftotext and
 * pdfinfo tools. The helpers at the top run those tools and pull out page counts and detail lines.
 * The test slots compare label text, row order, viscosities, planned against real page counts,
 * interruption lines and cancellation. The pagination tests first ask a DataReportPainter on a
 * probe QPdfWriter for its planned page counts, then write real reports at the lengths where those
 * counts change.
 */
#include "reportfixture.h"
#include "reports/datareport.h"
#include "reports/paint/datareportpainter.h"
#include "reports/paint/pagesetup.h"
#include "support/testdatabase.h"
#include <QLocale>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace store;

using namespace reports;

namespace {

// Returns the tool's standard output as UTF-8. If the tool does not finish within two minutes or
// exits non-zero, it returns a marker holding standard error instead, so a missing or failing tool
// makes the later text checks fail with that message in view.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromLocal8Bit(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// -layout keeps the columns of a row on one line, which detailLines needs to find each sample as a
// single line; "-" sends the text to standard output.
QString pdfText(const QString &file)
{
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
}

// The text in drawing order, blanks and line breaks collapsed: labels that
// wrap over lines read as written.
QString pdfFlowText(const QString &file)
{
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), file, QStringLiteral("-")}).simplified();
}

// Reads the "Pages:" field from pdfinfo and returns -1 when it is absent, as with run's failure
// marker, so any comparison with a real count fails.
int pdfPages(const QString &file)
{
    const QString info = run(QStringLiteral("pdfinfo"), {file});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Shared report information: each value reappears in the label checks, and the interruption clock
// times count from testTime.
TestInfoRow information()
{
    TestInfoRow info;
    info.testName = QStringLiteral("HPG 35 XL");
    info.fluidId = QStringLiteral("FL-35");
    info.testTime = QDateTime(QDate(2024, 6, 1), QTime(9, 30, 0));
    info.researcherName = QStringLiteral("R. Chen");
    info.rotorNo = QStringLiteral("R1");
    info.bobNo = QStringLiteral("B5");
    info.bobRadius = 1.5987;
    info.bobEffLength = 7.62;
    info.pretestPH = 7.5;
    info.posttestPH = 8.25;
    info.safety = QStringLiteral("Borate crosslinked");
    return info;
}

// Detail lines of the text, in order: lines that start with two integers.
QStringList detailLines(const QString &text)
{
    QStringList out;
    // The third field needs two decimals, as in the time column: "0 0 0.67 74.4 ..." matches,
    // while label and header lines do not. simplified() makes the comparison independent of column
    // spacing.
    static const QRegularExpression detail(QStringLiteral("^\\s*\\d+\\s+\\d+\\s+\\d+\\.\\d\\d\\s"));
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (detail.match(line).hasMatch())
            out << line.simplified();
    return out;
}

} // namespace

// m_dir holds every generated PDF and is removed along with the test object.
class TestDataReport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // The expected dates such as 6/1/2024 9:30:00 AM and numbers such as 1.000e+10 are written in
    // US English form.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void informationLabelsAndOrder_data()
    {
        // One row per backend TestDatabase offers; the enum is passed as int.
        QTest::addColumn<int>("backend");
        for (TestDatabase::Backend b : TestDatabase::backends())
            QTest::newRow(qPrintable(TestDatabase::name(b))) << int(b);
    }

    // Stored in time order; listed by ramp, ramp step and time.
    void informationLabelsAndOrder()
    {
        QFETCH(int, backend);
        TestDatabase db{TestDatabase::Backend(backend)};
        // An unusable backend fails the row, with skipReason as the message.
        QVERIFY2(db.isValid(), qPrintable(db.skipReason()));
        // Times are given in seconds and printed in minutes with two decimals: 40 s gives 0.67 and
        // 25 s gives 0.42. Viscosity is stress / rate × 100, so 20 / 170.3456 × 100 ≈ 11.7.
        const std::vector<TestResultRow> samples = {
            makeSample(2, 1, 10, 71.1, 100, 50, 1, 7.1), makeSample(1, 2, 20, 72.2, 170.3456, 20, 1, 7.2),
            makeSample(1, 1, 30, 73.3, 0, 10, 1, 7.3), // zero rate: huge viscosity, no failure
            makeSample(0, 0, 40, 74.4, 0, 0, 0, 7.4),  // nothing at all: 0
            makeSample(1, 1, 25, 75.5, 40, 8, 1, 7.5),
        };
        TestInfoRow info = information();
        // storeTest returns the new test's id, and the source below is opened on that id.
        info.testId = storeTest(db.connection(), info, {}, samples);

        const QString file = m_dir.filePath(QStringLiteral("order%1.pdf").arg(backend));
        // The rows are stored in time order, which differs from the expected order, so a source
        // that ignored the requested order would fail the comparison.
        DatabaseSampleSource source(db.connection(), info.testId, DatabaseSampleSource::Order::ByRampStepTime);
        const ReportStatus status = writeDataReportPdf(file, info, source);
        QVERIFY2(status.ok(), qPrintable(status.detail));
        const QString text = pdfText(file);

        QVERIFY(text.contains(QStringLiteral("KX720pH Viscosity Test Report")));
        // Each entry is a regular expression: " +" accepts whatever spacing the layout puts
        // between a label and its value, and parentheses are escaped.
        const QStringList labelled = {
            "TEST NAME: +HPG 35 XL",
            "FLUID ID: +FL-35",
            "TEST_TIME: +6/1/2024 9:30:00 AM",
            "RESEARCHER: +R. Chen",
            "ROTOR NO: +R1",
            "BOB_NO: +B5",
            "BOB RAD\\(CM\\): +1.5987",
            "BOB EFFECTIVE LENGTH \\(CM\\): +7.62",
            "PRE-TEST PH: +7.5",
            "POST TEST PH: +8.25",
            "Description: +Borate crosslinked",
        };
        for (const QString &pattern : labelled)
            QVERIFY2(text.contains(QRegularExpression(pattern)), qPrintable(pattern));
        // Column labels may wrap, so they are checked in drawing order, directly followed by the
        // first detail line.
        QVERIFY(pdfFlowText(file).contains(
            QString::fromUtf8("RAMP NO: RAMP STEP: RESULT TIME (Min): SAMPLE TEMP (°F): SHEAR RATE (1/S): "
                              "SHEAR STRESS (DYN/CM2): RESULT TYPE: Viscosity (cP) Fluid pH 0 0 0.67 74.4")));

        const QStringList lines = detailLines(text);
        // Rows are ordered by ramp, then step, then time, so within ramp 1 step 1 the 25 s sample
        // comes before the 30 s one. A zero rate with stress 10 gives 1.000e+10, and a zero rate
        // with zero stress gives 0.0.
        const QStringList expected = {
            "0 0 0.67 74.4 0.00 0.00 0 0.0 7.40",        "1 1 0.42 75.5 40.00 8.00 1 20.0 7.50",
            "1 1 0.50 73.3 0.00 10.00 1 1.000e+10 7.30", "1 2 0.33 72.2 170.35 20.00 1 11.7 7.20",
            "2 1 0.17 71.1 100.00 50.00 1 50.0 7.10",
        };
        // Checking the count first prints the whole text when rows are missing or extra lines
        // match.
        QVERIFY2(lines.size() == expected.size(), qPrintable(text));
        QCOMPARE(lines, expected);
        QVERIFY(text.contains(QStringLiteral("Page 1 of 1")));
        // 71.1 belongs to the last detail line, so the footer must come after the data.
        QVERIFY(text.indexOf(kDataReportFooter) > text.indexOf(QStringLiteral("71.1")));
    }

    void viscosityOffset_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("stress");
        QTest::addColumn<double>("viscosity");
        // All three rows follow stress / (rate + 1e-7) × 100: 10 / 1e-7 × 100 = 1e10, and 0 / 1e-7
        // = 0, so a zero rate never divides by zero.
        QTest::newRow("ordinary") << 100.0 << 50.0 << 50.0 / (100.0 + 1e-7) * 100.0;
        QTest::newRow("zero rate") << 0.0 << 10.0 << 1e10;
        QTest::newRow("zero rate and stress") << 0.0 << 0.0 << 0.0;
    }

    void viscosityOffset()
    {
        QFETCH(double, rate);
        QFETCH(double, stress);
        QFETCH(double, viscosity);
        QCOMPARE(dataReportViscosity(makeSample(1, 1, 1, 70, rate, stress, 1, 7)), viscosity);
    }

    // Page counts are known before painting ("Page N of M"); check them at
    // the lengths where a page fills up, where the closing line no longer
    // fits, and for several pages.
    void pagesAsPlanned()
    {
        // The largest length tested below is 400, so all of these rows are used.
        std::vector<TestResultRow> all;
        for (int i = 0; i < 400; ++i)
            all.push_back(makeSample(1 + i / 100, i % 100, 10.0 * i, 70 + i * 0.01, 100, 40, 1, 7));

        // 0 and 1 cover the empty and one-row reports, and 400 covers a report of several pages.
        QList<int> lengths = {0, 1, 400};
        {
            // The probe gets the report page size, margins and 600 dpi, so the painter plans on
            // that page.
            QPdfWriter probe(m_dir.filePath(QStringLiteral("probe.pdf")));
            probe.setPageSize(defaultReportPageSize());
            applyReportMargins(probe);
            probe.setResolution(600);
            DataReportPainter plan(probe, information());
            // Wherever the planned count changes, both n-1 (the longest that still fits) and n
            // (the first that spills) are tested.
            for (int n = 1; n < 160; ++n)
                if (plan.pageCount(n) != plan.pageCount(n - 1))
                    lengths << n - 1 << n;
        }
        // At least one change must fall below 160 rows, or the boundary cases would be missing.
        QVERIFY(lengths.size() >= 5);

        for (int n : lengths) {
            const std::vector<TestResultRow> rows(all.begin(), all.begin() + n);
            VectorSampleSource source(rows);
            const QString file = m_dir.filePath(QStringLiteral("pages%1.pdf").arg(n));
            QVERIFY(writeDataReportPdf(file, information(), source).ok());
            const int pages = pdfPages(file);
            const QString text = pdfText(file);
            QCOMPARE(detailLines(text).size(), n);
            // pdfinfo gives the real count: the last page's label must name that same number, and
            // no label may claim one page more.
            QVERIFY2(text.contains(QStringLiteral("Page %1 of %1").arg(pages)), qPrintable(QString::number(n)));
            QVERIFY(!text.contains(QStringLiteral("Page %1 of").arg(pages + 1)));
            QVERIFY(text.contains(kDataReportFooter));
            // The first page and every page with detail lines have the column labels.
            for (int page = 1; page <= pages; ++page) {
                // -f and -l limit pdftotext to a single page.
                const QStringList range = {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                           QString::number(page)};
                const QString pageText = run(QStringLiteral("pdftotext"),
                                             range + QStringList{QStringLiteral("-layout"), file, QStringLiteral("-")});
                const QString flow = run(QStringLiteral("pdftotext"),
                                         range + QStringList{QStringLiteral("-raw"), file, QStringLiteral("-")})
                                         .simplified();
                // A page with no detail lines, holding only the closing part, must not repeat the
                // column labels.
                QCOMPARE(flow.count(QStringLiteral("RESULT TYPE:")),
                         page == 1 || !detailLines(pageText).isEmpty() ? 1 : 0);
                QVERIFY(pageText.contains(QStringLiteral("Page %1 of %2").arg(page).arg(pages)));
            }
        }
    }

    // Interruptions follow the information, one labelled line each; the
    // first page holds fewer detail lines, and the page count knows it.
    void interruptionsFollowTheInformation()
    {
        const TestInfoRow info = information();
        const QDateTime start = info.testTime;
        // Each RunGap holds start and end in seconds from the test start, plus the matching clock
        // times. 750 s is 12.50 min and 1625 s is 27.08 min; their 875 s span prints as 00:14:35,
        // and 9:30:00 + 750 s gives 9:42:30.
        const QList<RunGap> gaps = {RunGap{750, 1625, start.addSecs(750), start.addSecs(1625)},
                                    RunGap{5400, 95461, start.addSecs(5400), start.addSecs(95461)}};
        const QVector<LabelledValue> lines = dataReportInterruptions(gaps);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].label, QStringLiteral("INTERRUPTION 1:"));
        QCOMPARE(lines[0].value,
                 QStringLiteral("12.50 to 27.08 min, 00:14:35 (6/1/2024 9:42:30 AM to 6/1/2024 9:57:05 AM)"));
        // 95461 s is 1591.02 min; the 90061 s span prints as 25:01:01 without wrapping at 24
        // hours, and it ends the next day at 12:01:01 PM.
        QCOMPARE(lines[1].value,
                 QStringLiteral("90.00 to 1591.02 min, 25:01:01 (6/1/2024 11:00:00 AM to 6/2/2024 12:01:01 PM)"));
        // Without a known start, no clock times.
        QCOMPARE(dataReportInterruptions({RunGap{60, 120, {}, {}}}).first().value,
                 QStringLiteral("1.00 to 2.00 min, 00:01:00"));
        QVERIFY(dataReportInterruptions({}).isEmpty());

        std::vector<TestResultRow> all;
        for (int i = 0; i < 200; ++i)
            all.push_back(makeSample(1, i % 10, 10.0 * i, 70, 100, 40, 1, 7));
        QPdfWriter probe(m_dir.filePath(QStringLiteral("probe-gaps.pdf")));
        probe.setPageSize(defaultReportPageSize());
        applyReportMargins(probe);
        probe.setResolution(600);
        // Both painters get the same information, so any difference in page count comes from the
        // interruption lines alone.
        const DataReportPainter plain(probe, info);
        const DataReportPainter interrupted(probe, info, gaps);
        // The first length that no longer fits one page with the interruptions.
        int n = 1;
        // Finds the shortest length that needs a second page once interruptions are added; the
        // plain report must still fit on one page at that length.
        while (interrupted.pageCount(n) == 1)
            ++n;
        QCOMPARE(plain.pageCount(n), 1);

        const std::vector<TestResultRow> rows(all.begin(), all.begin() + n);
        VectorSampleSource source(rows);
        const QString file = m_dir.filePath(QStringLiteral("gaps.pdf"));
        // The empty fourth argument leaves out the progress callback; the fifth passes the gaps.
        QVERIFY(writeDataReportPdf(file, info, source, {}, gaps).ok());
        // The values may wrap: read them in drawing order.
        const QString flow = pdfFlowText(file);
        QVERIFY2(flow.contains(QStringLiteral("Description: Borate crosslinked INTERRUPTION 1: 12.50 to 27.08 min, "
                                              "00:14:35 (6/1/2024 9:42:30 AM to 6/1/2024 9:57:05 AM) INTERRUPTION 2: "
                                              "90.00 to 1591.02 min, 25:01:01")),
                 qPrintable(flow));
        QVERIFY(flow.indexOf(QStringLiteral("INTERRUPTION 2:")) < flow.indexOf(QStringLiteral("RESULT TYPE:")));
        const QString text = pdfText(file);
        QCOMPARE(detailLines(text).size(), n);
        // The real file must agree with the plan: two pages.
        QCOMPARE(pdfPages(file), 2);
        QVERIFY(text.contains(QStringLiteral("Page 2 of 2")));
    }

    void cancelLeavesNoFile()
    {
        // 5000 rows, so the cancellation comes well before the end.
        std::vector<TestResultRow> rows(5000, makeSample(1, 1, 60, 70, 100, 40, 1, 7));
        VectorSampleSource source(rows);
        const QString file = m_dir.filePath(QStringLiteral("cancelled.pdf"));
        // The callback gets the rows done and the total and returns whether to go on; here it
        // stops once 2048 rows are done.
        const ReportStatus status =
            writeDataReportPdf(file, information(), source, [](qint64 done, qint64) { return done < 2048; });
        QCOMPARE(status.error, ReportError::Cancelled);
        QVERIFY(!QFile::exists(file));
    }

    void orderingOfHeldSamples()
    {
        // The temperature field serves as an id. Sorting by ramp, step and time gives 4, 5, 3, 2,
        // 1, and the two samples at 25 s keep their held order (4 before 5), so the sort must be
        // stable.
        const std::vector<TestResultRow> held = {
            makeSample(2, 1, 10, 1, 0, 0, 1, 7), makeSample(1, 2, 20, 2, 0, 0, 1, 7),
            makeSample(1, 1, 30, 3, 0, 0, 1, 7), makeSample(1, 1, 25, 4, 0, 0, 1, 7),
            makeSample(1, 1, 25, 5, 0, 0, 1, 7),
        };
        QList<double> temps;
        for (const TestResultRow &s : orderedByRampStepTime(held))
            temps << s.sampleTemp;
        QCOMPARE(temps, (QList<double>{4, 5, 3, 2, 1}));
    }
};

QTEST_MAIN(TestDataReport)
#include "tst_datareport.moc"
