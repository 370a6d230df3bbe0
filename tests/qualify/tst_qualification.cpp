/*
 * Checks the viscosity qualification built on test result rows, each with a time, a shear rate, a
 * shear stress and a type. qualifySamples must report the peak and when it came, when the minimum
 * was reached, the minutes held, when a break came, and whether the test passed. Other slots check
 * the parsers that build a Requirement from "--require" text or from five form fields, and the
 * range check the two parsers share. They also check the incremental QualificationPass and its
 * below state, the progress line built from it, and the curve of counted samples. Samples are made
 * from a viscosity by inverting viscosity = 100 · stress / rate.
 */
#include "qualify/qualification.h"
#include "qualify/qualificationtable.h"
#include "qualify/viscositycurve.h"
#include <QtTest>
#include <cmath>

using namespace store;

using qualify::Qualification;
using qualify::Requirement;

// Registers the row vector as a meta-type so it can be a QTest data column.
Q_DECLARE_METATYPE(std::vector<TestResultRow>)

namespace {

// NaN marks "expected none" in the tables and "no break level" when passed to requirement().
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// Stress is set to viscosity * rate / 100, so a rate of 100 makes stress equal viscosity, and 50
// cP at 170 1/s gives a stress of 85. A typeId of 0 marks a normal step sample, and the tables use
// type 1 for ramp samples.
TestResultRow sample(double seconds, double viscosity, double rate = 100, double type = 0)
{
    TestResultRow s;
    s.resultTime = seconds;
    s.shearRate = rate;
    s.shearStress = viscosity * rate / 100;
    s.typeId = type;
    return s;
}

// One normal-step sample at 100 1/s per minute from `from` to `to` minutes.
std::vector<TestResultRow> minutes(int from, int to, double viscosity)
{
    // Both ends are inclusive, so minutes(0, 20, v) gives 21 samples at 0, 60, …, 1200 s.
    std::vector<TestResultRow> rows;
    for (int m = from; m <= to; ++m)
        rows.push_back(sample(m * 60.0, viscosity));
    return rows;
}

// The left list is taken by value and extended, so sums like minutes(...) + minutes(...) + ...
// chain without changing their operands.
std::vector<TestResultRow> operator+(std::vector<TestResultRow> a, const std::vector<TestResultRow> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The break level is set only when breakLevel is not NaN, so the default leaves breakViscosity
// empty. The rate keeps Requirement's default, which the progress rows print as 100 1/s.
Requirement requirement(double min, double required, double breakLevel = kNone, double persist = 5)
{
    Requirement r;
    r.minViscosity = min;
    r.requiredMinutes = required;
    if (!std::isnan(breakLevel))
        r.breakViscosity = breakLevel;
    r.persistMinutes = persist;
    return r;
}

// A NaN expectation requires an empty optional. Any other expectation requires a value within
// 1e-9, which absorbs rounding from converting seconds to minutes.
void compareOptional(const std::optional<double> &actual, double expected, const char *what)
{
    if (std::isnan(expected)) {
        QVERIFY2(
            !actual,
            qPrintable(QStringLiteral("%1: expected none, got %2").arg(QLatin1String(what)).arg(actual.value_or(0))));
        return;
    }
    QVERIFY2(actual, qPrintable(QStringLiteral("%1: expected %2, got none").arg(QLatin1String(what)).arg(expected)));
    QVERIFY2(std::abs(*actual - expected) < 1e-9,
             qPrintable(QStringLiteral("%1: expected %2, got %3").arg(QLatin1String(what)).arg(expected).arg(*actual)));
}

} // namespace

class tst_Qualification : public QObject
{
    Q_OBJECT
private slots:
    void definitions_data();
    void definitions();
    void requirementSpec_data();
    void requirementSpec();
    void requirementRanges_data();
    void requirementRanges();
    void requirementTexts_data();
    void requirementTexts();
    void textsRoundTrip();
    void belowRequirementAsSamplesCome_data();
    void belowRequirementAsSamplesCome();
    void progressText_data();
    void progressText();
    void curveHoldsTheCountedSamples();
};

// Each row gives samples, a requirement, and the expected peak viscosity, peak minute, reached
// minute, held minutes, break minute and pass. The held count runs from reaching the minimum until
// the first drop, where a drop is a stay below the minimum lasting longer than the persistence. A
// test that ends first still counts as a drop.
void tst_Qualification::definitions_data()
{
    QTest::addColumn<std::vector<TestResultRow>>("samples");
    QTest::addColumn<Requirement>("requirement");
    QTest::addColumn<double>("peak");
    QTest::addColumn<double>("peakAt");
    QTest::addColumn<double>("reached");
    QTest::addColumn<double>("held");
    QTest::addColumn<double>("breakAt");
    QTest::addColumn<bool>("passed");

    // Worked by hand: samples once a minute, viscosity in cP, minimum 200,
    // persistence 5 minutes unless the row says otherwise.
    QTest::newRow("held to the end") << minutes(0, 20, 250) << requirement(200, 20) << 250.0 << 0.0 << 0.0 << 20.0
                                     << kNone << true;
    // 150 at 5 to 7: the sample at 8 is back within 5 minutes of each.
    QTest::newRow("dip shorter than the persistence")
        << minutes(0, 4, 250) + minutes(5, 7, 150) + minutes(8, 20, 250) << requirement(200, 20) << 250.0 << 0.0 << 0.0
        << 20.0 << kNone << true;
    // 150 from 10 to 14, back at 15 = 10 + 5: still within the persistence.
    QTest::newRow("back exactly at the persistence's end")
        << minutes(0, 9, 250) + minutes(10, 14, 150) + minutes(15, 20, 250) << requirement(200, 20) << 250.0 << 0.0
        << 0.0 << 20.0 << kNone << true;
    // 150 from 10 to 15 (the whole persistence of 10), back at 16: a drop at 10.
    QTest::newRow("drop that recovers later")
        << minutes(0, 9, 250) + minutes(10, 15, 150) + minutes(16, 20, 250) << requirement(200, 20, 100) << 250.0 << 0.0
        << 0.0 << 10.0 << kNone << false;
    // Below from 19; the test ends at 20, sooner than 19 + 5: it still counts.
    QTest::newRow("drop at the very end") << minutes(0, 18, 250) + minutes(19, 20, 150) << requirement(200, 19, 160)
                                          << 250.0 << 0.0 << 0.0 << 19.0 << 19.0 << true;
    // Uses the same samples as the row above, so held stays at 19 minutes and a 20-minute
    // requirement fails. No break level is given, so there is no break.
    QTest::newRow("held one minute short") << minutes(0, 18, 250) + minutes(19, 20, 150) << requirement(200, 20)
                                           << 250.0 << 0.0 << 0.0 << 19.0 << kNone << false;
    // Held counts from reached, not from the start of the test.
    QTest::newRow("reached late") << minutes(0, 4, 100) + minutes(5, 20, 250) << requirement(200, 15) << 250.0 << 5.0
                                  << 5.0 << 15.0 << kNone << true;
    // Ramp samples and another step's rate, low and high, never count; 95
    // and 105 1/s are within 5 % of 100, 94.9 and 105.1 are not.
    QTest::newRow("other rates and ramps ignored")
        << minutes(0, 3, 250) + std::vector<TestResultRow>{sample(4 * 60, 10, 100, 1), sample(4 * 60 + 10, 999, 100, 1),
                                                           sample(5 * 60, 50, 170),    sample(6 * 60, 50, 511),
                                                           sample(7 * 60, 900, 170),   sample(8 * 60, 900, 94.9),
                                                           sample(9 * 60, 10, 105.1),  sample(10 * 60, 300, 105),
                                                           sample(11 * 60, 240, 95)}
            + minutes(12, 20, 250)
        << requirement(200, 20, 100) << 300.0 << 10.0 << 0.0 << 20.0 << kNone << true;
    // Never reached: nothing held; every sample is below the break level of
    // 200, so the break starts at the peak itself.
    QTest::newRow("never reached") << minutes(0, 10, 150) << requirement(200, 0, 200) << 150.0 << 0.0 << kNone << 0.0
                                   << 0.0 << false;
    // Only a ramp sample and a 170 1/s sample are present, so nothing counts. There is no peak,
    // reached or break, held is 0, and even a 0-minute requirement fails.
    QTest::newRow("no counted sample") << std::vector<TestResultRow>{sample(0, 300, 100, 1), sample(60, 300, 170)}
                                       << requirement(200, 0, 100) << kNone << kNone << kNone << 0.0 << kNone << false;
    // 250 comes at minutes 2 and 7, and peakAt must be 2, so a later equal value does not move the
    // peak.
    QTest::newRow("peak ties: the earliest")
        << minutes(0, 1, 220) + minutes(2, 2, 250) + minutes(3, 6, 220) + minutes(7, 7, 250) + minutes(8, 10, 220)
        << requirement(200, 10) << 250.0 << 2.0 << 0.0 << 10.0 << kNone << true;
    // Below the break level of 150 from 0 (a drop before the peak), peak 300
    // at 7, below again from 13: the break is at 13; held 7 to 13.
    QTest::newRow("break at or after the peak")
        << minutes(0, 6, 100) + minutes(7, 7, 300) + minutes(8, 12, 250) + minutes(13, 20, 100)
        << requirement(200, 6, 150) << 300.0 << 7.0 << 7.0 << 6.0 << 13.0 << true;
    // A drop below 100 from 1 to 7, then a higher peak at 8: that drop came
    // before the peak and is no break. Below the minimum from 1: held 1.
    QTest::newRow("drop before a later peak is no break")
        << minutes(0, 0, 200) + minutes(1, 7, 50) + minutes(8, 8, 300) + minutes(9, 12, 250) << requirement(200, 2, 100)
        << 300.0 << 8.0 << 0.0 << 1.0 << kNone << false;
    // The break level of 300 lies above the peak of 280, so the peak sample at minute 3 is itself
    // below it and the break is at 3. 40 cP from minute 4 to 10 outlasts the 5-minute persistence,
    // so held is 4, which meets the 3 required.
    QTest::newRow("break at the peak sample itself")
        << minutes(0, 2, 250) + minutes(3, 3, 280) + minutes(4, 10, 40) << requirement(200, 3, 300) << 280.0 << 3.0
        << 0.0 << 4.0 << 3.0 << true;
    // With no persistence one sample below is a drop.
    QTest::newRow("persistence 0") << minutes(0, 4, 250) + minutes(5, 5, 150) + minutes(6, 10, 250)
                                   << requirement(200, 5, kNone, 0) << 250.0 << 0.0 << 0.0 << 5.0 << kNone << true;
    // Exactly at the minimum is not below it.
    QTest::newRow("at the minimum holds") << minutes(0, 4, 250) + minutes(5, 15, 200) << requirement(200, 15) << 250.0
                                          << 0.0 << 0.0 << 15.0 << kNone << true;
    // A sample every 30 s: below from 630 s (10.5 min) to the end at 900 s.
    std::vector<TestResultRow> halfMinutes;
    // 250 cP before 630 s, then 150 cP through 900 s. The drop starts at 10.5 minutes, and the
    // test ends at 15 minutes, sooner than 10.5 + 5, so it counts as a drop. Held is 10.5, and
    // since 150 is under the break level of 200 the break is at 10.5 too.
    for (int s = 0; s <= 900; s += 30)
        halfMinutes.push_back(sample(s, s < 630 ? 250 : 150));
    QTest::newRow("samples every 30 s") << halfMinutes << requirement(200, 10.5, 200) << 250.0 << 0.0 << 0.0 << 10.5
                                        << 10.5 << true;
}

// Runs qualifySamples once per row. heldMinutes is a plain double, so it is compared within 1e-9
// directly rather than through compareOptional.
void tst_Qualification::definitions()
{
    QFETCH(std::vector<TestResultRow>, samples);
    QFETCH(Requirement, requirement);
    QFETCH(double, peak);
    QFETCH(double, peakAt);
    QFETCH(double, reached);
    QFETCH(double, held);
    QFETCH(double, breakAt);
    QFETCH(bool, passed);

    const Qualification q = qualify::qualifySamples(requirement, samples);
    compareOptional(q.peakViscosity, peak, "peak");
    compareOptional(q.peakMinutes, peakAt, "peak time");
    compareOptional(q.reachedMinutes, reached, "reached");
    QVERIFY2(std::abs(q.heldMinutes - held) < 1e-9, qPrintable(QStringLiteral("held %1").arg(q.heldMinutes)));
    compareOptional(q.breakMinutes, breakAt, "break");
    QCOMPARE(q.passed, passed);
}

// Spec text has the form MIN_CP:MINUTES[@RATE]. Without @RATE the rate is 100, as the first rows
// show. problem is the fragment the refusal must contain. Value errors name the option and the
// field, for example "--require RATE", while shape errors quote the expected form. Decimal commas,
// nan, inf, zero rates and zero minimums are refused.
void tst_Qualification::requirementSpec_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("minutes");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("problem"); // a part of the refusal; empty when accepted

    QTest::newRow("minimum and minutes") << "200:120" << 200.0 << 120.0 << 100.0 << "";
    QTest::newRow("with a rate") << "200.5:90.25@170.3" << 200.5 << 90.25 << 170.3 << "";
    QTest::newRow("no minutes needed") << "200:0" << 200.0 << 0.0 << 100.0 << "";
    QTest::newRow("a letter") << "2x0:120" << 0.0 << 0.0 << 0.0 << "--require MIN_CP";
    QTest::newRow("negative time") << "200:-5" << 0.0 << 0.0 << 0.0 << "--require MINUTES";
    QTest::newRow("rate 0") << "200:120@0" << 0.0 << 0.0 << 0.0 << "--require RATE";
    QTest::newRow("rate nan") << "200:120@nan" << 0.0 << 0.0 << 0.0 << "--require RATE";
    QTest::newRow("minutes inf") << "200:inf" << 0.0 << 0.0 << 0.0 << "--require MINUTES";
    QTest::newRow("minimum 0") << "0:120" << 0.0 << 0.0 << 0.0 << "--require MIN_CP";
    QTest::newRow("decimal comma") << "200,5:120" << 0.0 << 0.0 << 0.0 << "--require MIN_CP";
    QTest::newRow("no minutes") << "200" << 0.0 << 0.0 << 0.0 << "MIN_CP:MINUTES[@RATE]";
    QTest::newRow("empty rate") << "200:120@" << 0.0 << 0.0 << 0.0 << "--require RATE";
    QTest::newRow("rate first") << "200@100:120" << 0.0 << 0.0 << 0.0 << "MIN_CP:MINUTES[@RATE]";
    QTest::newRow("two colons") << "200:120:5" << 0.0 << 0.0 << 0.0 << "MIN_CP:MINUTES[@RATE]";
}

void tst_Qualification::requirementSpec()
{
    QFETCH(QString, text);
    QFETCH(double, min);
    QFETCH(double, minutes);
    QFETCH(double, rate);
    QFETCH(QString, problem);

    // The option name is passed in so it appears in the refusal text.
    const qualify::ParsedRequirement parsed = qualify::parseRequirementSpec(QStringLiteral("--require"), text);
    if (!problem.isEmpty()) {
        QVERIFY(!parsed.requirement);
        QVERIFY2(parsed.problem.contains(problem), qPrintable(parsed.problem));
        return;
    }
    QVERIFY2(parsed.requirement, qPrintable(parsed.problem));
    QCOMPARE(parsed.requirement->minViscosity, min);
    QCOMPARE(parsed.requirement->requiredMinutes, minutes);
    QCOMPARE(parsed.requirement->rate, rate);
    // A spec never sets persistence or a break level, so an accepted one must carry the default
    // persistence and no break.
    QCOMPARE(parsed.requirement->persistMinutes, Requirement::kDefaultPersistMinutes);
    QVERIFY(!parsed.requirement->breakViscosity);
}

// Each row copies a valid requirement and spoils one field. Requirement::problem, given
// qualifyOptionNames, must return text starting with that field's option name and rule, or nothing
// for the valid one.
void tst_Qualification::requirementRanges_data()
{
    QTest::addColumn<Requirement>("requirement");
    QTest::addColumn<QString>("problem");

    Requirement good = requirement(200, 120, 50);
    QTest::newRow("in range") << good << "";
    Requirement r = good;
    r.rate = 0;
    QTest::newRow("rate 0") << r << "--rate: expected a number above 0";
    r = good;
    r.requiredMinutes = -1;
    QTest::newRow("negative minutes") << r << "--for: expected a number 0 or more";
    r = good;
    r.persistMinutes = std::numeric_limits<double>::infinity();
    QTest::newRow("endless persistence") << r << "--persist";
    r = good;
    // Assigning NaN stores a NaN value in the optional, unlike requirement(), which leaves it
    // empty. This row checks that a present but non-numeric break level is refused.
    r.breakViscosity = kNone;
    QTest::newRow("break nan") << r << "--break-below";
    r = good;
    r.minViscosity = -3;
    QTest::newRow("negative minimum") << r << "--min-viscosity: expected a number above 0";
}

void tst_Qualification::requirementRanges()
{
    QFETCH(Requirement, requirement);
    QFETCH(QString, problem);
    const QString found = requirement.problem(qualify::qualifyOptionNames());
    if (problem.isEmpty())
        QVERIFY2(found.isEmpty(), qPrintable(found));
    else
        QVERIFY2(found.startsWith(problem), qPrintable(found));
}

// The texts come in the order rate, minimum, minutes, break, persistence. An empty or blank break
// text means no break level. Refusals start with the field label from the FieldNames passed in,
// not with an option name.
void tst_Qualification::requirementTexts_data()
{
    QTest::addColumn<QStringList>("texts"); // rate, minimum, minutes, break, persistence
    QTest::addColumn<QString>("problem");   // the start of the refusal; empty when accepted

    QTest::newRow("all given") << QStringList{"170", "200", "120", "50", "10"} << "";
    QTest::newRow("no break level") << QStringList{"100", "200", "120", "", "5"} << "";
    QTest::newRow("blank break level") << QStringList{"100", "200", "120", "  ", "5"} << "";
    QTest::newRow("a letter") << QStringList{"100", "2o0", "120", "", "5"} << "Minimum: expected a number above 0";
    QTest::newRow("negative minutes") << QStringList{"100", "200", "-1", "", "5"}
                                      << "Minutes: expected a number 0 or more";
    QTest::newRow("rate 0") << QStringList{"0", "200", "120", "", "5"} << "Rate: expected a number above 0";
    QTest::newRow("rate nan") << QStringList{"nan", "200", "120", "", "5"} << "Rate: expected a number above 0";
    QTest::newRow("break 0") << QStringList{"100", "200", "120", "0", "5"} << "Break: expected a number above 0";
    QTest::newRow("no minimum") << QStringList{"100", "", "120", "", "5"} << "Minimum:";
    QTest::newRow("persistence inf") << QStringList{"100", "200", "120", "", "inf"} << "Persist:";
}

void tst_Qualification::requirementTexts()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, problem);
    // These labels replace the option names, so the refusals in the table start with "Minimum:",
    // "Rate:" and so on.
    const Requirement::FieldNames names{"Rate", "Minimum", "Minutes", "Break", "Persist"};
    const qualify::ParsedRequirement parsed =
        qualify::parseRequirementTexts({texts[0], texts[1], texts[2], texts[3], texts[4]}, names);
    if (!problem.isEmpty()) {
        QVERIFY(!parsed.requirement);
        QVERIFY2(parsed.problem.startsWith(problem), qPrintable(parsed.problem));
        return;
    }
    QVERIFY2(parsed.requirement, qPrintable(parsed.problem));
    QCOMPARE(parsed.requirement->rate, texts[0].toDouble());
    QCOMPARE(parsed.requirement->minViscosity, texts[1].toDouble());
    QCOMPARE(parsed.requirement->requiredMinutes, texts[2].toDouble());
    QCOMPARE(parsed.requirement->breakViscosity.has_value(), !texts[3].trimmed().isEmpty());
    QCOMPARE(parsed.requirement->persistMinutes, texts[4].toDouble());
    // The form's rules are the command line's.
    QCOMPARE(parsed.requirement->problem(names), QString());
}

// Writing a requirement out with requirementTexts and parsing it back must give an equal
// Requirement. This is checked both with the defaults and with a break level and a fractional
// persistence of 2.5.
void tst_Qualification::textsRoundTrip()
{
    for (const Requirement &r : {requirement(200, 120), requirement(212.5, 90.25, 40, 2.5)}) {
        const qualify::ParsedRequirement back =
            qualify::parseRequirementTexts(qualify::requirementTexts(r), qualify::qualifyOptionNames());
        QVERIFY2(back.requirement, qPrintable(back.problem));
        QCOMPARE(*back.requirement, r);
    }
}

void tst_Qualification::belowRequirementAsSamplesCome_data()
{
    QTest::addColumn<std::vector<TestResultRow>>("samples");
    QTest::addColumn<int>("belowFrom"); // index of the sample from which the state is below; -1: never

    // 200 cP from minute 0 to 10, then 100 cP.
    QTest::newRow("drop lasting the persistence") << minutes(0, 10, 300) + minutes(11, 20, 100) << 17;
    // 100 cP only at minutes 11 to 13, with 300 cP back at 14, so the dip never outlasts the
    // persistence.
    QTest::newRow("dip shorter than the persistence")
        << minutes(0, 10, 300) + minutes(11, 13, 100) + minutes(14, 30, 300) << -1;
    // Low samples before the minimum is first reached never make the state below.
    QTest::newRow("below before ever reached") << minutes(0, 10, 100) + minutes(11, 20, 300) << -1;
    // The 10 cP samples at 660, 700 and 1100 s use another rate or are ramps. The counted samples
    // stay at 300 cP across the nine-minute gap, so nothing is below.
    QTest::newRow("other rates and ramps do not count") << minutes(0, 10, 300)
            + std::vector<TestResultRow>{sample(660, 10, 170), sample(700, 10, 100, 1), sample(1100, 10, 170)}
            + minutes(19, 25, 300) << -1;
}

// The state is checked after every add, so the test pins down the exact sample at which
// belowRequirement turns true.
void tst_Qualification::belowRequirementAsSamplesCome()
{
    QFETCH(std::vector<TestResultRow>, samples);
    QFETCH(int, belowFrom);
    qualify::QualificationPass pass(requirement(200, 60));
    for (int i = 0; i < int(samples.size()); ++i) {
        pass.add(samples[size_t(i)]);
        QVERIFY2(pass.belowRequirement() == (belowFrom >= 0 && i >= belowFrom), qPrintable(QString::number(i)));
    }
}

// The held minutes in the text are rounded down. Samples from minute 5 to 50 give 45 held. An
// extra sample at 50:59 is 45.98 minutes held and still shows 45. In the below row, 20 cP from
// minute 51 to 60 outlasts the persistence, so held runs from 5 to 51, which is 46 minutes. The
// drop start is shown with two decimals.
void tst_Qualification::progressText_data()
{
    QTest::addColumn<std::vector<TestResultRow>>("samples");
    QTest::addColumn<bool>("below");
    QTest::addColumn<QString>("text");

    QTest::newRow("nothing yet") << std::vector<TestResultRow>{} << false
                                 << QString::fromUtf8("≥ 200 cP at 100 1/s: not reached");
    QTest::newRow("holding") << minutes(5, 50, 250) << false
                             << QString::fromUtf8("≥ 200 cP at 100 1/s: held 45 of 120 min");
    QTest::newRow("part of a minute is not rounded up")
        << minutes(5, 50, 250) + std::vector<TestResultRow>{sample(50 * 60 + 59, 250)} << false
        << QString::fromUtf8("≥ 200 cP at 100 1/s: held 45 of 120 min");
    QTest::newRow("below") << minutes(5, 50, 250) + minutes(51, 60, 20) << true
                           << QString::fromUtf8("≥ 200 cP at 100 1/s: held 46 of 120 min, below since 51.00 min");
}

void tst_Qualification::progressText()
{
    QFETCH(std::vector<TestResultRow>, samples);
    QFETCH(bool, below);
    QFETCH(QString, text);
    const Requirement r = requirement(200, 120);
    qualify::QualificationPass pass(r);
    for (const TestResultRow &s : samples)
        pass.add(s);
    QCOMPARE(pass.belowRequirement(), below);
    // The text is built from the requirement, the pass's current result and its below state, so it
    // can be shown while samples are still coming in.
    QCOMPARE(qualify::progressText(r, pass.result(), pass.belowRequirement()), text);
}

// The curve at rate 100 keeps the normal samples within 5 % of that rate, including 103 but not
// 170, and drops the ramp and the rate-0 sample. Each point is (minutes, viscosity), so 60 s gives
// x = 1. The 103 1/s sample is plotted as 250, its viscosity and not its stress.
void tst_Qualification::curveHoldsTheCountedSamples()
{
    const std::vector<TestResultRow> samples{sample(60, 150), sample(90, 999, 170), sample(120, 999, 100, 1),
                                             sample(180, 250, 103), sample(240, 0, 0)};
    const QVector<QPointF> curve = qualify::viscosityCurve(samples, 100);
    QCOMPARE(curve, (QVector<QPointF>{{1, 150}, {3, 250}}));
}

// Builds the test main under a QCoreApplication. The moc include is needed because this Q_OBJECT
// class is declared in the .cpp file itself.
QTEST_GUILESS_MAIN(tst_Qualification)
#include "tst_qualification.moc"
