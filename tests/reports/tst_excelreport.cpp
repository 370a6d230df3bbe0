/*
 * Checks the Excel detail report. writeExcelDetailReport writes a workbook from a TestReportData
 * and a sample source, and XlsxSheet loads one worksheet back so cells, number formats and the raw
 * sheet and workbook XML can be compared. fixture and ramp build the report data, write runs the
 * export and loads the first sheet, and shown renders a cell as its number format displays it. The
 * slots cover the row layout with and without interruptions, additives and samples, the flow-model
 * sheet, spill-over onto further sample sheets, cancellation, an unwritable target and the default
 * file name.
 */
#include "reportfixture.h"
#include "reports/excelreport.h"
#include "rheology/numberformat.h"
#include "xlsxsheet.h"
#include <QTemporaryDir>
#include <QtTest>

using namespace store;

using namespace reports;

namespace {

// A ramp result with fixed values: closingTime grows by 60 per ramp, and accepted sets whether the
// fit counts.
rheology::RampResult ramp(int k, bool accepted)
{
    rheology::RampResult r;
    r.rampNo = k;
    r.closingTime = 60.0 * k;
    r.temperature = 75.4;
    r.nPrime = 0.5123;
    r.kPrime = 0.04788; // 0.01 lbf·s^n/100 ft²
    r.rSquared = 0.998;
    r.kv = 0.04788;
    r.kSlot = 0.09576;
    r.visc40 = 123.4;
    r.visc100 = 80;
    r.visc170 = 60;
    r.pH = 8.2;
    r.accepted = accepted;
    return r;
}

// The information fills sheet rows 3 to 11. safety holds & and <, which must survive the XML round
// trip. Additive i+1 gets a concentration of 2.5 × (i+1), so Additive 2 has 5. Only ramp 2 is
// rejected.
TestReportData fixture(int additives, int ramps)
{
    TestReportData d;
    d.info.testId = 3;
    d.info.testName = QStringLiteral("Borate XL");
    d.info.fluidId = QStringLiteral("F-9");
    d.info.testTime = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    d.info.researcherName = QStringLiteral("A. Lab");
    d.info.rotorNo = QStringLiteral("R1");
    d.info.bobNo = QStringLiteral("B1");
    d.info.pretestPH = 7;
    d.info.posttestPH = 6.5;
    d.info.safety = QStringLiteral("Notes & <remarks>");
    for (int i = 0; i < additives; ++i) {
        TestAdditiveRow a;
        a.additiveName = QStringLiteral("Additive %1").arg(i + 1);
        a.concentration = 2.5 * (i + 1);
        a.unit = QStringLiteral("gpt");
        a.lotNo = QStringLiteral("LOT%1").arg(i + 1);
        d.additives << a;
    }
    // lastRamp sets how many ramp rows the sheet lists, even when results lacks some of them, as
    // rampWithoutResult shows.
    d.ramps.lastRamp = ramps;
    for (int k = 1; k <= ramps; ++k)
        d.ramps.results << ramp(k, k != 2);
    return d;
}

// What the cell shows: its number through its number format.
QString shown(const XlsxSheet &sheet, const QString &ref)
{
    return formatNumber(sheet.number(ref), sheet.format(ref));
}

} // namespace

class TestExcelReport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // QVERIFY2 returns from the function it is in, which must return void; wrapping each check in
    // a lambda lets this helper return a sheet, so callers check QTest::currentTestFailed()
    // afterwards.
    XlsxSheet write(const TestReportData &data, const std::vector<TestResultRow> &samples, const QString &name)
    {
        VectorSampleSource source(samples);
        const ReportStatus status = writeExcelDetailReport(path(name), data, source);
        [&] { QVERIFY2(status.ok(), qPrintable(status.detail)); }();
        XlsxSheet sheet;
        [&] { QVERIFY2(sheet.load(path(name)), qPrintable(sheet.error())); }();
        return sheet;
    }

private slots:
    void layoutWithTwoAdditivesAndThreeRamps()
    {
        const std::vector<TestResultRow> samples = {
            makeSample(0, 0, 90, 75.5, 0, 51.1, 0, 7.04),
            makeSample(1, 1, 30, 80.25, 170.3456, 20, 1, 6.96),
        };
        const XlsxSheet s = write(fixture(2, 3), samples, QStringLiteral("layout.xlsx"));
        if (QTest::currentTestFailed())
            return;

        // Without interruptions the sheet has the title, a blank row 2, information in rows 3 to
        // 11, the additives header at 12 with its additives, a blank row, Comments, Results, the
        // result header at 18, ramps in rows 19 to 21, the sample header at 22, and samples from
        // row 23.
        QCOMPARE(s.text("A1"), QStringLiteral("KX720ph Test Report"));
        QVERIFY(!s.has("A2"));
        QCOMPARE(s.text("A3"), QStringLiteral("Test Name:"));
        QCOMPARE(s.text("B3"), QStringLiteral("Borate XL"));
        QCOMPARE(s.text("A5"), QStringLiteral("Test Time:"));
        QVERIFY(s.isNumber("B5")); // a date value: 2024-03-05 14:07:09
        // Dates are spreadsheet serials: whole days plus the time as a fraction of 86400 s, with
        // 2024-03-05 as day 45356.
        QCOMPARE(s.number("B5"), 45356.0 + (14 * 3600 + 7 * 60 + 9) / 86400.0);
        QVERIFY(s.format("B5").contains(QStringLiteral("yyyy")));
        QCOMPARE(s.text("A10"), QStringLiteral("Post-Test pH:"));
        QVERIFY(s.isNumber("B10"));
        QCOMPARE(s.number("B10"), 6.5);
        QCOMPARE(s.text("B11"), QStringLiteral("Notes & <remarks>"));
        QCOMPARE(s.text("D12"), QStringLiteral("Lot Number"));
        QCOMPARE(s.text("A14"), QStringLiteral("Additive 2"));
        QCOMPARE(s.number("B14"), 5.0);
        QCOMPARE(s.text("D14"), QStringLiteral("LOT2"));
        QVERIFY(!s.has("A15"));
        QCOMPARE(s.text("A16"), QStringLiteral("Comments:"));
        QCOMPARE(s.text("B16"), QStringLiteral("Notes & <remarks>"));
        QCOMPARE(s.text("A17"), QStringLiteral("Results:"));
        QCOMPARE(s.text("A18"), QStringLiteral("Shear Ramp"));
        QCOMPARE(s.text("C18"), QString::fromUtf8("Temp (°F)"));
        QCOMPARE(s.text("K18"), QStringLiteral("Calc. 170 (1/S)"));
        QVERIFY(!s.has("L18"));

        // Rows 19 to 21 hold ramps 1 to 3, numbered row - 18.
        for (int row = 19; row <= 21; ++row) {
            const QString r = QString::number(row);
            QCOMPARE(s.number("A" + r), double(row - 18));
            QVERIFY(!s.has("L" + r)); // the pH of the results never reaches the sheet
        }
        QCOMPARE(s.number("D19"), 0.5123);
        // kPrime 0.04788 is shown as 0.0100, the 0.01 lbf·s^n/100 ft² of the fixture's comment.
        QCOMPARE(shown(s, "E19"), QStringLiteral("0.0100"));
        QCOMPARE(s.number("I19"), 123.4);
        QCOMPARE(s.number("D20"), 0.5123); // rejected fit: n' kept, derived values 0
        QCOMPARE(s.number("E20"), 0.0);
        QCOMPARE(s.number("K20"), 0.0);

        QCOMPARE(s.text("A22"), QStringLiteral("Ramp NO"));
        QCOMPARE(s.text("F22"), QStringLiteral("Shear Stress (dyn/cm2)"));
        QCOMPARE(s.text("J22"), QStringLiteral("Fann35 Dial (degree)"));

        // First sample, row 23: 90 s, zero shear rate, stress 51.1.
        QCOMPARE(s.number("C23"), 1.5);
        // 90 s is stored as 1.5 minutes.
        QCOMPARE(shown(s, "C23"), QStringLiteral("1.5"));
        QCOMPARE(s.number("D23"), 75.5);
        // Under its format, a zero shear rate shows as a lone point, and pH 7.04 shows as "7.".
        QCOMPARE(shown(s, "E23"), QStringLiteral("."));
        QCOMPARE(s.number("F23"), 51.1);
        QCOMPARE(shown(s, "H23"), QStringLiteral("7."));
        QVERIFY(!s.has("I23")); // no viscosity without a shear rate
        // The dial reading is stress / 5.11: 51.1 / 5.11 = 10, and in row 24, 20 / 5.11 ≈ 3.91.
        QCOMPARE(s.number("J23"), 10.0);
        QCOMPARE(shown(s, "J23"), QStringLiteral("10."));
        // Second sample, row 24.
        QCOMPARE(s.number("A24"), 1.0);
        QCOMPARE(shown(s, "C24"), QStringLiteral(".5"));
        // The stored number is already rounded to three decimals: 170.3456 becomes 170.346.
        QCOMPARE(s.number("E24"), 170.346);
        QCOMPARE(shown(s, "E24"), QStringLiteral("170.346"));
        QCOMPARE(shown(s, "H24"), QStringLiteral("7."));
        // 20 / 170.3456 × 100 ≈ 11.7 cP.
        QCOMPARE(shown(s, "I24"), QStringLiteral("11.7"));
        QCOMPARE(shown(s, "J24"), QStringLiteral("3.91"));
        QCOMPARE(s.lastRow(), 24);

        // Printing: landscape, one page wide and ten tall, the sample header
        // repeated on every page.
        QVERIFY(s.sheetXml.contains("orientation=\"landscape\""));
        QVERIFY(s.sheetXml.contains("fitToHeight=\"10\""));
        QVERIFY(s.sheetXml.contains("fitToPage=\"1\""));
        QVERIFY(s.workbookXml.contains("_xlnm.Print_Titles"));
        QVERIFY(s.workbookXml.contains("Sheet1!$22:$22"));
    }

    // An interrupted test lists its interruptions under the information
    // (minutes, duration as a time value, clock times as dates); the rest
    // of the sheet moves down by their rows and one empty row.
    void interruptionsUnderTheInformation()
    {
        TestReportData d = fixture(2, 3);
        const QDateTime start = d.info.testTime;
        // These are the same gaps as in the PDF test, counted from 14:07:09: 750 s gives 12.5 min
        // and a start of 14:19:39, and 1625 s gives an end of 14:34:14.
        d.gaps = {RunGap{750, 1625, start.addSecs(750), start.addSecs(1625)},
                  RunGap{5400, 95461, start.addSecs(5400), start.addSecs(95461)}};
        const std::vector<TestResultRow> samples = {makeSample(0, 0, 90, 75.5, 0, 51.1, 0, 7.04)};
        const XlsxSheet s = write(d, samples, QStringLiteral("gaps.xlsx"));
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(s.text("B11"), QStringLiteral("Notes & <remarks>"));
        const QStringList header = {"Interruptions", "From (Min)", "To (Min)", "Duration", "From", "To"};
        // The header cells A12 to F12 are addressed by column letter.
        for (int c = 0; c < header.size(); ++c)
            QCOMPARE(s.text(QChar('A' + c) + QStringLiteral("12")), header.at(c));
        QCOMPARE(s.number("A13"), 1.0);
        QCOMPARE(s.number("B13"), 12.5);
        QCOMPARE(shown(s, "C13"), QStringLiteral("27.08"));
        // Durations are day fractions shown as [h]:mm:ss, so 875 s is 875/86400, and spans over 24
        // hours keep their full hour count.
        QCOMPARE(s.number("D13"), 875 / 86400.0);
        QCOMPARE(s.format("D13"), QStringLiteral("[h]:mm:ss"));
        // 2024-03-05 is day 45356; 14:19:39 and 14:34:14.
        QCOMPARE(s.number("E13"), 45356.0 + (14 * 3600 + 19 * 60 + 39) / 86400.0);
        QCOMPARE(s.number("F13"), 45356.0 + (14 * 3600 + 34 * 60 + 14) / 86400.0);
        QVERIFY(s.format("E13").contains(QStringLiteral("yyyy")));
        QCOMPARE(s.number("A14"), 2.0);
        QCOMPARE(s.number("D14"), 90061 / 86400.0); // 25:01:01
        // 14:07:09 + 95461 s (26:31:01) is 16:38:10 the next day, serial 45357.
        QCOMPARE(s.number("F14"), 45357.0 + (16 * 3600 + 38 * 60 + 10) / 86400.0);
        // One empty row follows the last interruption.
        QVERIFY(!s.has("A15"));

        // ExcelLayout must compute the same rows as the writer. The 2 interruption rows, their
        // header and a blank row move the additives header from 12 to 16 and the sample header
        // from 22 to 26.
        ExcelLayout layout;
        layout.interruptions = 2;
        layout.additives = 2;
        layout.resultRows = 3;
        QCOMPARE(layout.additivesHeaderRow(), 16);
        QCOMPARE(s.text("A16"), QStringLiteral("Additives"));
        QCOMPARE(s.text("A18"), QStringLiteral("Additive 2"));
        QCOMPARE(s.text("A20"), QStringLiteral("Comments:"));
        QCOMPARE(s.text("A21"), QStringLiteral("Results:"));
        QCOMPARE(s.number("A23"), 1.0);
        QCOMPARE(layout.sampleHeaderRow(), 26);
        QCOMPARE(s.text("A26"), QStringLiteral("Ramp NO"));
        QCOMPARE(s.number("C27"), 1.5);
        QCOMPARE(s.lastRow(), 27);
        // The print title moves with the sample header.
        QVERIFY(s.workbookXml.contains("Sheet1!$26:$26"));
        // The clock times get the room of a date.
        QVERIFY(s.sheetXml.contains("<col min=\"5\" max=\"6\" width=\"20.7109375\""));
    }

    void noAdditivesNoSamples()
    {
        // One ramp, no additives and no samples: the additives header at 12 stands alone, the ramp
        // is row 17, and the sample header at 18 is the last row.
        const XlsxSheet s = write(fixture(0, 1), {}, QStringLiteral("empty.xlsx"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(s.text("A12"), QStringLiteral("Additives"));
        QVERIFY(!s.has("A13"));
        QCOMPARE(s.text("A14"), QStringLiteral("Comments:"));
        QCOMPARE(s.text("A15"), QStringLiteral("Results:"));
        QCOMPARE(s.number("A17"), 1.0);
        QCOMPARE(s.text("A18"), QStringLiteral("Ramp NO"));
        QCOMPARE(s.lastRow(), 18);
        // With no samples the sheet gets no landscape fit-to-page setup and no print titles,
        // unlike the layout test.
        QVERIFY(!s.sheetXml.contains("landscape"));
        QVERIFY(!s.sheetXml.contains("fitToPage"));
        QVERIFY(!s.workbookXml.contains("Print_Titles"));
    }

    // A ramp with too few points keeps its row, with only its number.
    // The last sheet, "Flow models": one row per ramp with a result, numbers
    // in dyn/cm², cP and dyn·s^n/cm², and a failed fit's reason as text.
    void flowModelsSheet()
    {
        TestReportData data = fixture(0, 2);
        std::vector<rheology::FlowPoint> points;
        // The stresses follow 10 + 2·rate^0.5 exactly, a Herschel-Bulkley curve with yield 10, K 2
        // and n 0.5, which H5, J5 and L5 must recover to within 1e-6.
        for (double rate : {5.11, 51.1, 170.3, 511.0, 1021.8})
            points.push_back({rate, 10 + 2 * std::pow(rate, 0.5)});
        const rheology::FlowModels fitted = rheology::FitFlowModels(points);
        data.ramps.results[0].flowModels = fitted; // ramp 2 keeps "fewer than 4 points"
        const XlsxSheet main = write(data, {}, QStringLiteral("flow.xlsx"));
        if (QTest::currentTestFailed())
            return;
        // Flow models is the second sheet, and load with 2 reads it.
        QVERIFY(main.workbookXml.contains("name=\"Flow models\" sheetId=\"2\""));
        XlsxSheet s;
        QVERIFY2(s.load(path(QStringLiteral("flow.xlsx")), 2), qPrintable(s.error()));

        QCOMPARE(s.text("A1"), QStringLiteral("Flow models"));
        QCOMPARE(s.text("A4"), QStringLiteral("Shear Ramp"));
        QCOMPARE(s.text("D4"), QStringLiteral("Plastic Viscosity (cP)"));
        QCOMPARE(s.text("J4"), QStringLiteral("H-B K (dyn-s^n/cm2)"));
        QCOMPARE(s.number("A5"), 1.0);
        QCOMPARE(s.number("B5"), fitted.bingham.yieldStress.value);
        QCOMPARE(s.number("C5"), fitted.bingham.yieldStress.ci95);
        // Plastic viscosity is scaled by 100 to match the cP in its header.
        QCOMPARE(s.number("D5"), 100 * fitted.bingham.plasticViscosity.value);
        QCOMPARE(s.number("F5"), fitted.bingham.rSquared);
        QVERIFY(std::fabs(s.number("H5") - 10) < 1e-6);
        QVERIFY(std::fabs(s.number("J5") - 2) < 1e-6);
        QVERIFY(std::fabs(s.number("L5") - 0.5) < 1e-6);
        QCOMPARE(s.number("M5"), fitted.herschelBulkley.flowIndex.ci95);
        QCOMPARE(s.format("L5"), QStringLiteral("0.0000"));
        QCOMPARE(s.number("A6"), 2.0);
        // A failed fit puts its reason in each model's value column and leaves the confidence
        // columns empty.
        QCOMPARE(s.text("B6"), QStringLiteral("fewer than 4 points"));
        QCOMPARE(s.text("H6"), QStringLiteral("fewer than 4 points"));
        QVERIFY(!s.has("C6"));
        QVERIFY(!s.has("I6"));
        QCOMPARE(s.lastRow(), 6);
    }

    // Past a worksheet's last row the samples go on in "Samples 2", "Samples 3"
    // and so on, each under its own header; none lost, none twice, in order.
    void samplesContinueOnFurtherSheets()
    {
        std::vector<TestResultRow> samples;
        // Temperatures 1001 to 1030 mark each sample and are picked out by being above 1000.
        for (int i = 1; i <= 30; ++i)
            samples.push_back(makeSample(1, 0, 60.0 * i, 1000 + i, 100, 50, 0, 7));
        VectorSampleSource source(samples);
        const QString file = path(QStringLiteral("sheets.xlsx"));
        // The last argument caps each sheet at 20 rows, so the 30 samples cannot all fit on the
        // first sheet below its information.
        const ReportStatus status = writeExcelDetailReport(file, fixture(0, 0), source, {}, 20);
        QVERIFY2(status.ok(), qPrintable(status.detail));

        QList<double> temperatures;
        int sheets = 0;
        for (int n = 1;; ++n) {
            XlsxSheet sheet;
            QVERIFY2(sheet.load(file, n), qPrintable(sheet.error()));
            // After the first sheet, the loop stops at the first sheet not named "Samples n".
            if (n > 1 && !sheet.workbookXml.contains(QStringLiteral("name=\"Samples %1\"").arg(n).toUtf8()))
                break;
            ++sheets;
            QVERIFY2(sheet.lastRow() <= 20, qPrintable(QString::number(sheet.lastRow())));
            if (n > 1)
                QVERIFY(sheet.has(QStringLiteral("A1")) && !sheet.isNumber(QStringLiteral("A1"))); // the header
            for (int row = 1; row <= sheet.lastRow(); ++row) {
                const QString ref = QStringLiteral("D%1").arg(row); // sample temperature
                if (sheet.isNumber(ref) && sheet.number(ref) > 1000)
                    temperatures << sheet.number(ref);
            }
        }
        // At least three sheets are expected: the first spends most of its 20 rows on the
        // information, and each further sheet spends one on its header.
        QVERIFY2(sheets >= 3, qPrintable(QString::number(sheets)));
        QList<double> expected;
        for (int i = 1; i <= 30; ++i)
            expected << 1000 + i;
        QCOMPARE(temperatures, expected);
    }

    void rampWithoutResult()
    {
        TestReportData d = fixture(0, 3);
        // Ramp 2's result is removed while lastRamp stays 3.
        d.ramps.results.removeAt(1);
        const XlsxSheet s = write(d, {makeSample(1, 1, 60, 70, 10, 5, 1, 7)}, QStringLiteral("gap.xlsx"));
        if (QTest::currentTestFailed())
            return;
        // Without additives the ramp rows are 17 to 19; ramp 2 keeps its number in A18 and nothing
        // else.
        QCOMPARE(s.number("A18"), 2.0);
        QVERIFY(!s.has("B18"));
        QCOMPARE(s.number("A19"), 3.0);
        QCOMPARE(s.number("B19"), 3.0);
        // The sample header follows the three ramp rows.
        QCOMPARE(s.text("A20"), QStringLiteral("Ramp NO"));
    }

    void cancelLeavesExistingFileUntouched_data()
    {
        QTest::addColumn<int>("samples");
        // 20000 samples reach the done < 10000 limit while streaming; 3 samples stop at done ==
        // total, at the end.
        QTest::newRow("while streaming samples") << 20000;
        QTest::newRow("at the end") << 3;
    }

    void cancelLeavesExistingFileUntouched()
    {
        QFETCH(int, samples);
        const QString file = path(QStringLiteral("keep.xlsx"));
        {
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // An earlier file that the cancelled export must leave as it was.
            old.write("earlier export");
        }
        std::vector<TestResultRow> rows(samples, makeSample(1, 1, 60, 70, 10, 5, 1, 7));
        VectorSampleSource source(rows);
        int calls = 0;
        const ReportStatus status = writeExcelDetailReport(file, fixture(1, 1), source, [&](qint64 done, qint64 total) {
            ++calls;
            // QCOMPARE needs a void function, and the callback returns bool; total must equal the
            // sample count.
            [&] { QCOMPARE(total, qint64(samples)); }();
            // Returning false asks the writer to cancel.
            return done < 10000 && done < total;
        });
        QCOMPARE(status.error, ReportError::Cancelled);
        QVERIFY(calls >= 1);
        QFile old(file);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("earlier export"));
        // No temporary or partial file named after the target is left beside it.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("keep.xlsx*")}, QDir::Files),
                 QStringList{QStringLiteral("keep.xlsx")});
    }

    void unwritablePlaceIsAnError()
    {
        std::vector<TestResultRow> rows;
        VectorSampleSource source(rows);
        const ReportStatus status =
            writeExcelDetailReport(path(QStringLiteral("missing/dir/out.xlsx")), fixture(0, 0), source);
        QCOMPARE(status.error, ReportError::CannotWrite);
        QVERIFY(!status.detail.isEmpty());
    }

    void defaultFileName_data()
    {
        QTest::addColumn<QString>("test");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << "Guar 40"
                               << "Guar 40.xlsx";
        // Slashes and colons become underscores, and a blank name falls back to the report title.
        QTest::newRow("slashes and colons") << "HPG 3/5 12:00"
                                            << "HPG 3_5 12_00.xlsx";
        QTest::newRow("blank") << "  "
                               << "KX720ph Test Report.xlsx";
    }

    void defaultFileName()
    {
        QFETCH(QString, test);
        QFETCH(QString, file);
        QCOMPARE(defaultExcelFileName(test), file);
    }
};

QTEST_MAIN(TestExcelReport)
#include "tst_excelreport.moc"
