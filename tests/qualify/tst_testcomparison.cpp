// Comparing saved tests: the candidate list and its filters, the chosen
// tests' curves, figures and ramps, and the table as CSV, on every back end.
#include "qualify/testcomparison.h"
#include "store/storeerror.h"
#include "store/testinfotable.h"
#include "support/comparisonfixture.h"
#include "support/testdatabase.h"
#include <QSqlQuery>
#include <QtTest>

using namespace store;

// These declarations let these types be QTest data columns read by QFETCH.
Q_DECLARE_METATYPE(qualify::CandidateFilter)
Q_DECLARE_METATYPE(std::optional<qualify::Requirement>)

using qualify::CandidateFilter;
using qualify::CandidateTest;
using qualify::ComparedTest;
using qualify::TestComparison;

namespace {

using namespace comparisonfixture;

// Only the minimum and the time are set; rate and break level keep their defaults.
qualify::Requirement requirement(double min, double minutes)
{
    qualify::Requirement r;
    r.minViscosity = min;
    r.requiredMinutes = minutes;
    return r;
}

// Keeps the list order, so the comparisons below also check the order of the results.
QStringList names(const QList<CandidateTest> &tests)
{
    QStringList out;
    for (const CandidateTest &t : tests)
        out << t.name;
    return out;
}

// Returns a default CandidateTest when no name matches, so a misspelt name fails a later check
// instead of stopping here.
CandidateTest candidate(const QList<CandidateTest> &all, const QString &name)
{
    for (const CandidateTest &t : all)
        if (t.name == name)
            return t;
    return {};
}

// The qualify CSV header with four more columns for the first and last n′ and k′.
const QByteArray kHeader = "test,rate,min_viscosity,required_min,peak_viscosity,peak_min,reached_min,held_min,"
                           "break_min,verdict,first_n_prime,first_k_prime,last_n_prime,last_k_prime\n";

} // namespace

class tst_TestComparison : public QObject
{
    Q_OBJECT

private slots:
    void candidates_data();
    void candidates();
    void undatedTestLeftOutByDates();
    void figures_data();
    void figures();
    void curvesAndSharedMinimum_data();
    void curvesAndSharedMinimum();
    void ninthTestRefused();
    void deletedTestReported_data();
    void deletedTestReported();
    void failedReadIsAnError_data();
    void failedReadIsAnError();
    void longTestThinnedKeepingItsExtremes();
};

void tst_TestComparison::candidates_data()
{
    QTest::addColumn<TestDatabase::Backend>("backend");
    QTest::addColumn<CandidateFilter>("filter");
    QTest::addColumn<QStringList>("expected");

    // readCandidateTests lists newest first, and every expected list keeps that order.
    const QStringList all{kBreaker, kBase, kRamps}; // newest first
    auto from = [](int m, int d) { return std::optional<QDate>(QDate(2026, m, d)); };
    struct Row
    {
        const char *name;
        CandidateFilter filter;
        QStringList expected;
    };
    // Filter fields in order: fluid, researcher, additive, from date, to date. Text matches ignore
    // case and match part of a value, e.g. "hpg" matches "HPG 35 borate" and "breaker" matches
    // "Breaker AP".
    const Row rows[] = {
        {"no filter", {}, all},
        {"fluid, any case", {"hpg", {}, {}, {}, {}}, {kBreaker, kBase}},
        {"researcher", {{}, "ann", {}, {}, {}}, {kBase, kRamps}},
        {"additive", {{}, {}, "breaker", {}, {}}, {kBreaker}},
        {"one day, both ends inclusive", {{}, {}, {}, from(3, 2), from(3, 2)}, {kBase}},
        {"from a date", {{}, {}, {}, from(3, 3), {}}, {kBreaker}},
        {"to a date", {{}, {}, {}, {}, from(3, 1)}, {kRamps}},
        {"fields together", {"HPG", "ann", "borate", {}, {}}, {kBase}},
        {"nothing matches", {"slickwater", {}, {}, {}, {}}, {}},
    };
    // Every filter row runs once on each back end.
    for (TestDatabase::Backend b : TestDatabase::backends())
        for (const Row &r : rows)
            QTest::addRow("%s, %s", qPrintable(TestDatabase::name(b)), r.name) << b << r.filter << r.expected;
}

void tst_TestComparison::candidates()
{
    QFETCH(CandidateFilter, filter);
    QFETCH(QStringList, expected);
    OPEN_BACKEND_DATABASE(db);
    storeThreeTests(db.connection());

    const QList<CandidateTest> all = qualify::readCandidateTests(db.connection());
    QCOMPARE(names(qualify::filterCandidates(all, filter)), expected);
    const CandidateTest breaker = candidate(all, kBreaker);
    // Additives come back as a list of names, not one joined string.
    QCOMPARE(breaker.additives, QStringList({"Borate XL", "Breaker AP"}));
    QCOMPARE(breaker.fluid, QStringLiteral("HPG 35 borate"));
    QCOMPARE(breaker.testTime, QDateTime(QDate(2026, 3, 5), QTime(14, 0)));
}

void tst_TestComparison::undatedTestLeftOutByDates()
{
    CandidateTest undated;
    undated.name = QStringLiteral("NO DATE");
    CandidateFilter filter;
    // An empty filter matches a test with no date, but any date bound leaves it out.
    QVERIFY(filter.matches(undated));
    filter.to = QDate(2030, 1, 1);
    QVERIFY(!filter.matches(undated));
}

void tst_TestComparison::figures_data()
{
    QTest::addColumn<TestDatabase::Backend>("backend");
    QTest::addColumn<std::optional<qualify::Requirement>>("entered");
    QTest::addColumn<QByteArray>("csv");

    for (TestDatabase::Backend b : TestDatabase::backends()) {
        const QByteArray name = TestDatabase::name(b).toLatin1();
        // Each by its own requirement; RAMPS has none: its peak only, at the
        // rate the others share.
        QTest::addRow("%s, stored requirements", name.constData()) << b << std::optional<qualify::Requirement>()
                                                                   << kHeader
                + "BASE GEL,100,200.0,45.00,300.0,0.00,0.00,60.00,,PASS,,,,\n"
                  "BREAKER 2 PPT,100,200.0,45.00,300.0,0.00,0.00,21.00,21.00,FAIL,,,,\n"
                  "RAMPS,100,,,30.0,0.50,,,,,0.6000,1.0000,6.0000,N/A\n";
        // One requirement for all: RAMPS never reaches it.
        QTest::addRow("%s, entered requirement", name.constData())
            << b << std::optional<qualify::Requirement>(requirement(250, 30))
            << kHeader
                + "BASE GEL,100,250.0,30.00,300.0,0.00,0.00,60.00,,PASS,,,,\n"
                  "BREAKER 2 PPT,100,250.0,30.00,300.0,0.00,0.00,21.00,,FAIL,,,,\n"
                  "RAMPS,100,250.0,30.00,30.0,0.50,,0.00,,FAIL,0.6000,1.0000,6.0000,N/A\n";
    }
}

void tst_TestComparison::figures()
{
    QFETCH(std::optional<qualify::Requirement>, entered);
    QFETCH(QByteArray, csv);
    OPEN_BACKEND_DATABASE(db);
    storeThreeTests(db.connection());
    const QList<CandidateTest> all = qualify::readCandidateTests(db.connection());

    TestComparison comparison;
    comparison.setEnteredRequirement(entered);
    for (const QString &name : {kBase, kBreaker, kRamps})
        QVERIFY(comparison.choose(candidate(all, name)).isEmpty());
    QString problem;
    const QList<ComparedTest> compared = comparison.compare(db.connection(), &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(qualify::comparisonCsv(compared), csv);
}

void tst_TestComparison::curvesAndSharedMinimum_data()
{
    QTest::addColumn<TestDatabase::Backend>("backend");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<bool>("entered");
    // A minimum of 0 stands for sharedRequirement returning nothing, so no line is drawn.
    QTest::addColumn<double>("minimum"); // 0: no line

    for (TestDatabase::Backend b : TestDatabase::backends()) {
        const QByteArray name = TestDatabase::name(b).toLatin1();
        // BASE and BREAKER store the same 200 cP requirement, so it is shared. With RAMPS, which
        // has none, nothing is shared unless a requirement is entered.
        QTest::addRow("%s, same stored requirement", name.constData())
            << b << QStringList{kBase, kBreaker} << false << 200.0;
        QTest::addRow("%s, one without", name.constData()) << b << QStringList{kBase, kRamps} << false << 0.0;
        QTest::addRow("%s, entered", name.constData()) << b << QStringList{kBase, kRamps} << true << 250.0;
    }
}

void tst_TestComparison::curvesAndSharedMinimum()
{
    QFETCH(QStringList, chosen);
    QFETCH(bool, entered);
    QFETCH(double, minimum);
    OPEN_BACKEND_DATABASE(db);
    storeThreeTests(db.connection());
    const QList<CandidateTest> all = qualify::readCandidateTests(db.connection());

    TestComparison comparison;
    if (entered)
        comparison.setEnteredRequirement(requirement(250, 30));
    for (const QString &name : chosen)
        comparison.choose(candidate(all, name));
    const QList<ComparedTest> compared = comparison.compare(db.connection(), nullptr);
    // compare returns one entry per chosen test, in the order they were chosen.
    QCOMPARE(compared.size(), chosen.size());
    const auto shared = qualify::sharedRequirement(compared);
    QCOMPARE(shared ? shared->minViscosity : 0.0, minimum);

    // Every counted sample, in minutes and cP; ramp samples and other rates are not.
    const ComparedTest &base = compared.first();
    // The curve is in minutes against cP: 61 samples from 0 to 60 min.
    QCOMPARE(base.curve.size(), 61);
    QCOMPARE(base.curve.last(), QPointF(60, 300));
    if (chosen.contains(kRamps))
        QCOMPARE(compared.last().curve, QVector<QPointF>({{0.5, 30}, {2.5, 10}, {4, 10}}));
}

void tst_TestComparison::ninthTestRefused()
{
    TestComparison comparison;
    // kMaxTests is 8, as the size check below shows.
    for (int i = 1; i <= TestComparison::kMaxTests; ++i)
        QVERIFY(comparison.choose({i, QStringLiteral("T%1").arg(i), {}, {}, {}, {}}).isEmpty());
    // Choosing one again changes nothing.
    QVERIFY(comparison.choose({3, QStringLiteral("T3"), {}, {}, {}, {}}).isEmpty());
    QCOMPARE(comparison.chosen().size(), 8);

    // The refusal names the limit and the refused test, and leaves the chosen set as it was.
    const QString refusal = comparison.choose({9, QStringLiteral("NINTH"), {}, {}, {}, {}});
    QVERIFY2(refusal.contains(QLatin1String("At most 8 tests")) && refusal.contains(QLatin1String("NINTH")),
             qPrintable(refusal));
    QCOMPARE(comparison.chosen().size(), 8);
    QVERIFY(!comparison.isChosen(9));

    // Removing one frees a place, so the ninth test is then accepted.
    comparison.remove(4);
    QVERIFY(comparison.choose({9, QStringLiteral("NINTH"), {}, {}, {}, {}}).isEmpty());
    QVERIFY(comparison.isChosen(9));
}

void tst_TestComparison::deletedTestReported_data()
{
    addBackendRows();
}

void tst_TestComparison::deletedTestReported()
{
    OPEN_BACKEND_DATABASE(db);
    storeThreeTests(db.connection());
    const QList<CandidateTest> all = qualify::readCandidateTests(db.connection());
    TestComparison comparison;
    comparison.choose(candidate(all, kBase));
    comparison.choose(candidate(all, kRamps));
    TestInfoTable(db.connection()).removeNamed(kRamps);

    QString problem;
    // One deleted test makes the whole comparison empty, with the problem naming that test; the
    // rest are not compared without it.
    QVERIFY(comparison.compare(db.connection(), &problem).isEmpty());
    QCOMPARE(problem, QStringLiteral("The test \"RAMPS\" is no longer stored."));
}

void tst_TestComparison::failedReadIsAnError_data()
{
    addBackendRows();
}

// A list missing what could not be read would look like a complete one.
void tst_TestComparison::failedReadIsAnError()
{
    OPEN_BACKEND_DATABASE(db);
    storeThreeTests(db.connection());
    QSqlQuery drop(db.connection()->database());
    // With the additive table gone, the candidate read must throw StoreError rather than return a
    // shorter list.
    QVERIFY(drop.exec(QStringLiteral("DROP TABLE TEST_ADDITIVE")));
    QVERIFY_THROWS_EXCEPTION(StoreError, qualify::readCandidateTests(db.connection()));
}

void tst_TestComparison::longTestThinnedKeepingItsExtremes()
{
    TestDatabase db;
    QVERIFY(db.isValid());
    std::vector<TestResultRow> samples;
    // 20000 samples every 10 s, about 3333 min. They cycle between 200 and 206 cP, with one 900 cP
    // spike at 2057.5 min and one 5 cP dip at 2500 min.
    for (int i = 0; i < 20000; ++i)
        samples.push_back(sample(i * 10, i == 12345 ? 900 : i == 15000 ? 5 : 200 + i % 7));
    storeTest(db.connection(),
              {QStringLiteral("LONG"), {}, {}, QDateTime(QDate(2026, 1, 1), QTime(0, 0)), {}, samples});

    TestComparison comparison;
    comparison.choose(qualify::readCandidateTests(db.connection()).first());
    const QList<ComparedTest> compared = comparison.compare(db.connection(), nullptr);
    const QVector<QPointF> &curve = compared.first().curve;
    // Thinning keeps at most four points per drawing bucket, yet the spike, the dip and the first
    // point all survive.
    QVERIFY2(curve.size() <= 4 * TestComparison::kDrawBuckets, qPrintable(QString::number(curve.size())));
    QVERIFY(curve.contains(QPointF(123450 / 60.0, 900)));
    QVERIFY(curve.contains(QPointF(150000 / 60.0, 5)));
    QCOMPARE(curve.first(), QPointF(0, 200));
    // The peak is taken from every sample, not from the thinned curve.
    QCOMPARE(compared.first().qualification.peakViscosity, 900.0);
}

QTEST_GUILESS_MAIN(tst_TestComparison)
#include "tst_testcomparison.moc"
