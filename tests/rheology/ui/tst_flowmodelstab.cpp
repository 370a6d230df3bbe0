/*
 * Checks the flow-models tab and its FlowModelsTableModel, which shows each ramp's Bingham and
 * Herschel-Bulkley fits as value ± half-width. The fixture samples reach the model by two paths.
 * One is all at once through EvaluateRamps and showEvaluation; the other is one sample at a time
 * through LiveRampEvaluator and showResults, and both must end with the same texts. ResultsTabs
 * places the results grid and the flow-models grid in two tabs and uses its own model unless one
 * is passed in. The global unit system is set to CGS before each test, so no test depends on
 * another's setting.
 */
#include "rheology/flowmodelstablemodel.h"
#include "rheology/liverampevaluator.h"
#include "rheology/ui/resultstabs.h"
#include "sequences/unitsystem.h"
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>
#include <cmath>

using namespace sequences;
using namespace store;

using namespace rheology;
using Model = FlowModelsTableModel;

namespace {

// Ramp 1: a Herschel-Bulkley fluid (tauY 10 dyn/cm², K 2, n 0.5) on eight
// rates; ramp 2: three points only; ramp 3 closes ramp 2.
std::vector<TestResultRow> fixture()
{
    // Each ramp opens with a type-0 sample at 100 1/s, followed by type-1 rate and stress points.
    // Samples are 30 s apart, starting at 30 s.
    std::vector<TestResultRow> samples;
    double t = 0;
    // t is captured by reference and advanced on every call, so times keep rising across ramps.
    auto add = [&](double ramp, double rate, double stress, double type) {
        TestResultRow s;
        s.rampNo = ramp;
        s.resultTime = t += 30;
        s.shearRate = rate;
        s.shearStress = stress;
        s.typeId = type;
        samples.push_back(s);
    };
    add(1, 100, 30, 0);
    for (double rate : {5.11, 10.22, 51.1, 102.2, 170.3, 340.6, 511.0, 1021.8})
        add(1, rate, 10 + 2 * std::sqrt(rate), 1);
    add(2, 100, 30, 0);
    // Ramp 2's three points lie on stress = 0.5·rate, too few for either fit.
    for (double rate : {20.0, 60.0, 180.0})
        add(2, rate, 0.5 * rate, 1);
    // Ramp 3 has only its opening sample and gives no row of its own.
    add(3, 100, 30, 0);
    return samples;
}

TestInfoRow info()
{
    TestInfoRow i;
    // Only the bob radius is set, and both EvaluateRamps and LiveRampEvaluator take this info.
    i.bobRadius = 1.7245;
    return i;
}

// Reads display texts through the generic model interface, so it serves the live and the full
// model alike.
QStringList rowTexts(const QAbstractItemModel *model, int row)
{
    QStringList out;
    for (int c = 0; c < model->columnCount(); ++c)
        out << model->index(row, c).data().toString();
    return out;
}

} // namespace

class tst_FlowModelsTab : public QObject
{
    Q_OBJECT
private slots:
    void init() { UnitSystem::set(UnitSystem::CGS); }
    void tabBesideTheResultsGrid();
    void showsFitsAndFailures_data();
    void showsFitsAndFailures();
    void liveUpdatesMatchTheFullEvaluation();
};

void tst_FlowModelsTab::tabBesideTheResultsGrid()
{
    auto *grid = new QTableView;
    ResultsTabs tabs(grid);
    tabs.resize(900, 300);
    tabs.show();
    // Waits until the window is exposed, so the views are laid out before visibility and section
    // widths are checked.
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    QCOMPARE(tabs.count(), 2);
    QCOMPARE(tabs.tabText(0), QStringLiteral("Results"));
    QCOMPARE(tabs.tabText(1), QStringLiteral("Flow models"));
    QCOMPARE(tabs.widget(0), grid);
    QCOMPARE(tabs.currentWidget(), grid); // the results stay what opens first
    QCOMPARE(tabs.widget(1), tabs.flowModelsGrid());
    QCOMPARE(tabs.flowModelsGrid()->model(), tabs.flowModels());

    tabs.flowModels()->showEvaluation(EvaluateRamps(info(), fixture()), UnitSystem::CGS);
    tabs.setCurrentIndex(1);
    QVERIFY(tabs.flowModelsGrid()->isVisible());
    // Two rows, because ramp 3 adds none.
    QCOMPARE(tabs.flowModelsGrid()->model()->rowCount(), 2);
    // Every text fits its column.
    const QHeaderView *header = tabs.flowModelsGrid()->horizontalHeader();
    const QFontMetrics metrics = tabs.flowModelsGrid()->fontMetrics();
    // Each header section must be at least as wide as row 0's text in the grid's font; a failure
    // prints the column number.
    for (int c = 0; c < Model::ColumnCount; ++c)
        QVERIFY2(header->sectionSize(c) >= metrics.horizontalAdvance(tabs.flowModels()->cellText(0, c)),
                 qPrintable(QString::number(c)));

    // A model owned elsewhere (the review session's) is shown as it is.
    Model shared;
    // When a model is passed in, both flowModels() and the grid use it.
    ResultsTabs other(new QTableView, &shared);
    QCOMPARE(other.flowModels(), &shared);
    QCOMPARE(other.flowModelsGrid()->model(), &shared);
}

void tst_FlowModelsTab::showsFitsAndFailures_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<QString>("yieldHeader");
    QTest::addColumn<QString>("hbYield"); // "value ± half-width"
    QTest::addColumn<QString>("hbConsistency");
    // 10 dyn/cm² is 1 Pa and 10/4.788 ≈ 2.089 lbf/100 ft². K 2 converts the same way to 0.4177 and
    // 0.2. Only the text up to " ± " is fixed.
    QTest::newRow("cgs") << int(UnitSystem::CGS) << "H-B\nYield Stress\n(dyn/cm2)"
                         << "10 ± "
                         << "2 ± ";
    QTest::newRow("ei") << int(UnitSystem::EI) << "H-B\nYield Stress\n(lbf/100 ft2)"
                        << "2.089 ± "
                        << "0.4177 ± ";
    QTest::newRow("si") << int(UnitSystem::SI) << "H-B\nYield Stress\n(Pa)"
                        << "1 ± "
                        << "0.2 ± ";
}

void tst_FlowModelsTab::showsFitsAndFailures()
{
    QFETCH(int, units);
    QFETCH(QString, yieldHeader);
    QFETCH(QString, hbYield);
    QFETCH(QString, hbConsistency);
    Model model;
    model.showEvaluation(EvaluateRamps(info(), fixture()), units);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.headerData(Model::ColHbYield, Qt::Horizontal).toString(), yieldHeader);

    const QStringList fitted = rowTexts(&model, 0);
    QCOMPARE(fitted[Model::ColRamp], QStringLiteral("1"));
    QVERIFY2(fitted[Model::ColHbYield].startsWith(hbYield), qPrintable(fitted[Model::ColHbYield]));
    QVERIFY2(fitted[Model::ColHbConsistency].startsWith(hbConsistency), qPrintable(fitted[Model::ColHbConsistency]));
    QVERIFY2(fitted[Model::ColHbFlowIndex].startsWith(QStringLiteral("0.5 ± ")),
             qPrintable(fitted[Model::ColHbFlowIndex]));
    // R² is 1.0000 because ramp 1's points follow the H-B model exactly.
    QCOMPARE(fitted[Model::ColHbRSquared], QStringLiteral("1.0000"));
    // The Bingham line does not describe this fluid exactly, but it is a fit.
    QVERIFY(fitted[Model::ColPlasticViscosity].contains(QStringLiteral(" ± ")));
    QVERIFY(!fitted[Model::ColBinghamRSquared].isEmpty());

    // A ramp with a power law but three points says so instead of numbers.
    QStringList tooFew(Model::ColumnCount);
    tooFew[Model::ColRamp] = QStringLiteral("2");
    tooFew[Model::ColBinghamYield] = QStringLiteral("fewer than 4 points");
    tooFew[Model::ColHbYield] = QStringLiteral("fewer than 4 points");
    QCOMPARE(rowTexts(&model, 1), tooFew);

    // No test: no rows.
    model.showEvaluation({}, units);
    QCOMPARE(model.rowCount(), 0);
}

// Fed sample by sample as in a unit window, the table ends with what the
// whole evaluation shows, and a new test empties it.
void tst_FlowModelsTab::liveUpdatesMatchTheFullEvaluation()
{
    ResultsTabs tabs(new QTableView);
    Model *live = tabs.flowModels();
    LiveRampEvaluator evaluator(info());
    // Counting rowsInserted checks that each ramp adds its row once and later samples change it in
    // place.
    QSignalSpy inserted(live, &QAbstractItemModel::rowsInserted);
    for (const TestResultRow &s : fixture()) {
        // Each update carries the last ramp, whether any result exists, and only the results this
        // sample changed.
        const RampUpdate u = evaluator.append(s);
        live->showResults(u.lastRamp, u.anyResult, u.changed, UnitSystem::CGS);
    }
    QCOMPARE(inserted.size(), 2); // one row per ramp, updated in place afterwards
    Model full;
    full.showEvaluation(EvaluateRamps(info(), fixture()), UnitSystem::CGS);
    QCOMPARE(live->rowCount(), full.rowCount());
    for (int r = 0; r < full.rowCount(); ++r)
        QCOMPARE(rowTexts(live, r), rowTexts(&full, r));

    // Changing units re-renders the headers and the cells already shown; the H-B yield of 10
    // dyn/cm² becomes "1 ±" in Pa.
    live->setUnitSystem(UnitSystem::SI);
    QCOMPARE(live->headerData(Model::ColBinghamYield, Qt::Horizontal).toString(),
             QStringLiteral("Bingham\nYield Stress\n(Pa)"));
    QVERIFY(live->cellText(0, Model::ColHbYield).startsWith(QStringLiteral("1 ± ")));

    // clear() drops every row, as when a new test starts.
    live->clear();
    QCOMPARE(live->rowCount(), 0);
}

// Creates a QApplication, since this test shows widgets.
QTEST_MAIN(tst_FlowModelsTab)
#include "tst_flowmodelstab.moc"
