/*
 * Drives the qualification tab of a review panel against a test database holding two copies of one
 * gel run, only one of them with a stored requirement (at least 200 cP for 20 minutes, break below
 * 100 cP). Each case builds a new panel through openTab, which selects the tab and yields null
 * when the test or the tab is missing, so every case starts from the stored state. The cases read
 * the verdict, the chart series and the fields, then edit fields through type() and save. They
 * check what reaches the database, what the verdict becomes, and that an approved test or a bad
 * field leaves the stored requirement and its verdict untouched.
 */
#include "audit/auditrecorder.h"
#include "audit/testapproval.h"
#include "qualify/storedtest.h"
#include "review/reviewfixture.h"
#include "review/scriptedprompter.h"
#include "review/ui/qualificationtab.h"
#include "review/ui/reviewpanel.h"
#include "rheology/ui/resultstabs.h"
#include "sequences/unitsystem.h"
#include "support/testdatabase.h"
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QtTest>

using namespace sequences;
using namespace store;

using namespace review;
using namespace reviewfixture;
using qualify::Requirement;

namespace {

// Makes one sample on ramp 1 at the given minute. Time is stored in seconds, and stress is chosen
// so that stress × 100 / rate gives back the viscosity in cP. Example: 300 cP at 100 1/s gives
// stress 300, while 5 cP at 170 1/s gives 8.5.
TestResultRow at(double minutes, double viscosity, double rate = 100, double type = 0)
{
    TestResultRow s;
    s.resultTime = minutes * 60;
    s.shearRate = rate;
    s.shearStress = viscosity * rate / 100;
    s.typeId = type;
    s.rampNo = 1;
    return s;
}

// Builds up to 300 cP by minute 5, holds it to minute 30, breaks to 50 cP
// from minute 31 to 40; a thin step at 170 1/s and a ramp between, which a
// judgement at 100 1/s leaves alone.
std::vector<TestResultRow> crosslinkedGel()
{
    std::vector<TestResultRow> rows;
    for (int m = 1; m <= 40; ++m) {
        // Minutes 1 to 4 give 150 cP, 5 to 30 give 300 and 31 to 40 give 50. With a 200 cP
        // minimum, the level is reached at 5 and lost at 31, over 40 samples at 100 1/s.
        rows.push_back(at(m, m < 5 ? 150 : m <= 30 ? 300 : 50));
        // The two extra samples sit inside the 300 cP hold; at 5 cP they would cut the hold short
        // if the judgement took them in.
        if (m == 20) {
            rows.push_back(at(20.2, 5, 170));
            rows.push_back(at(20.4, 5, 300, 1));
        }
    }
    return rows;
}

// An empty breakLevel means no break check, which is what the save case expects once the break
// field is cleared.
Requirement requirement(double min, double minutes, std::optional<double> breakLevel)
{
    Requirement r;
    r.minViscosity = min;
    r.requiredMinutes = minutes;
    r.breakViscosity = breakLevel;
    return r;
}

// Series names in the chart's order, so a comparison also checks which lines are drawn and in what
// order.
QStringList seriesNames(QChartView *view)
{
    QStringList names;
    for (QAbstractSeries *s : view->chart()->series())
        names << s->name();
    return names;
}

// Null when no series has that name or when the named one is not a line series.
QLineSeries *seriesNamed(QChartView *view, const QString &name)
{
    for (QAbstractSeries *s : view->chart()->series())
        if (s->name() == name)
            return qobject_cast<QLineSeries *>(s);
    return nullptr;
}

} // namespace

class tst_QualificationTab : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void showsTheStoredRequirementAndVerdict();
    void noRequirementNoVerdict();
    void savesAnEditedRequirement();
    void approvedTestKeepsItsRequirement();
    void refusesWrongFields_data();
    void refusesWrongFields();

private:
    QualificationTab *openTab(const QString &name);
    void type(const char *field, const QString &text);

    // A fresh database for each case, released in cleanup after the panel.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<ReviewPanel> m_panel;
    // Id of the Borate gel test, used to read back its stored requirement.
    qint64 m_gel = 0;
};

void tst_QualificationTab::init()
{
    // Fixes the CGS unit system so the cP values and the expected texts apply.
    UnitSystem::set(UnitSystem::CGS);
    m_db = std::make_unique<TestDatabase>();
    // A database that cannot be set up fails the case with its reason.
    QVERIFY2(m_db->isValid(), qPrintable(m_db->skipReason()));
    m_gel = storeTest(m_db->connection(), "Borate gel", crosslinkedGel());
    // The same samples with no requirement: the case of a test without a verdict.
    storeTest(m_db->connection(), "Linear gel", crosslinkedGel());
    qualify::saveRequirement(m_db->connection(), m_gel, requirement(200, 20, 100));
}

void tst_QualificationTab::cleanup()
{
    // The panel is released before the database it was built on.
    m_panel.reset();
    m_db.reset();
}

QualificationTab *tst_QualificationTab::openTab(const QString &name)
{
    // Each call replaces any earlier panel; it is sized and shown so its widgets are laid out and
    // visible.
    m_panel = std::make_unique<ReviewPanel>(m_db->connection(), nullptr, std::make_shared<RecordingPrompter>());
    m_panel->resize(1200, 800);
    m_panel->show();
    // Null when the test cannot be opened, or when the tab is not among the results tabs under the
    // title Qualification; callers QVERIFY the result.
    if (!m_panel->openTestByName(name).ok())
        return nullptr;
    rheology::ResultsTabs *tabs = m_panel->resultsTabs();
    const int index = tabs->indexOf(m_panel->qualificationTab());
    if (index < 0 || tabs->tabText(index) != QStringLiteral("Qualification"))
        return nullptr;
    // Makes the tab the current one, as a user would see it before typing.
    tabs->setCurrentIndex(index);
    return m_panel->qualificationTab();
}

void tst_QualificationTab::type(const char *field, const QString &text)
{
    // Fields are found by object name, and a missing one fails the case.
    auto *edit = m_panel->qualificationTab()->findChild<QLineEdit *>(field);
    QVERIFY2(edit, field);
    // Selecting first makes the typed text replace the old value instead of adding to it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    // Typing an empty string sends no keys, so Delete clears the selected text instead.
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
}

void tst_QualificationTab::showsTheStoredRequirementAndVerdict()
{
    QualificationTab *tab = openTab(QStringLiteral("Borate gel"));
    QVERIFY(tab);
    // The tab starts from the requirement saved in init.
    QCOMPARE(tab->requirement(), requirement(200, 20, 100));
    QVERIFY(tab->qualification());
    // Reached at 5, below 200 from 31 on (past the 5 minutes), so held 26.
    QCOMPARE(tab->qualification()->reachedMinutes, 5.0);
    QCOMPARE(tab->qualification()->heldMinutes, 26.0);
    // The first sample below the 100 cP break level is the 50 cP one at minute 31.
    QCOMPARE(tab->qualification()->breakMinutes, 31.0);
    // 26 held minutes are at least the 20 required.
    QVERIFY(tab->qualification()->passed);
    QCOMPARE(tab->findChild<QLabel *>("lblVerdict")->text(),
             QString::fromUtf8("PASS: ≥ 200 cP at 100 1/s: held 26 of 20 min"));
    QCOMPARE(tab->findChild<QLineEdit *>("txtRequireMinVisc")->text(), QStringLiteral("200"));
    QCOMPARE(tab->findChild<QLineEdit *>("txtRequireBreak")->text(), QStringLiteral("100"));

    QChartView *view = tab->chartView();
    // One line for the test curve and one for each requirement level, plus markers at the reached,
    // held-until and break times.
    QCOMPARE(seriesNames(view),
             (QStringList{"Borate gel", "Minimum 200.0 cP", "Break level 100.0 cP", "Reached 5.00 min",
                          "Held until 31.00 min", "Break 31.00 min"}));
    // Only the samples at the rate make the curve: the 170 1/s step and the ramp stay off it.
    QLineSeries *curve = seriesNamed(view, "Borate gel");
    QCOMPARE(curve->count(), 40);
    // Minute 1 at 150 cP, so x is in minutes and y in cP.
    QCOMPARE(curve->at(0), QPointF(1, 150));
    QCOMPARE(seriesNamed(view, "Minimum 200.0 cP")->at(0).y(), 200.0);
    QCOMPARE(seriesNamed(view, "Reached 5.00 min")->at(0).x(), 5.0);
}

void tst_QualificationTab::noRequirementNoVerdict()
{
    QualificationTab *tab = openTab(QStringLiteral("Linear gel"));
    QVERIFY(tab);
    // Linear gel was stored without a requirement, so both the requirement and the computed
    // verdict are empty.
    QVERIFY(!tab->requirement());
    QVERIFY(!tab->qualification());
    QCOMPARE(tab->findChild<QLabel *>("lblVerdict")->text(), QStringLiteral("No requirement stored with this test"));
    // The curve at the default rate is there to choose a minimum from.
    QCOMPARE(seriesNames(tab->chartView()), QStringList{"Linear gel"});
    // The rate field shows 100 even with nothing stored.
    QCOMPARE(tab->findChild<QLineEdit *>("txtRequireRate")->text(), QStringLiteral("100"));
}

void tst_QualificationTab::savesAnEditedRequirement()
{
    QualificationTab *tab = openTab(QStringLiteral("Borate gel"));
    QVERIFY(tab);
    // Raises the time to 30 and clears the break field, which should store no break level.
    type("txtRequireMinutes", QStringLiteral("30"));
    type("txtRequireBreak", QString());
    // The spy is made before the click because the signal is emitted during the save.
    QSignalSpy saved(tab, &QualificationTab::requirementSaved);
    QTest::mouseClick(tab->findChild<QPushButton *>("cmdSaveRequirement"), Qt::LeftButton);
    QCOMPARE(saved.count(), 1);

    // The database now holds 30 minutes and no break level, with the minimum kept at 200.
    QCOMPARE(qualify::storedRequirement(m_db->connection(), m_gel), requirement(200, 30, std::nullopt));
    // The verdict is recomputed at once: 26 held minutes fall short of 30.
    QVERIFY(!tab->qualification()->passed);
    QCOMPARE(tab->findChild<QLabel *>("lblVerdict")->text(),
             QString::fromUtf8("FAIL: ≥ 200 cP at 100 1/s: held 26 of 30 min"));
    // With no break level, the break line is gone from the chart.
    QVERIFY(!seriesNames(tab->chartView()).contains("Break level 100.0 cP"));
    // A successful save leaves no message.
    QVERIFY(tab->findChild<QLabel *>("lblRequirementMessage")->text().isEmpty());
}

void tst_QualificationTab::approvedTestKeepsItsRequirement()
{
    // The recorder is set on the connection and given the opened connection before approve() runs.
    auto recorder = std::make_shared<audit::AuditRecorder>(m_db->dir());
    m_db->connection()->setChangeRecorder(recorder);
    recorder->connectionOpened(*m_db->connection());
    audit::approve(*m_db->connection(), QStringLiteral("Borate gel"), QStringLiteral("A. Reviewer"),
                   QStringLiteral("reviewed"));
    QualificationTab *tab = openTab(QStringLiteral("Borate gel"));
    QVERIFY(tab);
    type("txtRequireMinutes", QStringLiteral("30"));
    // Saving a changed requirement on an approved test is refused.
    QVERIFY(!tab->saveRequirement());

    const auto approval = audit::approvalOf(*m_db->connection(), QStringLiteral("Borate gel"));
    QVERIFY(approval);
    // The shown message matches the refusal that audit builds for an edit of this approved test.
    QCOMPARE(tab->findChild<QLabel *>("lblRequirementMessage")->text(),
             audit::approvedRefusal(QStringLiteral("Borate gel"), *approval, audit::TestChange::Edit));
    // The stored requirement is still the one from init.
    QCOMPARE(qualify::storedRequirement(m_db->connection(), m_gel), requirement(200, 20, 100));
}

void tst_QualificationTab::refusesWrongFields_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    // '2OO' uses the letter O for the zeros, so it does not read as a number.
    QTest::newRow("a letter") << QByteArray("txtRequireMinVisc") << "2OO"
                              << "Minimum viscosity (cP): expected a number above 0";
    QTest::newRow("negative time") << QByteArray("txtRequireMinutes") << "-5"
                                   << "Required time (min): expected a number 0 or more";
    QTest::newRow("rate 0") << QByteArray("txtRequireRate") << "0"
                            << "Shear rate (1/s): expected a number above 0";
    // 'nan' must be refused rather than taken as a number.
    QTest::newRow("nan") << QByteArray("txtRequirePersist") << "nan"
                         << "Persistence (min): expected a number 0 or more";
    QTest::newRow("break 0") << QByteArray("txtRequireBreak") << "0"
                             << "Break below (cP): expected a number above 0";
}

void tst_QualificationTab::refusesWrongFields()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QualificationTab *tab = openTab(QStringLiteral("Borate gel"));
    QVERIFY(tab);
    type(field.constData(), text);
    QSignalSpy saved(tab, &QualificationTab::requirementSaved);
    // A rejected field makes saveRequirement return false and emit nothing.
    QVERIFY(!tab->saveRequirement());
    QCOMPARE(saved.count(), 0);
    const QString shown = tab->findChild<QLabel *>("lblRequirementMessage")->text();
    // Only the start is compared, so the label may add more after the expected text.
    QVERIFY2(shown.startsWith(message), qPrintable(shown));
    // Nothing stored, and the verdict still the stored requirement's.
    QCOMPARE(qualify::storedRequirement(m_db->connection(), m_gel), requirement(200, 20, 100));
    QCOMPARE(tab->requirement(), requirement(200, 20, 100));
}

QTEST_MAIN(tst_QualificationTab)
#include "tst_qualificationtab.moc"
