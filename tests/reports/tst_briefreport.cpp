/*
 * Checks the plain-text brief report line by line against fixed expected text, built from a
 * fixture test with one accepted ramp, one rejected ramp and one ramp without a result. Each
 * further case varies one thing: additive rows, notes with line breaks, single result cells, the
 * page break after 39 rows, interruptions, and a test with no results. initTestCase fixes the
 * locale first, since the expected dates and numbers depend on it.
 */
#include "reports/briefreport.h"
#include <QLocale>
#include <QtTest>

using namespace store;

using rheology::RampResult;
using namespace reports;

namespace {

// An accepted ramp whose table values (lbf·s^n/100 ft²) are given directly.
RampResult accepted(int rampNo, double seconds, double tempF, double n, double kLbf, double r2, double kvLbf,
                    double kSlotLbf, double v40, double v100, double v170, double pH)
{
    // Only kPrime, kv and kSlot are scaled by 4.788 from the given table values; every other field
    // is stored as given, so the expected report rows can repeat the arguments.
    RampResult r;
    r.rampNo = rampNo;
    r.closingTime = seconds;
    r.temperature = tempF;
    r.nPrime = n;
    r.kPrime = kLbf * 4.788;
    r.rSquared = r2;
    r.kv = kvLbf * 4.788;
    r.kSlot = kSlotLbf * 4.788;
    r.visc40 = v40;
    r.visc100 = v100;
    r.visc170 = v170;
    r.pH = pH;
    r.accepted = true;
    return r;
}

TestReportData fixture()
{
    TestReportData d;
    d.info.testId = 12;
    d.info.testName = QStringLiteral("Guar 40 ppt");
    d.info.fluidId = QStringLiteral("WF-40");
    d.info.testTime = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    d.info.researcherName = QStringLiteral("J. Smith");
    d.info.rotorNo = QStringLiteral("R1");
    d.info.bobNo = QStringLiteral("B1");
    d.info.bobRadius = 1.7245;
    d.info.bobEffLength = 7.62;
    d.info.pretestPH = 7;
    d.info.posttestPH = 6.85;
    d.info.safety = QStringLiteral("Crosslinked at 150 F");

    // lastRamp says three ramps ran while only two results follow, which is why the expected
    // report ends with a bare row number for ramp 3.
    d.ramps.lastRamp = 3;
    d.ramps.results << accepted(1, 90, 75.44, 0.5123, 0.01234, 0.99876, 0.0150, 0.0162, 123.4, 1234.6, 12.2, 7);
    RampResult rejected; // all stresses equal: slope 0, fit refused
    rejected.rampNo = 2;
    rejected.closingTime = 600;
    rejected.temperature = 80;
    rejected.nPrime = 0;
    rejected.kPrime = 99; // never shown for a rejected fit
    rejected.pH = 0.5;
    rejected.accepted = false;
    d.ramps.results << rejected;
    // ramp 3 collected too few points: no result
    return d;
}

// The fixture's test time as the report prints it under the United States English locale set in
// initTestCase.
const QString kDate = QStringLiteral("3/5/2024 2:07:09 PM");

} // namespace

class TestBriefReport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void wholeReportWithoutAdditives()
    {
        // In the ramp 1 row, 90 seconds become 1.5 minutes and print rounded as 002., and 1234.6
        // cP prints as 1235.; the rejected ramp 2 prints zeros for every fitted value, hiding its
        // kPrime of 99, yet keeps its time (600 s as 010.), temperature and pH.
        const QStringList expected = {
            "Test Report of KX720ph Viscometer.",
            "",
            "Experiment                 Test Name:             Guar 40 ppt",
            "                           Fluid ID:              WF-40",
            "                           Test Time:             " + kDate,
            "                           Researcher Name:       J. Smith",
            "                           Rotor Number:          R1",
            "                           Bob Number:            B1",
            "                           Bob Radius (cm):       1.7245",
            "                           Bob Effective Length : 7.62",
            "                           Pre-Test pH:           7",
            "                           Post-Test pH:          6.85",
            "",
            "Description:",
            "Crosslinked at 150 F",
            "",
            "Additives              Concentration           Units          Lot Number",
            "",
            "",
            "Comments         Crosslinked at 150 F",
            "",
            "",
            "Results",
            "",
            "     Elapsed                    Coef.                  Calc.  Viscosity (cP) pH",
            "Shear  Time  Temp.   n'    K'   Detn.     Kv     K'slot via K' slot at (s^-1)   ",
            "Ramp  (min)   (F)               (R^2)   (lbf-s^n/ft^2)   40     100    170     ",
            "",
            "01   002.  075.4 0.512 0.01234 0.999  0.0150  0.0162    123.    1235.    12.  7.0",
            "02   010.  080.0 0.000 0.00000 0.000  0.0000  0.0000    00.    00.    00.  0.5",
            "03",
        };
        // Comparing line by line first makes a failure name the first line that differs; the count
        // check then catches extra or missing lines at the end.
        const QStringList lines = briefReportLines(fixture());
        for (int i = 0; i < std::min(lines.size(), expected.size()); ++i)
            QCOMPARE(lines.at(i), expected.at(i));
        QCOMPARE(lines.size(), expected.size());
    }

    void additiveLines_data()
    {
        QTest::addColumn<double>("concentration");
        QTest::addColumn<QString>("line");
        // Concentrations print with two decimals and at least two digits before the point, so 2.5
        // reads 02.50 and zero 00.00, while 125 keeps all three digits.
        QTest::newRow("two and a half") << 2.5 << "KCl    02.50    %    L-77";
        QTest::newRow("none given") << 0.0 << "KCl    00.00    %    L-77";
        QTest::newRow("above 99 keeps its digits") << 125.0 << "KCl    125.00    %    L-77";
    }

    void additiveLines()
    {
        QFETCH(double, concentration);
        QFETCH(QString, line);
        TestReportData d = fixture();
        TestAdditiveRow a;
        a.additiveName = QStringLiteral("KCl");
        a.concentration = concentration;
        a.unit = QStringLiteral("%");
        a.lotNo = QStringLiteral("L-77");
        d.additives << a;
        const QStringList lines = briefReportLines(d);
        const int header = int(
            lines.indexOf(QStringLiteral("Additives              Concentration           Units          Lot Number")));
        QCOMPARE(lines.at(header + 1), QString());
        QCOMPARE(lines.at(header + 2), line);
        QCOMPARE(lines.at(header + 3), QString());
        QVERIFY(lines.at(header + 4).startsWith(QStringLiteral("Comments         ")));
        // The lines drawn on pages read as the same text when saved as text.
        QCOMPARE(briefReportText(briefReportPageLines(d)), briefReportText(lines));
    }

    // Notes with line breaks of their own keep them, under both headings.
    void multiLineNotes()
    {
        TestReportData d = fixture();
        // A CRLF break splits the note into separate report lines; under Comments the first line
        // follows the heading on the same line and the second stands alone.
        d.info.safety = QStringLiteral("Line one\r\nLine two");
        const QStringList lines = briefReportLines(d);
        const int description = int(lines.indexOf(QStringLiteral("Description:")));
        QCOMPARE(lines.mid(description + 1, 2), (QStringList{"Line one", "Line two"}));
        const int comments = int(lines.indexOf(QStringLiteral("Comments         Line one")));
        QVERIFY(comments > description);
        QCOMPARE(lines.at(comments + 1), QStringLiteral("Line two"));
    }

    void resultCells_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("field"); // 0 visc40, 1 pH, 2 temperature
        QTest::addColumn<QString>("text");
        // Viscosities round to whole numbers with a trailing point and at least two digits (7.4
        // reads 07.); pH and temperature keep one decimal, so 12.96 rounds up to 13.0 and 0.44
        // down to 0.4, and a temperature past 999 keeps its four digits.
        QTest::newRow("viscosity above 999") << 12345.4 << 0 << "12345.";
        QTest::newRow("viscosity below 10") << 7.4 << 0 << "07.";
        QTest::newRow("pH 7") << 7.0 << 1 << "7.0";
        QTest::newRow("pH below 1") << 0.44 << 1 << "0.4";
        QTest::newRow("pH 12.96") << 12.96 << 1 << "13.0";
        QTest::newRow("temperature above 999") << 1000.04 << 2 << "1000.0";
    }

    void resultCells()
    {
        QFETCH(double, value);
        QFETCH(int, field);
        QFETCH(QString, text);
        RampResult r = accepted(4, 60, 75, 0.5, 0.01, 0.9, 0.01, 0.01, 50, 50, 50, 7);
        if (field == 0)
            r.visc40 = value;
        else if (field == 1)
            r.pH = value;
        else
            r.temperature = value;
        const QString line = briefResultLine(4, &r);
        // Split on spaces, a row has twelve fields: ramp, time, temperature, n', K', R², Kv,
        // K'slot, the three viscosities and pH, which puts visc40 at index 8, pH at 11 and
        // temperature at 2.
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QCOMPARE(parts.size(), 12);
        QCOMPARE(parts.at(field == 0 ? 8 : field == 1 ? 11 : 2), text);
    }

    // 45 ramps: the first page holds 39 result rows, the break follows the
    // 39th and no other (and none after the last row).
    void pageBreakAfterRow39()
    {
        TestReportData d = fixture();
        d.ramps.results.clear();
        d.ramps.lastRamp = 45;
        // Ramp k closes at k minutes, so each row's time column repeats its ramp number, as the
        // 039. and 040. checks rely on.
        for (int k = 1; k <= 45; ++k)
            d.ramps.results << accepted(k, 60.0 * k, 75, 0.5, 0.01, 0.9, 0.01, 0.01, 50, 50, 50, 7);
        const QStringList lines = briefReportLines(d);
        QCOMPARE(lines.count(kPageBreak), 1);
        const int brk = int(lines.indexOf(kPageBreak));
        QVERIFY(lines.at(brk - 1).startsWith(QStringLiteral("39   039.")));
        QVERIFY(lines.at(brk + 1).startsWith(QStringLiteral("40   040.")));
        QVERIFY(lines.last().startsWith(QStringLiteral("45   045.")));

        const QString text = briefReportText(lines);
        // Saved as text, the one page break marker becomes a single form feed, and the text ends
        // with a newline.
        QCOMPARE(text.count(QLatin1Char('\f')), 1);
        QVERIFY(text.contains(QStringLiteral("039.  075.0")));
        QVERIFY(text.endsWith(QLatin1Char('\n')));

        d.ramps.lastRamp = 39;
        d.ramps.results.resize(39);
        QCOMPARE(briefReportLines(d).count(kPageBreak), 0);
    }

    // Interruptions follow the test information: test times in minutes as
    // the results give them (to the hundredth), the duration as elapsed
    // time (past a day, hours go on), clock times as the test time. A
    // test without any has no such section (the whole report above).
    void interruptionsAfterInformation()
    {
        TestReportData d = fixture();
        const QDateTime start = d.info.testTime;
        // 12.5 to 27.08 min (875 s); 90 to 1591.02 min (90 061 s).
        d.gaps = {RunGap{750, 1625, start.addSecs(750), start.addSecs(1625)},
                  RunGap{5400, 95461, start.addSecs(5400), start.addSecs(95461)}};
        const QStringList lines = briefReportLines(d);
        const int at = int(lines.indexOf(QStringLiteral("Crosslinked at 150 F")));
        QVERIFY(at > 0);
        // The durations follow from the second values: 1625 - 750 = 875 s reads 00:14:35 and 95461
        // - 5400 = 90061 s reads 25:01:01; the clock times are the test time plus those offsets,
        // the second crossing into the next day.
        const QStringList expected = {
            "Crosslinked at 150 F",
            "",
            "Interruptions",
            "",
            "No.  From (min)  To (min)  Duration   From                  To",
            "01   012.50      027.08    00:14:35   3/5/2024 2:19:39 PM   3/5/2024 2:34:14 PM",
            "02   090.00      1591.02   25:01:01   3/5/2024 3:37:09 PM   3/6/2024 4:38:10 PM",
            "",
            "Additives              Concentration           Units          Lot Number",
        };
        QCOMPARE(lines.mid(at, expected.size()), expected);
        // The section adds six lines: its heading, a blank, the column heading, two rows and a
        // closing blank.
        QCOMPARE(lines.size(), briefReportLines(fixture()).size() + 6);
    }

    void noRampResultsNoRows()
    {
        TestReportData d = fixture();
        d.ramps.results.clear();
        const QStringList lines = briefReportLines(d);
        // Without results the report stops after the column headings and a blank line, with no
        // ramp rows at all, although lastRamp is still 3.
        QCOMPARE(lines.last(), QString());
        QCOMPARE(lines.at(lines.size() - 2),
                 QStringLiteral("Ramp  (min)   (F)               (R^2)   (lbf-s^n/ft^2)   40     100    170     "));
    }
};

QTEST_MAIN(TestBriefReport)
#include "tst_briefreport.moc"
