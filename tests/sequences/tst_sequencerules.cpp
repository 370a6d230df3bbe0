// Rules a sequence passes before it is stored, and the dialogs' limits.
#include "sequences/insertstep.h"
#include "sequences/leadingnumber.h"
#include "sequences/sequencerules.h"
#include "sequences/stepbuilder.h"
#include "sequences/unitsystem.h"
#include <QtTest>

using namespace sequences;

namespace {

// Builds a step with four fixed, valid texts, so rows built from it differ only in the
// temperature, run-ramp and record-rate texts a test passes in; runRamp defaults to "1" and
// recordRate to "20".
SequenceStep step(const QString &temp, const QString &runRamp = QStringLiteral("1"),
                  const QString &recordRate = QStringLiteral("20"))
{
    SequenceStep s;
    s.elapseTime = QStringLiteral("10");
    s.temp = temp;
    s.tempError = QStringLiteral("5");
    s.shearRate = QStringLiteral("100");
    s.runRamp = runRamp;
    s.recordRate = recordRate;
    return s;
}

// A sequence that passes every save check.
SequenceData saveable()
{
    SequenceData d;
    d.id = 1;
    d.name = QStringLiteral("Base");
    // Two steps inside the temperature limit and two filled ramp cells. Each save-check row copies
    // this and breaks one field, so the message that row gets can only come from that field.
    d.steps = {step(QStringLiteral("150")), step(QStringLiteral("180"))};
    d.rampCells = {QStringLiteral("100"), QStringLiteral("200")};
    return d;
}

// Returns count cells holding multiples of ten as text. For example, numbers(3) gives "10", "20",
// "30", so the expected rate at index i-1 is i*10.
QStringList numbers(int count)
{
    QStringList cells;
    for (int i = 1; i <= count; ++i)
        cells << QString::number(i * 10);
    return cells;
}

} // namespace

class TestSequenceRules : public QObject
{
    Q_OBJECT

private slots:
    // The rows pin how a leading number is read. Leading blanks are skipped, then an optional
    // sign, digits, one point and an exponent are taken as far as they still form a number, and
    // the rest is ignored. So "1.2.3" stops at the second point (1.2), "15e" drops the bare e (15)
    // and "1.5e3x" gives 1500. Text with no number at its start, including "-" and ".", gives 0.
    void leadingNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("plain") << "200" << 200.0;
        QTest::newRow("decimal") << "200.5" << 200.5;
        QTest::newRow("trailing text") << "12abc" << 12.0;
        QTest::newRow("no number") << "abc" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("blank") << " " << 0.0;
        QTest::newRow("leading blanks") << "  7.25 min" << 7.25;
        QTest::newRow("negative") << "-0.01" << -0.01;
        QTest::newRow("point first") << ".5" << 0.5;
        QTest::newRow("sign only") << "-" << 0.0;
        QTest::newRow("point only") << "." << 0.0;
        QTest::newRow("exponent") << "1.5e3x" << 1500.0;
        QTest::newRow("bare exponent letter") << "15e" << 15.0;
        QTest::newRow("second point") << "1.2.3" << 1.2;
        // Only a point is a decimal separator, so the comma ends the number and "1,5" reads as 1.
        QTest::newRow("comma is not a point") << "1,5" << 1.0;
    }
    void leadingNumber()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        // The global qualifier picks the free function from leadingnumber.h rather than this slot
        // of the same name.
        QCOMPARE(::leadingNumber(text), expected);
    }

    // Each row expects either an empty string for a sequence that may be saved, or the whole first
    // message saveProblem returns, spacing included.
    void saveChecks_data()
    {
        QTest::addColumn<SequenceData>("sequence");
        QTest::addColumn<QString>("expected");

        QTest::newRow("valid") << saveable() << QString();

        SequenceData at200 = saveable();
        // 200 saves and 200.5 is refused, so the limit is inclusive at 200 and any fraction above
        // it already fails.
        at200.steps[1].temp = QStringLiteral("200");
        QTest::newRow("temperature 200 saves") << at200 << QString();

        SequenceData over = saveable();
        over.steps[1].temp = QStringLiteral("200.5");
        QTest::newRow("temperature 200.5 refused")
            << over << QStringLiteral("Invalid input for temperature.  Can not save.");

        SequenceData noRamp = saveable();
        // Forty empty cells count as no ramp at all, the same as an empty list.
        noRamp.rampCells = QStringList(40, QString());
        QTest::newRow("empty ramp grid refused")
            << noRamp << QStringLiteral("Need at least one input for ramp sequence define.");

        SequenceData blankRamp = saveable();
        // The first cell decides. A single blank there refuses the ramp even though a filled cell
        // follows, matching rampRowsToStore stopping at the first blank cell.
        blankRamp.rampCells = {QStringLiteral(" "), QStringLiteral("200")};
        QTest::newRow("blank first ramp cell refused")
            << blankRamp << QStringLiteral("Need at least one input for ramp sequence define.");

        // Temperature is checked before the ramp and the ramp before the interval.
        SequenceData all = saveable();
        // This object carries three faults at once. newRow streams a copy, so resetting the
        // temperature after the first row leaves that row with all three faults and gives the
        // second row only two.
        all.steps[0].temp = QStringLiteral("250");
        all.rampCells.clear();
        all.header.sampleInterval = QStringLiteral("1");
        QTest::newRow("temperature first") << all << QStringLiteral("Invalid input for temperature.  Can not save.");
        all.steps[0].temp = QStringLiteral("150");
        QTest::newRow("ramp before interval")
            << all << QStringLiteral("Need at least one input for ramp sequence define.");

        // The sampling rule is n*r+1 <= T, with n the samples to average, r the sample rate and T
        // the interval. 5*2+1 = 11 passes at T = 11 and fails at T = 10, and 2*30+1 = 61 fails at
        // T = 60. The expected message is compared whole, trailing space included.
        const QString tooSmall = QStringLiteral(
            "Sampling interval between ramps is too small. At least need be (Number of Sample)*(Sample Rate)+1 ");
        SequenceData equal = saveable();
        equal.header.samplePointsAverage = QStringLiteral("5");
        equal.header.sampleRate = QStringLiteral("2");
        equal.header.sampleInterval = QStringLiteral("11");
        QTest::newRow("n*r+1 equal to T accepted") << equal << QString();
        equal.header.sampleInterval = QStringLiteral("10");
        QTest::newRow("n*r+1 above T refused") << equal << tooSmall;
        SequenceData slow = saveable();
        slow.header.samplePointsAverage = QStringLiteral("2");
        slow.header.sampleRate = QStringLiteral("30");
        slow.header.sampleInterval = QStringLiteral("60");
        QTest::newRow("2 x 30 + 1 > 60") << slow << tooSmall;
    }
    void saveChecks()
    {
        QFETCH(SequenceData, sequence);
        QFETCH(QString, expected);
        QCOMPARE(SequenceRules::saveProblem(sequence), expected);
    }

    void rampRowsToStore_data()
    {
        // The rows fix how ramp cells become stored rows. Reading stops at the first empty or
        // blank cell and keeps at most 40 rows. Each cell is read through its leading number, so
        // "x" stores 0. A grid with nothing in its first cell still stores one step of 100.
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QList<double>>("rates");
        QTest::newRow("empty grid: one step of 100") << QStringList(40, QString()) << QList<double>{100};
        QTest::newRow("no cells: one step of 100") << QStringList() << QList<double>{100};
        QTest::newRow("gap stops the ramp") << QStringList{"1", "2", "", "4"} << QList<double>{1, 2};
        QTest::newRow("single blank stops the ramp") << QStringList{"50", "100", " ", "300"} << QList<double>{50, 100};
        QTest::newRow("leading numbers") << QStringList{"170abc", "x"} << QList<double>{170, 0};
        QList<double> forty;
        for (int i = 1; i <= 40; ++i)
            forty << i * 10;
        QTest::newRow("45 filled cells store 40") << numbers(45) << forty;
        QTest::newRow("exactly 40") << numbers(40) << forty;
    }
    void rampRowsToStore()
    {
        QFETCH(QStringList, cells);
        QFETCH(QList<double>, rates);
        const QVector<SequenceRules::RampRow> rows = SequenceRules::rampRowsToStore(cells);
        QCOMPARE(rows.size(), rates.size());
        for (int i = 0; i < rows.size(); ++i) {
            // Step numbers are the 1-based position in the list, not anything read from the cells.
            QCOMPARE(rows[i].stepNo, i + 1);
            QCOMPARE(rows[i].shearRate, rates[i]);
        }
    }

    void stepRowsAreNumberedByPosition()
    {
        // The second step has text for temperature, "0" for run-ramp, an empty record rate and
        // "7.5 min" for time. Each field goes through leading-number reading, so text and blanks
        // store as 0 and the unit after 7.5 is dropped.
        QVector<SequenceStep> steps{step(QStringLiteral("150")), step(QStringLiteral("abc"), "0", "")};
        steps[1].elapseTime = QStringLiteral("7.5 min");
        const QVector<SequenceRules::StepRow> rows = SequenceRules::stepRowsToStore(steps);
        QCOMPARE(rows.size(), 2);
        // rampNo comes back as a double equal to the 1-based position, 1.0 and 2.0 here.
        QCOMPARE(rows[0].rampNo, 1.0);
        QCOMPARE(rows[0].temp, 150.0);
        QCOMPARE(rows[0].runRamp, 1.0);
        QCOMPARE(rows[1].rampNo, 2.0);
        QCOMPARE(rows[1].elapseTime, 7.5);
        QCOMPARE(rows[1].temp, 0.0);
        QCOMPARE(rows[1].runRamp, 0.0);
        QCOMPARE(rows[1].recordRate, 0.0);
    }

    void stepLimit()
    {
        // canInsertStep takes the number of steps already present. 97 still allows one more,
        // reaching the 98 named in the message, while 98 or more refuses.
        QVERIFY(SequenceRules::canInsertStep(0));
        QVERIFY(SequenceRules::canInsertStep(97));
        QVERIFY(!SequenceRules::canInsertStep(98));
        QVERIFY(!SequenceRules::canInsertStep(120));
        QCOMPARE(SequenceRules::tooManyStepsMessage(), QStringLiteral("Operation not allowed.  Maximum step is 98."));
        QCOMPARE(SequenceRules::tooManyStepsTitle(), QStringLiteral("Too Many Test Steps."));
    }

    // Every character a sequence name must not hold, at its edges of the
    // ranges, and neighbours that are fine.
    void hiddenCharactersInNames_data()
    {
        // The refused list holds both ends of the control-character ranges plus single invisible
        // format characters. The fine list holds their nearest visible neighbours, such as 0x20,
        // 0xA0, 0x200A and 0xFEFE, so a range that is off by one fails a row.
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("refused");
        for (int c : {0x00,   0x09,   0x0A,   0x0D,   0x1B,   0x1F,   0x7F,   0x80,   0x85,   0x9F,
                      0x061C, 0x200B, 0x200C, 0x200D, 0x200E, 0x200F, 0x2028, 0x2029, 0x202A, 0x202B,
                      0x202C, 0x202D, 0x202E, 0x2060, 0x2066, 0x2067, 0x2068, 0x2069, 0xFEFF})
            QTest::newRow(qPrintable(QStringLiteral("U+%1").arg(c, 4, 16, QLatin1Char('0')).toUpper())) << c << true;
        for (int c : {0x20, 0x7E, 0xA0, 0xB0, 0xE9, 0x061B, 0x200A, 0x2010, 0x2030, 0x2061, 0x206A, 0xFEFE})
            QTest::newRow(qPrintable(QStringLiteral("U+%1 fine").arg(c, 4, 16, QLatin1Char('0')).toUpper()))
                << c << false;
    }
    void hiddenCharactersInNames()
    {
        QFETCH(int, code);
        QFETCH(bool, refused);
        // The character sits between ordinary text, so the row tests a character inside a name
        // rather than at either end.
        const QString name = QStringLiteral("Gel") + QChar(char16_t(code)) + QStringLiteral("40");
        // false says the name is not taken, so only the character rule can refuse it.
        const QString problem = SequenceRules::nameProblem(name, false);
        QCOMPARE(!problem.isEmpty(), refused);
        if (refused)
            QVERIFY2(problem.startsWith("Test sequence name:")
                         && problem.contains(QStringLiteral("U+%1").arg(code, 4, 16, QLatin1Char('0')).toUpper()),
                     qPrintable(problem));
    }

    void headerNumbers_data()
    {
        QTest::addColumn<QString>("wait");
        QTest::addColumn<QString>("interval");
        QTest::addColumn<QString>("average");
        QTest::addColumn<QString>("says"); // empty: accepted
        // The accepted rows fix the bounds. A wait of 20 and of 200 passes, while 19.9 and a very
        // large value fail. An average of 20 passes, while 0 and the fraction 20.5 fail. Unlike
        // leadingNumber, trailing text such as "20abc" is refused, and a comma decimal gets a hint
        // to use a point.
        QTest::newRow("defaults") << "20"
                                  << "60"
                                  << "5"
                                  << "";
        QTest::newRow("ends of the ranges") << "200"
                                            << "41"
                                            << "20"
                                            << "";
        QTest::newRow("wait 99999999999") << "99999999999"
                                          << "60"
                                          << "5"
                                          << "Wait time before reading";
        QTest::newRow("wait 19.9") << "19.9"
                                   << "60"
                                   << "5"
                                   << "Wait time before reading";
        QTest::newRow("wait 20abc") << "20abc"
                                    << "60"
                                    << "5"
                                    << "Wait time before reading";
        QTest::newRow("interval abc") << "20"
                                      << "abc"
                                      << "5"
                                      << "Data recording interval between ramps";
        QTest::newRow("average 0") << "20"
                                   << "60"
                                   << "0"
                                   << "Number of Samples to Average";
        QTest::newRow("average 20.5") << "20"
                                      << "60"
                                      << "20.5"
                                      << "Number of Samples to Average";
        QTest::newRow("average 2,5") << "20"
                                     << "60"
                                     << "2,5"
                                     << "write decimals with a point";
    }
    void headerNumbers()
    {
        QFETCH(QString, wait);
        QFETCH(QString, interval);
        QFETCH(QString, average);
        QFETCH(QString, says);
        // Apart from the three header texts under test, the sequence has default header values,
        // one step at 150 and one ramp cell, so only the header can fail.
        SequenceData d;
        d.steps = {step(QStringLiteral("150"))};
        d.rampCells = {QStringLiteral("100")};
        d.header.timeBeforeRead = wait;
        d.header.sampleInterval = interval;
        d.header.samplePointsAverage = average;
        const QString problem = SequenceRules::saveProblem(d);
        if (says.isEmpty()) {
            QCOMPARE(problem, QString());
            return;
        }
        // Only part of the message is matched, either the field caption or the hint, so its
        // wording around that part may change.
        QVERIFY2(problem.contains(says), qPrintable(problem));
        // Stored so, and not edited: not checked again (an interval that is no
        // number still fails the sampling rule after it).
        QCOMPARE(SequenceRules::headerProblem(d.header, &d.header), QString());
    }

    void names()
    {
        // Only the ends are trimmed. The inner space stays.
        QCOMPARE(SequenceRules::cleanName(QStringLiteral("  Gel 40  ")), QStringLiteral("Gel 40"));
        QVERIFY(SequenceRules::nameProblem(QStringLiteral("Gel 40"), false).isEmpty());
        // The second argument says the name is already in use, which refuses an otherwise valid
        // name.
        QVERIFY(SequenceRules::nameProblem(QStringLiteral("Gel 40"), true).contains("already exists"));
        // 40 characters is the longest name accepted; 41 is refused.
        QVERIFY(SequenceRules::nameProblem(QString(40, 'x'), false).isEmpty());
        QVERIFY(SequenceRules::nameProblem(QString(41, 'x'), false).contains("too long"));
    }

    void stepBuilderRange_data()
    {
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("temp");
        QTest::addColumn<QString>("tempError");
        QTest::addColumn<bool>("accepted");
        // The rows pin the builder's ranges. The step count must be a whole number from 1 to 98.
        // The temperature must be above 0 and below 201, so 0.1 and 200.9 pass while 0 and 201
        // fail. The temperature error must be below 200. Non-numeric text is refused.
        QTest::newRow("typical") << "3"
                                 << "150"
                                 << "5" << true;
        QTest::newRow("temperature 0 refused") << "3"
                                               << "0"
                                               << "5" << false;
        QTest::newRow("temperature just above 0") << "3"
                                                  << "0.1"
                                                  << "5" << true;
        QTest::newRow("temperature 200.9") << "3"
                                           << "200.9"
                                           << "5" << true;
        QTest::newRow("temperature 201 refused") << "3"
                                                 << "201"
                                                 << "5" << false;
        QTest::newRow("temperature text refused") << "3"
                                                  << "hot"
                                                  << "5" << false;
        QTest::newRow("error 199.9") << "3"
                                     << "150"
                                     << "199.9" << true;
        QTest::newRow("error 200 refused") << "3"
                                           << "150"
                                           << "200" << false;
        QTest::newRow("98 steps") << "98"
                                  << "150"
                                  << "5" << true;
        QTest::newRow("99 steps refused") << "99"
                                          << "150"
                                          << "5" << false;
        QTest::newRow("no steps refused") << "0"
                                          << "150"
                                          << "5" << false;
        QTest::newRow("part of a step refused") << "2.5"
                                                << "150"
                                                << "5" << false;
    }
    void stepBuilderRange()
    {
        QFETCH(QString, total);
        QFETCH(QString, temp);
        QFETCH(QString, tempError);
        QFETCH(bool, accepted);
        // The three fields not under test hold fixed valid texts.
        StepBuilderInput in{total, "30", temp, tempError, "170", "60"};
        QCOMPARE(StepBuilder::accepts(in), accepted);
        // accepts and build must agree: build returns no value exactly where accepts refuses.
        QCOMPARE(StepBuilder::build(in).has_value(), accepted);
    }

    void stepBuilderFillsTextsAsTyped()
    {
        // The built steps keep the texts as typed. "30.0" is not normalised and "170abc" is not
        // cut to its number, yet the input is still accepted. Each step gets runRamp "1".
        const auto steps = StepBuilder::build({"3", "30.0", "150", "5", "170abc", "60"});
        QVERIFY(steps);
        QCOMPARE(steps->size(), 3);
        for (const SequenceStep &s : *steps) {
            QCOMPARE(s.elapseTime, QStringLiteral("30.0"));
            QCOMPARE(s.temp, QStringLiteral("150"));
            QCOMPARE(s.shearRate, QStringLiteral("170abc"));
            QCOMPARE(s.runRamp, QStringLiteral("1"));
            QCOMPARE(s.recordRate, QStringLiteral("60"));
        }
        QCOMPARE(StepBuilder::rangeMessage(), QStringLiteral("Input number out of range.  Please check the input."));
        QCOMPARE(StepBuilder::rangeTitle(), QStringLiteral("Input number out of allowable range."));
    }

    void insertDialogLimits_data()
    {
        // The unit system is passed to check as a plain int. Rows using 3 are the ones with the
        // lower temperature limit.
        QTest::addColumn<int>("unitSystem");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("temp");
        QTest::addColumn<QString>("shear");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");

        // The expected field is carried as an int, so the column is a plain int and the comparison
        // casts p.field the same way.
        const int none = int(InsertStep::Field::None);
        const int time = int(InsertStep::Field::StepTime);
        const int temp = int(InsertStep::Field::Temp);
        const int shear = int(InsertStep::Field::ShearRate);
        const QString timeT = "Time input out range", timeM = "Invalid time inpute.";
        const QString tempT = "Temperature input out range", tempM = "Invalid temperature inpute.";
        const QString shearT = "Shear rate input out range", shearM = "Invalid shear rate inpute.";

        // The limits pinned below are: temperature 0 to 450 for systems 1 and 2, and up to 232.3
        // for 3; time 0 to 60000; shear rate -0.01 to 9000. An accepted row has Field::None and an
        // empty title and message.
        QTest::newRow("F: 450 accepted") << 1 << "30"
                                         << "450"
                                         << "100" << none << ""
                                         << "";
        QTest::newRow("F: 450.1 refused") << 1 << "30"
                                          << "450.1"
                                          << "100" << temp << tempT << tempM;
        QTest::newRow("EI: 450 accepted") << 2 << "30"
                                          << "450"
                                          << "100" << none << ""
                                          << "";
        QTest::newRow("C: 232.3 accepted") << 3 << "30"
                                           << "232.3"
                                           << "100" << none << ""
                                           << "";
        QTest::newRow("C: 232.4 refused") << 3 << "30"
                                          << "232.4"
                                          << "100" << temp << tempT << tempM;
        QTest::newRow("C: 300 refused") << 3 << "30"
                                        << "300"
                                        << "100" << temp << tempT << tempM;
        QTest::newRow("negative temperature") << 1 << "30"
                                              << "-1"
                                              << "100" << temp << tempT << tempM;
        QTest::newRow("time 60000") << 1 << "60000"
                                    << "150"
                                    << "100" << none << ""
                                    << "";
        QTest::newRow("time above 60000") << 1 << "60000.5"
                                          << "150"
                                          << "100" << time << timeT << timeM;
        QTest::newRow("negative time") << 1 << "-1"
                                       << "150"
                                       << "100" << time << timeT << timeM;
        QTest::newRow("shear -0.01") << 1 << "30"
                                     << "150"
                                     << "-0.01" << none << ""
                                     << "";
        QTest::newRow("shear -0.02") << 1 << "30"
                                     << "150"
                                     << "-0.02" << shear << shearT << shearM;
        QTest::newRow("shear 9000") << 1 << "30"
                                    << "150"
                                    << "9000" << none << ""
                                    << "";
        QTest::newRow("shear 9001") << 1 << "30"
                                    << "150"
                                    << "9001" << shear << shearT << shearM;
        // With several fields out of range, only the first failure is reported, in the order time,
        // temperature, shear rate.
        QTest::newRow("time checked first") << 1 << "-5"
                                            << "999"
                                            << "99999" << time << timeT << timeM;
        QTest::newRow("temperature before shear") << 1 << "5"
                                                  << "999"
                                                  << "99999" << temp << tempT << tempM;
    }
    void insertDialogLimits()
    {
        QFETCH(int, unitSystem);
        QFETCH(QString, time);
        QFETCH(QString, temp);
        QFETCH(QString, shear);
        QFETCH(int, field);
        QFETCH(QString, title);
        QFETCH(QString, message);
        InsertStepInput in;
        in.stepNo = "1";
        in.stepTime = time;
        in.temp = temp;
        in.tempError = "5";
        in.shearRate = shear;
        const InsertStep::Problem p = InsertStep::check(in, unitSystem);
        QCOMPARE(int(p.field), field);
        QCOMPARE(p.title, title);
        QCOMPARE(p.message, message);
    }

    void insertDialogCaptionAndLeaveCheck()
    {
        // CGS and EI show a Fahrenheit caption, while SI shows Celsius.
        QCOMPARE(InsertStep::temperatureCaption(UnitSystem::CGS), QStringLiteral("Temp (°F)"));
        QCOMPARE(InsertStep::temperatureCaption(UnitSystem::EI), QStringLiteral("Temp (°F)"));
        QCOMPARE(InsertStep::temperatureCaption(UnitSystem::SI), QStringLiteral("Temp (°C)"));
        // The leave check has its own limit of 90000, wider than the 9000 that check enforces, so
        // 9500 passes here while 9001 fails there. Its title also differs from the one check
        // gives.
        QVERIFY(InsertStep::checkShearRateOnLeave("90000").ok());
        QVERIFY(InsertStep::checkShearRateOnLeave("9500").ok());
        const InsertStep::Problem p = InsertStep::checkShearRateOnLeave("90001");
        QCOMPARE(p.title, QStringLiteral("Shear rate input out of range. Please try again."));
        QCOMPARE(p.message, QStringLiteral("Invalid shear rate inpute."));
    }

    void insertPlacement_data()
    {
        QTest::addColumn<QString>("stepNo");
        QTest::addColumn<bool>("after");
        QTest::addColumn<int>("stepCount");
        QTest::addColumn<int>("row");
        // The rows fit this reading: the step number is first held within 1..stepCount, then the
        // row is stepNo-1 when inserting before and stepNo when inserting after. For example, "9"
        // before with 3 steps gives 2, and "0" after gives 1. An empty grid gives row 0 either
        // way.
        QTest::newRow("before step 1") << "1" << false << 3 << 0;
        QTest::newRow("after step 1") << "1" << true << 3 << 1;
        QTest::newRow("before step 3") << "3" << false << 3 << 2;
        QTest::newRow("after last step") << "3" << true << 3 << 3;
        QTest::newRow("into an empty grid") << "1" << false << 0 << 0;
        QTest::newRow("after, empty grid") << "1" << true << 0 << 0;
        QTest::newRow("step past the end") << "9" << false << 3 << 2;
        QTest::newRow("step 0") << "0" << true << 3 << 1;
    }
    void insertPlacement()
    {
        QFETCH(QString, stepNo);
        QFETCH(bool, after);
        QFETCH(int, stepCount);
        QFETCH(int, row);
        InsertStepInput in;
        in.stepNo = stepNo;
        in.after = after;
        QCOMPARE(InsertStep::insertRow(in, stepCount), row);
    }

    void insertedStepStoresFahrenheit()
    {
        InsertStepInput in{"1", "30", "100", "5", "170", false};
        // Under CGS the typed temperature is stored as typed. Under SI it is converted to
        // Fahrenheit: 100 gives 100*1.8+32 = 212, and 232.3 gives 418.14+32 = 450.14. The third
        // argument becomes the record-rate text, and runRamp is set to "1".
        const SequenceStep f = InsertStep::makeStep(in, UnitSystem::CGS, "45");
        QCOMPARE(f.temp, QStringLiteral("100"));
        QCOMPARE(f.runRamp, QStringLiteral("1"));
        QCOMPARE(f.recordRate, QStringLiteral("45"));
        const SequenceStep c = InsertStep::makeStep(in, UnitSystem::SI, "45");
        QCOMPARE(c.temp, QStringLiteral("212"));
        in.temp = "232.3";
        QCOMPARE(InsertStep::makeStep(in, UnitSystem::SI, "").temp, QStringLiteral("450.14"));
    }
};

// No GUI application object is made, since the rules under test need none.
QTEST_GUILESS_MAIN(TestSequenceRules)
#include "tst_sequencerules.moc"
