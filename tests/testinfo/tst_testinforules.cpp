// Rotor/bob tables, entry checks and the additives rule of the test
// information dialogs.
#include "testinfo/rotorbobrules.h"
#include "testinfo/testinfoentry.h"
#include <QtTest>

using namespace store;
using namespace testinfo;

using namespace TestInfoEntry;
using RotorBobRules::BaseFactor;

namespace {

// The entry starts from entryDefaults() with only the test name set. A test that changes one field
// therefore sees only that field's effect.
Texts validEntry(const QString &name = QStringLiteral("Borate 30 ppt"))
{
    Texts t = entryDefaults();
    t.testName = name;
    return t;
}

QVector<AdditiveCells> filledRows(int count)
{
    // The vector always has AdditiveRows rows, and count must not exceed that. The first count
    // rows get a name, concentration i + 0.5, unit and lot, so index 2 holds "Additive 3", 2.5 and
    // LOT-3; the rest stay empty.
    QVector<AdditiveCells> rows(AdditiveRows);
    for (int i = 0; i < count; ++i)
        rows[i] = AdditiveCells{QStringLiteral("Additive %1").arg(i + 1), QString::number(i + 0.5),
                                QStringLiteral("gpt"), QStringLiteral("LOT-%1").arg(i + 1)};
    return rows;
}

} // namespace

class TestTestInfoRules : public QObject
{
    Q_OBJECT

private slots:
    void combinationTable_data()
    {
        QTest::addColumn<QString>("rotor");
        QTest::addColumn<QString>("bob");
        QTest::addColumn<int>("combination"); // 0: refused
        QTest::addColumn<double>("factor");

        // Expected factors are written as BaseFactor over each pair's divisor. R3B1 and R1B2 share
        // a divisor but keep distinct combination numbers, 3 and 4.
        QTest::newRow("R1B1") << "R1"
                              << "B1" << 1 << BaseFactor;
        QTest::newRow("R2B1") << "R2"
                              << "B1" << 2 << BaseFactor / 3.185;
        QTest::newRow("R3B1") << "R3"
                              << "B1" << 3 << BaseFactor / 0.22146;
        QTest::newRow("R1B2 same factor as 3") << "R1"
                                               << "B2" << 4 << BaseFactor / 0.22146;
        QTest::newRow("R1B5") << "R1"
                              << "B5" << 5 << BaseFactor / 0.4995;
        QTest::newRow("R1B4") << "R1"
                              << "B4" << 6 << BaseFactor / 0.15743;
        // These rows probe parsing. Case is ignored and everything past the first two characters
        // is dropped, so r1xx/b4yy matches R1/B4. A leading blank or a one-character rotor leaves
        // no valid pair.
        QTest::newRow("lower case with tails") << "r1xx"
                                               << "b4yy" << 6 << BaseFactor / 0.15743;
        QTest::newRow("only first two count") << "R2-spare"
                                              << "B1 new" << 2 << BaseFactor / 3.185;
        QTest::newRow("leading blank") << " R1"
                                       << "B4" << 0 << 0.0;
        // A pair outside the table is refused even when each code is known on its own: R1 and B3
        // both appear elsewhere.
        QTest::newRow("R1 with B3") << "R1"
                                    << "B3" << 0 << 0.0;
        QTest::newRow("R2 with B2") << "R2"
                                    << "B2" << 0 << 0.0;
        QTest::newRow("short rotor") << "R"
                                     << "B1" << 0 << 0.0;
        QTest::newRow("empty") << ""
                               << "" << 0 << 0.0;
    }
    void combinationTable()
    {
        QFETCH(QString, rotor);
        QFETCH(QString, bob);
        QFETCH(int, combination);
        QFETCH(double, factor);
        const auto found = RotorBobRules::combinationFor(rotor, bob);
        // A refused row expects no result at all, so its factor column is never compared.
        if (combination == 0) {
            QVERIFY(!found);
            return;
        }
        QVERIFY(found);
        QCOMPARE(found->combination, combination);
        // QCOMPARE on doubles is fuzzy, so the expected quotient need not match the looked-up
        // factor bit for bit.
        QCOMPARE(found->factor, factor);
    }

    void bobGeometryIsExact_data()
    {
        QTest::addColumn<QString>("bob");
        QTest::addColumn<QString>("radius"); // empty: no rule
        QTest::addColumn<QString>("length");
        // Unlike the combination lookup, geometry needs the exact upper-case text: "b4" and "B4 "
        // get no rule. Radius and length are compared as texts, so their written digits, such as
        // 7.620, matter.
        QTest::newRow("B1") << "B1"
                            << "1.7245"
                            << "7.620";
        QTest::newRow("B2") << "B2"
                            << "1.2276"
                            << "7.620";
        QTest::newRow("B3") << "B3"
                            << "0.8622"
                            << "7.620";
        QTest::newRow("B4") << "B4"
                            << "0.8622"
                            << "3.810";
        QTest::newRow("B5") << "B5"
                            << "1.5987"
                            << "7.620";
        QTest::newRow("lower case") << "b4"
                                    << ""
                                    << "";
        QTest::newRow("trailing blank") << "B4 "
                                        << ""
                                        << "";
        QTest::newRow("B6") << "B6"
                            << ""
                            << "";
    }
    void bobGeometryIsExact()
    {
        QFETCH(QString, bob);
        QFETCH(QString, radius);
        QFETCH(QString, length);
        const auto g = RotorBobRules::bobGeometry(bob);
        QCOMPARE(bool(g), !radius.isEmpty());
        if (g) {
            QCOMPARE(g->radius, radius);
            QCOMPARE(g->length, length);
        }
        // The bob index follows the same exact texts; others keep the index.
        const int index = RotorBobRules::bobIndex(bob, 7);
        // For a known bob the index is its digit, so B4 gives 4. For any other text the fallback 7
        // that was passed in comes back unchanged.
        QCOMPARE(index, g ? bob.mid(1).toInt() : 7);
    }

    void entryChecks_data()
    {
        QTest::addColumn<QString>("rotor");
        QTest::addColumn<QString>("bob");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<int>("refusal");
        QTest::addColumn<int>("combination"); // reported pair, 0: none

        const QStringList stored{"Guar 40", "Borate 30 ppt", "CMHPG"};
        const int none = int(Refusal::None), key = int(Refusal::RotorBobKey), dup = int(Refusal::DuplicateName),
                  empty = int(Refusal::EmptyName);
        QTest::newRow("accepted") << "R1"
                                  << "B5"
                                  << "Borate 35 ppt" << stored << none << 5;
        QTest::newRow("lower-case key") << "r1xx"
                                        << "b4yy"
                                        << "New" << stored << none << 6;
        // Duplicate names are matched case-sensitively: "borate 30 PPT" passes even though "Borate
        // 30 ppt" is stored.
        QTest::newRow("case differs") << "R1"
                                      << "B1"
                                      << "borate 30 PPT" << stored << none << 1;
        // A duplicate or empty name is refused, yet the valid pair is still reported. A bad key is
        // checked first and reports no pair, even when the name is also a duplicate.
        QTest::newRow("duplicate keeps the new pair") << "R2"
                                                      << "B1"
                                                      << "Borate 30 ppt" << stored << dup << 2;
        QTest::newRow("empty name keeps the new pair") << "R1"
                                                       << "B4"
                                                       << "" << stored << empty << 6;
        QTest::newRow("key checked first") << " R1"
                                           << "B1"
                                           << "Borate 30 ppt" << stored << key << 0;
        QTest::newRow("R1 B3") << "R1"
                               << "B3"
                               << "x" << stored << key << 0;
        // With nothing stored, no name can collide.
        QTest::newRow("empty store") << "R1"
                                     << "B1"
                                     << "First" << QStringList() << none << 1;
    }
    void entryChecks()
    {
        QFETCH(QString, rotor);
        QFETCH(QString, bob);
        QFETCH(QString, name);
        QFETCH(QStringList, stored);
        QFETCH(int, refusal);
        QFETCH(int, combination);
        Texts t = validEntry(name);
        t.rotorNo = rotor;
        t.bobNo = bob;
        const EntryCheck check = checkEntry(t, stored);
        QCOMPARE(int(check.refusal), refusal);
        QCOMPARE(check.accepted(), refusal == int(Refusal::None));
        // A missing pair is read as combination 0, matching the table's 0 for rows without a pair.
        QCOMPARE(check.rotorBob ? check.rotorBob->combination : 0, combination);
    }

    void refusalMessages()
    {
        // Each message is reached by changing one field: an empty name, then a duplicate "A", then
        // an R1/B3 pair with nothing stored, which gives the rotor/bob text.
        Texts t = validEntry(QString());
        QCOMPARE(checkEntry(t, QStringList()).message(),
                 QStringLiteral("Please input a unique test name for valid input."));
        t.testName = QStringLiteral("A");
        QCOMPARE(checkEntry(t, QStringList{"A"}).message(),
                 QStringLiteral("Duplicate test name. Please input unique test name."));
        t.bobNo = QStringLiteral("B3");
        QCOMPARE(checkEntry(t, QStringList()).message(),
                 QStringLiteral("Rotor Bob Input error. Make sure inputs start at first space and correct."));
        // No entry here produces InputError, so its text is read through message() directly.
        QCOMPARE(message(Refusal::InputError), QStringLiteral("Input error. Please check inputs."));
        // An accepted entry carries an empty message.
        QVERIFY(checkEntry(validEntry(), QStringList()).message().isEmpty());
    }

    // Texts the store could not hold are refused before anything is stored.
    void textsBeyondTheColumnsAreInputErrors()
    {
        // The safety text holds up to 1000 characters: 1000 passes, and 1001 is an input error
        // both at entry and at edit.
        Texts t = validEntry();
        QVERIFY(checkEntry(t, QStringList()).accepted());
        t.safety = QString(1000, QLatin1Char('n'));
        QVERIFY(checkEntry(t, QStringList()).accepted());
        t.safety += QLatin1Char('n');
        QCOMPARE(checkEntry(t, QStringList()).refusal, Refusal::InputError);
        QCOMPARE(checkEdit(t).refusal, Refusal::InputError);

        t = validEntry();
        t.additives = filledRows(3);
        // A 41-character lot number in the third row exceeds the 40-character column and refuses
        // the whole entry.
        t.additives[2].lotNo = QString(41, QLatin1Char('L'));
        QCOMPARE(checkEntry(t, QStringList()).refusal, Refusal::InputError);
        // A long cell in a row after the first empty name is never stored.
        t.additives[1].name.clear();
        QVERIFY(checkEntry(t, QStringList()).accepted());

        // Names that could not be read: the pair is still reported.
        const EntryCheck unread = checkEntry(validEntry(), std::nullopt);
        QCOMPARE(unread.refusal, Refusal::InputError);
        QVERIFY(unread.rotorBob);
    }

    // pH and concentrations are numbers written out in full and in range:
    // "abc" is not stored as 0, "2,5" not as 2, pH 15 not at all.
    void fieldNumbersRefused_data()
    {
        QTest::addColumn<QString>("field"); // preTestPH, postTestPH, concentration
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("says"); // empty: accepted
        // The expected texts are fragments matched with contains(), so a row only pins the part it
        // names. Accepted pH lies from 0 to 14 inclusive, and a concentration must be finite and
        // at least 0.
        const QString pH = QStringLiteral("from 0 to 14");
        const QString amount = QStringLiteral("0 or more");
        QTest::newRow("pH abc") << "preTestPH"
                                << "abc"
                                << "Pre-Test pH: expected a number " + pH;
        QTest::newRow("pH 15") << "postTestPH"
                               << "15"
                               << "Post-Test pH: expected a number " + pH;
        QTest::newRow("pH -0.1") << "preTestPH"
                                 << "-0.1"
                                 << "Pre-Test pH: expected a number " + pH;
        // A comma decimal gets its own hint about writing a point.
        QTest::newRow("pH 7,2") << "preTestPH"
                                << "7,2"
                                << "write decimals with a point";
        QTest::newRow("pH 7abc") << "postTestPH"
                                 << "7abc"
                                 << "Post-Test pH";
        // Empty text is refused here, although infoRow reads an empty text as 0 (see
        // numbersByLeadingNumber).
        QTest::newRow("pH empty") << "postTestPH"
                                  << ""
                                  << "Post-Test pH";
        QTest::newRow("pH nan") << "preTestPH"
                                << "nan"
                                << "Pre-Test pH";
        QTest::newRow("pH 0") << "preTestPH"
                              << "0"
                              << "";
        QTest::newRow("pH 14") << "postTestPH"
                               << "14"
                               << "";
        // Blanks around a pH number are allowed.
        QTest::newRow("pH with blanks") << "postTestPH"
                                        << " 6.85 "
                                        << "";
        // Concentration messages give the row number counted from 1 and the additive's name, so
        // index 1 reads "additive 2 (Additive 2)".
        QTest::newRow("concentration 2,5") << "concentration"
                                           << "2,5"
                                           << "Concentration of additive 2 (Additive 2): expected a number " + amount;
        QTest::newRow("concentration abc") << "concentration"
                                           << "abc"
                                           << "Concentration of additive 2";
        QTest::newRow("concentration -1") << "concentration"
                                          << "-1"
                                          << "Concentration of additive 2";
        QTest::newRow("concentration inf") << "concentration"
                                           << "inf"
                                           << "Concentration of additive 2";
        // 1e999 overflows a double to infinity and is refused like "inf".
        QTest::newRow("concentration 1e999") << "concentration"
                                             << "1e999"
                                             << "Concentration of additive 2";
        QTest::newRow("concentration empty") << "concentration"
                                             << ""
                                             << "Concentration of additive 2";
        QTest::newRow("concentration 0") << "concentration"
                                         << "0"
                                         << "";
        // Exponent notation is accepted: 1e-2 is 0.01.
        QTest::newRow("concentration 1e-2") << "concentration"
                                            << "1e-2"
                                            << "";
    }
    void fieldNumbersRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, says);
        Texts t = validEntry();
        t.additives = filledRows(3);
        // Concentration rows change index 1, the second additive, which the messages call additive
        // 2.
        if (field == "preTestPH")
            t.preTestPH = text;
        else if (field == "postTestPH")
            t.postTestPH = text;
        else
            t.additives[1].concentration = text;
        const EntryCheck entry = checkEntry(t, QStringList());
        const EntryCheck edit = checkEdit(t);
        if (says.isEmpty()) {
            QVERIFY2(entry.accepted(), qPrintable(entry.message()));
            QVERIFY2(edit.accepted(), qPrintable(edit.message()));
            return;
        }
        // Entry and edit apply the same number rules, and each message must quote the offending
        // text in double quotes.
        for (const EntryCheck &check : {entry, edit}) {
            QCOMPARE(check.refusal, Refusal::FieldValue);
            QVERIFY2(check.message().contains(says), qPrintable(check.message()));
            QVERIFY2(check.message().contains("\"" + text + "\""), qPrintable(check.message()));
        }
        // A bad cell in a row that is not stored is not looked at.
        if (field == "concentration") {
            // Clearing the first name ends the stored rows at index 0, so the bad concentration in
            // the second row is never checked.
            t.additives[0].name.clear();
            QVERIFY(checkEntry(t, QStringList()).accepted());
        }
    }

    // A test name that is blank or hides characters is refused at entry;
    // the edit leaves the stored name alone.
    void hostileTestNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("says"); // empty: accepted
        // Control, format and bidirectional characters are each reported by their U+ code point.
        // Accented letters, a degree sign, an en dash and doubled inner blanks are accepted.
        QTest::newRow("blanks only") << "   "
                                     << "Test Name: a name is needed";
        QTest::newRow("newline") << "Gel\n1 | unit 3"
                                 << "U+000A";
        QTest::newRow("carriage return") << "Gel\r"
                                         << "U+000D";
        QTest::newRow("tab") << "Gel\t30"
                             << "U+0009";
        QTest::newRow("escape") << "Gel\x1b[2J"
                                << "U+001B";
        QTest::newRow("DEL") << "Gel\x7f"
                             << "U+007F";
        QTest::newRow("C1 next line") << QString("Gel") + QChar(0x85) << "U+0085";
        QTest::newRow("line separator") << QString("Gel") + QChar(0x2028) << "U+2028";
        QTest::newRow("right-to-left override") << QString("Gel") + QChar(0x202E) + "lmx."
                                                << "U+202E";
        QTest::newRow("left-to-right embedding") << QString(QChar(0x202A)) + "Gel"
                                                 << "U+202A";
        QTest::newRow("isolate") << QString("Gel") + QChar(0x2067) << "U+2067";
        QTest::newRow("right-to-left mark") << QString("Gel") + QChar(0x200F) << "U+200F";
        QTest::newRow("arabic letter mark") << QString("Gel") + QChar(0x061C) << "U+061C";
        QTest::newRow("zero-width space") << QString("Gel") + QChar(0x200B) + "30"
                                          << "U+200B";
        QTest::newRow("zero-width joiner") << QString("Gel") + QChar(0x200D) << "U+200D";
        QTest::newRow("word joiner") << QString("Gel") + QChar(0x2060) << "U+2060";
        QTest::newRow("byte order mark") << QString(QChar(0xFEFF)) + "Gel"
                                         << "U+FEFF";
        QTest::newRow("accents and degrees") << QString::fromUtf8("Lösung 30 °F – Probe") << "";
        QTest::newRow("inner blanks") << "Borate  30 ppt"
                                      << "";
    }
    void hostileTestNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, says);
        const EntryCheck check = checkEntry(validEntry(name), QStringList());
        if (says.isEmpty()) {
            QVERIFY2(check.accepted(), qPrintable(check.message()));
            return;
        }
        QCOMPARE(check.refusal, Refusal::FieldValue);
        QVERIFY2(check.message().startsWith("Test Name:") && check.message().contains(says),
                 qPrintable(check.message()));
        // checkEdit accepts every one of these names, so these name rules apply only at entry.
        QVERIFY(checkEdit(validEntry(name)).accepted());
    }

    // The short text columns hold 40 characters: exactly 40 is taken, 41 refused.
    void shortTextsAtTheColumnWidth_data()
    {
        QTest::addColumn<QString>("field");
        // Rotor and bob share the 40-character limit with the three name fields.
        for (const char *field : {"name", "fluid", "researcher", "rotor", "bob"})
            QTest::newRow(field) << QString::fromLatin1(field);
    }
    void shortTextsAtTheColumnWidth()
    {
        QFETCH(QString, field);
        for (const int length : {40, 41}) {
            Texts t = validEntry();
            // A reference into the chosen member lets one loop body set any of the five fields.
            QString &text = field == "name" ? t.testName
                : field == "fluid"          ? t.fluidId
                : field == "researcher"     ? t.researcherName
                : field == "rotor"          ? t.rotorNo
                                            : t.bobNo;
            text = QString(length, QLatin1Char('x'));
            // fitsStore and checkEdit agree on the boundary: 40 fits, and 41 is an input error.
            QCOMPARE(fitsStore(t), length == 40);
            QCOMPARE(checkEdit(t).refusal, length == 40 ? Refusal::None : Refusal::InputError);
        }
    }

    void editCheck()
    {
        Texts t = validEntry(QString());
        // An edit still refuses an empty name, but it is given no stored names, so duplicates are
        // not checked.
        QCOMPARE(checkEdit(t).refusal, Refusal::EmptyName);
        t.testName = QStringLiteral("Stored");
        QCOMPARE(checkEdit(t).refusal, Refusal::None);
    }

    void additiveRowsStopAtFirstEmptyName()
    {
        QVector<AdditiveCells> cells = filledRows(AdditiveRows);
        // All rows are kept, each stamped with test id 42. The last row, index 9, is "Additive 10"
        // with concentration 9 + 0.5 = 9.5, which also pins AdditiveRows at 10.
        QVector<TestAdditiveRow> rows = additiveRows(cells, 42);
        QCOMPARE(rows.size(), AdditiveRows);
        QCOMPARE(rows.last().additiveName, QStringLiteral("Additive 10"));
        QCOMPARE(rows.last().concentration, 9.5);
        QCOMPARE(rows.first().testId, qint64(42));
        QCOMPARE(rows.first().lotNo, QStringLiteral("LOT-1"));

        // An eleventh row is never looked for.
        cells.append(AdditiveCells{QStringLiteral("Eleventh"), QStringLiteral("1"), {}, {}});
        // Called without an id, additiveRows still caps the result at AdditiveRows rows even when
        // more cells are passed.
        QCOMPARE(additiveRows(cells).size(), AdditiveRows);

        // Names fill rows 0 to 4 and row 2 is then cleared, so only rows 0 and 1 come back; the
        // named rows after the gap are dropped.
        cells = filledRows(5);
        cells[2].name.clear();
        QCOMPARE(additiveRows(cells).size(), 2);

        // A blank is a name; it is stored as typed.
        cells = filledRows(1);
        cells[1].name = QStringLiteral(" ");
        QCOMPARE(additiveRows(cells).size(), 2);
        // Cells with no names give an empty result.
        QCOMPARE(additiveRows(QVector<AdditiveCells>(AdditiveRows)).size(), 0);
    }

    void numbersByLeadingNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        // infoRow and additiveRows convert by leading number: "0.25 gpt" gives 0.25, a leading
        // blank is skipped, and text with no leading number gives 0, unlike the strict checks in
        // checkEntry.
        QTest::newRow("plain") << "12.5" << 12.5;
        QTest::newRow("with unit") << "0.25 gpt" << 0.25;
        QTest::newRow("letters") << "abc" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("leading blank") << " 7.2" << 7.2;
    }
    void numbersByLeadingNumber()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QVector<AdditiveCells> cells(AdditiveRows);
        cells[0] = AdditiveCells{QStringLiteral("KCl"), text, {}, {}};
        QCOMPARE(additiveRows(cells).first().concentration, value);

        // One text feeds all four numeric fields of infoRow, so each must convert the same way.
        Texts t = validEntry();
        t.preTestPH = text;
        t.postTestPH = text;
        t.bobRadius = text;
        t.bobLength = text;
        const TestInfoRow row = infoRow(t);
        QCOMPARE(row.pretestPH, value);
        QCOMPARE(row.posttestPH, value);
        QCOMPARE(row.bobRadius, value);
        QCOMPARE(row.bobEffLength, value);
    }

    void entryDefaultsAndStoredRow()
    {
        // The defaults fill the researcher, the R1/B1 pair, the bob figures, a pre-test pH and a
        // full set of empty additive rows.
        Texts t = entryDefaults();
        QCOMPARE(t.researcherName, QStringLiteral("Unknown"));
        QCOMPARE(t.rotorNo, QStringLiteral("R1"));
        QCOMPARE(t.bobNo, QStringLiteral("B1"));
        // The entry keeps these whatever bob is typed.
        QCOMPARE(t.bobRadius, QStringLiteral("1.7245"));
        QCOMPARE(t.bobLength, QStringLiteral("3.8"));
        QCOMPARE(t.preTestPH, QStringLiteral("7.0"));
        QCOMPARE(t.additives.size(), AdditiveRows);

        // infoRow does not trim, so the blanks around the name and fluid id reach the stored row,
        // and testTime stays invalid.
        t.testName = QStringLiteral(" spaced name ");
        t.fluidId = QStringLiteral("F-1 ");
        const TestInfoRow row = infoRow(t);
        QCOMPARE(row.testName, QStringLiteral(" spaced name ")); // stored as typed
        QCOMPARE(row.fluidId, QStringLiteral("F-1 "));
        QCOMPARE(row.researcherName, QStringLiteral("Unknown"));
        QCOMPARE(row.bobRadius, 1.7245);
        QCOMPARE(row.bobEffLength, 3.8);
        QVERIFY(!row.testTime.isValid());
    }

    void storedValuesAsTexts()
    {
        TestInfoRow info;
        info.testName = QStringLiteral("T");
        info.testTime = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
        info.bobRadius = 1.5;
        info.bobEffLength = 7.62;
        info.pretestPH = 6.85;
        TestAdditiveRow a;
        a.additiveName = QStringLiteral("Borate");
        a.concentration = 0.1;
        // textsOf writes stored numbers without padding, so 1.5 stays "1.5" and 6.85 stays "6.85",
        // and it writes the date in the current locale's short format.
        const Texts t = textsOf(info, {a});
        QCOMPARE(t.bobRadius, QStringLiteral("1.5"));
        QCOMPARE(t.bobLength, QStringLiteral("7.62"));
        QCOMPARE(t.preTestPH, QStringLiteral("6.85"));
        QCOMPARE(t.testDate, QLocale().toString(QDate(2024, 3, 5), QLocale::ShortFormat));
        QCOMPARE(t.additives.size(), AdditiveRows);
        QCOMPARE(t.additives[0].concentration, QStringLiteral("0.1"));
        // The single stored additive fills row 0, and the other rows stay empty so the entry still
        // has AdditiveRows rows.
        QVERIFY(t.additives[1].name.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTestInfoRules)
#include "tst_testinforules.moc"
