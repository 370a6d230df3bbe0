/*
 * Drives ResultsTableModel through header setup, single and repeated evaluations and live updates,
 * checking each cell's text in each unit system. The helpers build RampResult values and wrap them
 * in RampEvaluation objects. row() reads a ramp's texts through cellText, which takes the 1-based
 * ramp number, while model indexes use 0-based rows. Most tests call setResultsGridHeader before
 * showEvaluation or showResults, because calling it after an evaluation cuts the table back to one
 * row. Where a QAbstractItemModelTester is attached, it checks that the model's signals stay
 * consistent through every change.
 */
#include "rheology/resultstablemodel.h"
#include "support/rampfixture.h"
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace sequences;
using namespace store;

using namespace rheology;
using Model = ResultsTableModel;

namespace {

// An accepted ramp with a value in every column, so each expected text is distinct. The time
// column shows 90 s as "2." (minutes rounded, with a trailing point). K', Kv and K'slot are shown
// divided by 4.788, as "1", "10" and "0.1". A pH of 6.96 shows as "7.0".
RampResult accepted(int rampNo)
{
    RampResult r;
    r.rampNo = rampNo;
    r.closingTime = 90; // 1.5 min
    r.temperature = 212;
    r.nPrime = 0.51234;
    r.kPrime = 4.788; // 1 lbf·s^n/100 ft²
    r.rSquared = 0.99996;
    r.kv = 47.88;     // 10
    r.kSlot = 0.4788; // 0.1
    r.visc40 = 176.5;
    r.visc100 = 111.49;
    r.visc170 = 0.3;
    r.pH = 6.96;
    r.accepted = true;
    return r;
}

// A rejected ramp with only the number, time, temperature, n' and pH set, and accepted not set.
// The model shows its n' but N/A for every fitted value.
RampResult rejected(int rampNo)
{
    RampResult r;
    r.rampNo = rampNo;
    r.closingTime = 600;
    r.temperature = 212;
    r.nPrime = 5.5;
    r.pH = 3.3;
    return r;
}

// lastRamp, not the results, sets how many ramp rows the model shows.
RampEvaluation evaluation(int lastRamp, const QVector<RampResult> &results)
{
    RampEvaluation ev;
    ev.lastRamp = lastRamp;
    ev.results = results;
    return ev;
}

// rampNo is 1-based, so row(m, 3) reads model row 2.
QStringList row(const Model &m, int rampNo)
{
    QStringList cells;
    for (int c = 0; c < Model::ColumnCount; ++c)
        cells << m.cellText(rampNo, c);
    return cells;
}

} // namespace

class tst_ResultsTableModel : public QObject
{
    Q_OBJECT
private slots:
    void header_data();
    void header();
    void acceptedRow_data();
    void acceptedRow();
    void rejectedRowKeepsPH_data();
    void rejectedRowKeepsPH();
    void unknownUnitSystem();
    void rowsWithoutResultKeepTheirTexts();
    void rowCountFollowsLastRamp();
    void fromSamplesEndToEnd_data();
    void fromSamplesEndToEnd();
    void liveUpdatesSignalOnlyChangedRows();
};

void tst_ResultsTableModel::header_data()
{
    // Only the temperature title depends on units: CGS and EI use Fahrenheit, SI uses Celsius.
    QTest::addColumn<int>("unitSystem");
    QTest::addColumn<QString>("temperature");
    QTest::newRow("cgs") << int(UnitSystem::CGS) << "Temp\n(F°)";
    QTest::newRow("ei") << int(UnitSystem::EI) << "Temp\n(F°)";
    QTest::newRow("si") << int(UnitSystem::SI) << "Temp\n(C°)";
}

void tst_ResultsTableModel::header()
{
    QFETCH(int, unitSystem);
    QFETCH(QString, temperature);
    Model m;
    QAbstractItemModelTester tester(&m);
    m.setResultsGridHeader(unitSystem);
    // rowCount counts ramp rows only; the header call leaves one blank ramp row below the column
    // titles.
    QCOMPARE(m.columnCount(), 12);
    QCOMPARE(m.rowCount(), 1); // the grid's two rows
    const QStringList expected{"Seq.\nStep",
                               "Time \n(Min)",
                               temperature,
                               "n'",
                               "K' \nlbf-s^n\n/100 ft2",
                               "Coef.\nDetn.\n(R^2)",
                               "Kv\nlbf-s^n\n/100 ft2",
                               "K'slot\nlbf-s^n\n/100 ft2",
                               "Visc\n@40 1/S (cP)",
                               "Visc\n@100 1/S (cP)",
                               "Visc\n@170 1/S (cP)",
                               "pH"};
    for (int c = 0; c < 12; ++c)
        QCOMPARE(m.headerData(c, Qt::Horizontal).toString(), expected[c]);
    // The ramp-number column is left-aligned; only the horizontal alignment bits are compared.
    QCOMPARE(m.headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
             int(Qt::AlignLeft));
}

void tst_ResultsTableModel::acceptedRow_data()
{
    QTest::addColumn<int>("unitSystem");
    QTest::addColumn<QStringList>("cells");
    // CGS prints the K-type columns with four decimals, while EI and SI pad them to four integer
    // digits with one decimal. Temperature reads 212 in CGS and EI and 100 in SI. Visc at 170
    // (0.3) is expected blank, and the other viscosities are rounded to whole cP.
    QTest::newRow("cgs") << int(UnitSystem::CGS)
                         << QStringList{"3",       "2.",     "212", "0.5123", "1.0000", "1.0000",
                                        "10.0000", "0.1000", "177", "111",    "",       "7.0"};
    QTest::newRow("ei") << int(UnitSystem::EI) << QStringList{"3",      "2.",     "212", "0.5123", "0001.0", "1.0000",
                                                              "0010.0", "0000.1", "177", "111",    "",       "7.0"};
    QTest::newRow("si") << int(UnitSystem::SI) << QStringList{"3",      "2.",     "100", "0.5123", "0001.0", "1.0000",
                                                              "0010.0", "0000.1", "177", "111",    "",       "7.0"};
}

void tst_ResultsTableModel::acceptedRow()
{
    QFETCH(int, unitSystem);
    QFETCH(QStringList, cells);
    Model m;
    m.setResultsGridHeader(unitSystem);
    m.showEvaluation(evaluation(3, {accepted(3)}), unitSystem);
    // lastRamp 3 gives three rows even though only ramp 3 has a result; rows 1 and 2 stay blank.
    QCOMPARE(m.rowCount(), 3);
    QCOMPARE(row(m, 3), cells);
    // data() on model row 2 must agree with cellText for ramp 3.
    QCOMPARE(m.data(m.index(2, Model::ColKPrime)).toString(), cells[Model::ColKPrime]);
}

void tst_ResultsTableModel::rejectedRowKeepsPH_data()
{
    QTest::addColumn<int>("unitSystem");
    QTest::addColumn<QString>("temperature");
    QTest::newRow("cgs") << int(UnitSystem::CGS) << "212";
    QTest::newRow("si") << int(UnitSystem::SI) << "100";
}

void tst_ResultsTableModel::rejectedRowKeepsPH()
{
    QFETCH(int, unitSystem);
    QFETCH(QString, temperature);
    Model m;
    m.setResultsGridHeader(unitSystem);
    // The accepted result gives the row a pH. The rejected result that follows replaces the fits
    // but leaves that pH ("7.0") in place.
    m.showEvaluation(evaluation(1, {accepted(1)}), unitSystem);
    m.showEvaluation(evaluation(1, {rejected(1)}), unitSystem);
    const QString na = QStringLiteral("N/A");
    // 600 s shows as "10.", and n' keeps four decimals even though the ramp was rejected.
    QCOMPARE(row(m, 1), (QStringList{"1", "10.", temperature, "5.5000", na, na, na, na, na, na, na, "7.0"}));
    // A row that never held an accepted result has no pH.
    Model fresh;
    // With no earlier accepted result for ramp 1, the pH cell stays empty.
    fresh.showEvaluation(evaluation(1, {rejected(1)}), unitSystem);
    QCOMPARE(fresh.cellText(1, Model::ColPH), QString());
}

void tst_ResultsTableModel::unknownUnitSystem()
{
    Model m;
    // Unit system 7 matches none of CGS, EI or SI. The accepted ramp's row comes out all blank,
    // while the rejected ramp still shows its temperature and N/A for K'.
    m.showEvaluation(evaluation(2, {accepted(1), rejected(2)}), 7);
    QCOMPARE(m.rowCount(), 2);
    QCOMPARE(row(m, 1), QStringList(QVector<QString>(12).toList()));
    QCOMPARE(m.cellText(2, Model::ColTemp), QStringLiteral("212"));
    QCOMPARE(m.cellText(2, Model::ColKPrime), QStringLiteral("N/A"));
}

void tst_ResultsTableModel::rowsWithoutResultKeepTheirTexts()
{
    Model m;
    QAbstractItemModelTester tester(&m);
    m.setResultsGridHeader(UnitSystem::CGS);
    m.showEvaluation(evaluation(3, {accepted(1), accepted(2), accepted(3)}), UnitSystem::CGS);
    const QStringList earlierRow2 = row(m, 2);
    RampResult later = accepted(3);
    later.closingTime = 1200;
    // This evaluation leaves out ramp 2, and ramp 3 now closes at 1200 s, shown as "20.".
    m.showEvaluation(evaluation(3, {accepted(1), later}), UnitSystem::CGS);
    QCOMPARE(row(m, 2), earlierRow2); // ramp 2 had no result this time
    QCOMPARE(m.cellText(3, Model::ColTime), QStringLiteral("20."));

    // Opened afresh, such a row stays blank.
    m.resetToHeader();
    m.showEvaluation(evaluation(3, {accepted(1), later}), UnitSystem::CGS);
    QCOMPARE(m.rowCount(), 3);
    QCOMPARE(row(m, 2), QStringList(QVector<QString>(12).toList()));
    QCOMPARE(m.cellText(1, Model::ColRamp), QStringLiteral("1"));
}

void tst_ResultsTableModel::rowCountFollowsLastRamp()
{
    Model m;
    QAbstractItemModelTester tester(&m);
    m.setResultsGridHeader(UnitSystem::CGS);
    // The row count follows lastRamp (5), not the highest ramp with a result (2).
    m.showEvaluation(evaluation(5, {accepted(2)}), UnitSystem::CGS);
    QCOMPARE(m.rowCount(), 5);
    // No result at all: the table stays as it is.
    m.showEvaluation(evaluation(9, {}), UnitSystem::CGS);
    QCOMPARE(m.rowCount(), 5);
    // Fewer ramps: rows beyond are dropped and come back blank.
    m.showEvaluation(evaluation(1, {accepted(1)}), UnitSystem::CGS);
    QCOMPARE(m.rowCount(), 1);
    // setRampRowCount grows the table without an evaluation, which shows that row 2's old texts
    // went with the dropped row.
    m.setRampRowCount(2);
    QCOMPARE(m.cellText(2, Model::ColRamp), QString());
    // Unlike setResultsGridHeader, which leaves one row, resetToHeader leaves none.
    m.resetToHeader();
    QCOMPARE(m.rowCount(), 0);
    // The header call leaves one blank ramp row, keeping the first row's texts.
    m.showEvaluation(evaluation(4, {accepted(1), accepted(4)}), UnitSystem::CGS);
    // Switching the header to SI also re-titles the temperature column in Celsius.
    m.setResultsGridHeader(UnitSystem::SI);
    QCOMPARE(m.rowCount(), 1);
    QCOMPARE(m.cellText(1, Model::ColRamp), QStringLiteral("1"));
    QCOMPARE(m.headerText(Model::ColTemp), QStringLiteral("Temp\n(C°)"));
}

void tst_ResultsTableModel::fromSamplesEndToEnd_data()
{
    QTest::addColumn<int>("unitSystem");
    QTest::addColumn<QString>("temperature");
    QTest::addColumn<QString>("kPrime");
    // A K' of 1 uses the same formats as in acceptedRow: "1.0000" in CGS and "0001.0" in EI and
    // SI.
    QTest::newRow("cgs") << int(UnitSystem::CGS) << "212"
                         << "1.0000";
    QTest::newRow("ei") << int(UnitSystem::EI) << "212"
                        << "0001.0";
    QTest::newRow("si") << int(UnitSystem::SI) << "100"
                        << "0001.0";
}

void tst_ResultsTableModel::fromSamplesEndToEnd()
{
    QFETCH(int, unitSystem);
    QFETCH(QString, temperature);
    QFETCH(QString, kPrime);
    // The shared three-ramp test (rampfixture.h): ramp 1 n' = 0.6,
    // K' = 1 lbf·s^n/100 ft², closed at 150 s; ramp 2 one point short; ramp 3
    // n' = 6, rejected. Every closing sample is at 212 °F (100 °C), pH 8.04.
    TestInfoRow info;
    // Only the bob radius is set on the test info before EvaluateRamps turns the fixture samples
    // into an evaluation.
    info.bobRadius = rampfixture::kBobRadius;
    Model m;
    m.setResultsGridHeader(unitSystem);
    m.showEvaluation(EvaluateRamps(info, rampfixture::samples()), unitSystem);
    // Three rows, because the fixture's last ramp is 3.
    QCOMPARE(m.rowCount(), 3);
    QCOMPARE(m.cellText(1, Model::ColTemp), temperature);
    QCOMPARE(m.cellText(1, Model::ColNPrime), QStringLiteral("0.6000"));
    QCOMPARE(m.cellText(1, Model::ColKPrime), kPrime);
    QCOMPARE(m.cellText(1, Model::ColRSquared), QStringLiteral("1.0000"));
    QCOMPARE(m.cellText(1, Model::ColTime), QStringLiteral("3.")); // closed at 150 s, 2.5 min
    QCOMPARE(m.cellText(1, Model::ColPH), QStringLiteral("8.0"));
    // Ramp 2 is one point short and has no result, so its whole row is blank.
    QCOMPARE(row(m, 2), QStringList(QVector<QString>(12).toList()));
    QCOMPARE(m.cellText(3, Model::ColTemp), temperature);
    QCOMPARE(m.cellText(3, Model::ColNPrime), QStringLiteral("6.0000"));
    // Rejected ramp 3 still shows its temperature and n' "6.0000", with N/A in fitted columns such
    // as Visc at 170.
    QCOMPARE(m.cellText(3, Model::ColVisc170), QStringLiteral("N/A"));
}

void tst_ResultsTableModel::liveUpdatesSignalOnlyChangedRows()
{
    Model m;
    m.showEvaluation(evaluation(3, {accepted(1), accepted(2), accepted(3)}), UnitSystem::CGS);
    // The spy is attached after the first evaluation, so only later changes are counted.
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    RampResult moved = accepted(3);
    moved.closingTime = 3000;
    // showResults gets the last ramp, whether any result exists, and only the changed results;
    // here that is ramp 3 alone, so the one signal names model row 2.
    m.showResults(3, true, {moved}, UnitSystem::CGS);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 2);
    // Ramps 1 and 2 are as first shown, and ramp 3 matches the live update.
    m.showEvaluation(evaluation(3, {accepted(1), accepted(2), moved}), UnitSystem::CGS);
    QCOMPARE(changed.size(), 1); // same texts: no signal
}

// Runs without widgets under a QCoreApplication.
QTEST_GUILESS_MAIN(tst_ResultsTableModel)
#include "tst_resultstablemodel.moc"
