// Approving a test from the main window's Test menu, and what an approval
// stops in the windows, offscreen. Boxes are answered by a scripted prompter
// (the picker's own boxes by their buttons).
#include "app/ui/mainwindow.h"
#include "audit/auditrecorder.h"
#include "audit/audittrail.h"
#include "audit/testapproval.h"
#include "review/ui/reviewpanel.h"
#include "sequences/auditsettings.h"
#include "sequences/ui/scriptedprompter.h"
#include "store/testresulttable.h"
#include "support/testdatabase.h"
#include "testinfo/testinfostore.h"
#include "testinfo/ui/dialogdriver.h"
#include "testinfo/ui/opentestpicker.h"
#include "testinfo/ui/testinfoviewdialog.h"
#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

using namespace sequences;
using namespace store;
using namespace testinfo;

namespace {

// The name of the single test that each test function stores and works on.
const QString kTest = QStringLiteral("Gel A");

// The connection records its changes as the program's do.
void recordChanges(TestDatabase &db)
{
    // The recorder is attached before connectionOpened is called, and before any test is stored,
    // so "test created" enters the trail.
    auto recorder = std::make_shared<audit::AuditRecorder>(db.dir());
    db.connection()->setChangeRecorder(recorder);
    recorder->connectionOpened(*db.connection());
}

void storeTestWithSamples(DatabaseConnection *c)
{
    TestInfoRow info;
    info.testName = kTest;
    info.fluidId = QStringLiteral("Borate 30");
    info.rotorNo = QStringLiteral("R1");
    info.bobNo = QStringLiteral("B1");
    info.bobRadius = 1.7245;
    info.bobEffLength = 3.8;
    // The test is created through TestInfoStore with no additives; its id links the samples below.
    const qint64 testId = TestInfoStore(c).createTest(info, {});
    TestResultTable r(c);
    // Ten samples 20 seconds apart, at a constant 100 1/s and stress 30.
    for (int i = 0; i < 10; ++i) {
        TestResultRow row;
        row.testId = double(testId);
        row.resultTime = 20.0 * i;
        row.sampleTemp = 150;
        row.shearRate = 100;
        row.shearStress = 30;
        row.pH = 7;
        r.insert(row);
    }
}

// Each record as "action / reason".
QStringList trail(DatabaseConnection *c)
{
    QStringList out;
    for (const audit::AuditRecord &r : audit::AuditTrail(*c).records())
        out << r.action + (r.reason.isEmpty() ? QString() : QStringLiteral(" / ") + r.reason);
    return out;
}

QAction *action(MainWindow &window, const char *name)
{
    auto *a = window.findChild<QAction *>(QLatin1String(name));
    // A missing action is named in the test output, and the null pointer is returned as found.
    if (!a)
        qWarning("no action %s", name);
    return a;
}

} // namespace

class TestApprovalWindows : public QObject
{
    Q_OBJECT

    QTemporaryDir m_cwd;
    QString m_old;

private slots:
    void init()
    {
        m_old = QDir::currentPath();
        QDir::setCurrent(m_cwd.path());
        // Removing the audit settings file makes each test start with a station that does not ask
        // for reasons, unless the test saves one.
        QFile::remove(AuditSettings::fileName());
    }
    void cleanup() { QDir::setCurrent(m_old); }

    void testMenuSitsBetweenFileAndReports()
    {
        TestDatabase db;
        MainWindow window(db.connection(), nullptr, std::make_shared<ScriptedPrompter>());
        QStringList menus;
        for (QAction *a : window.menuBar()->actions())
            menus << a->text();
        // The first three menus are compared with their mnemonic marks; any later menus are
        // ignored.
        QCOMPARE(menus.mid(0, 3), (QStringList{"&File", "&Test", "Reports..."}));
        QCOMPARE(action(window, "MenuTestApprove")->text(), QString("&Approve..."));
        QCOMPARE(action(window, "MenuTestWithdrawApproval")->text(), QString("&Withdraw Approval..."));
        // Without an open test there is nothing to approve.
        QVERIFY(!action(window, "MenuTestApprove")->isEnabled());
        QVERIFY(!action(window, "MenuTestWithdrawApproval")->isEnabled());
    }

    // Approve -> edit and delete refused with the command line's words ->
    // withdraw with a reason -> edit allowed; each step in the trail.
    void approvalStopsEditAndDeleteUntilWithdrawn()
    {
        TestDatabase db;
        recordChanges(db);
        DatabaseConnection *c = db.connection();
        storeTestWithSamples(c);
        auto prompter = std::make_shared<ScriptedPrompter>();
        // The window puts its questions to the scripted prompter, so the approval takes its
        // answers from texts.
        MainWindow window(c, nullptr, prompter);
        window.show();
        QVERIFY(window.reviewPanel()->openTestByName(kTest).ok());
        // Approve becomes available once a test is open; QTRY waits for the window to update.
        QTRY_VERIFY(action(window, "MenuTestApprove")->isEnabled());

        // The scripted answers are used in order: the approver's name, then the meaning.
        prompter->texts << QString("Dr. Lee") << QString("reviewed");
        action(window, "MenuTestApprove")->trigger();
        const std::optional<audit::Approval> approval = audit::approvalOf(*c, kTest);
        QVERIFY(approval);
        QCOMPARE(approval->by, QString("Dr. Lee"));
        QCOMPARE(approval->meaning, QString("reviewed"));
        // The last message confirms the approval with the approval's own text.
        QCOMPARE(prompter->informedTexts().last(), "Test \"Gel A\" " + approval->text() + ".");

        // Edit: refused at once, the dialog never opens.
        QTest::mouseClick(window.findChild<QPushButton *>("cmdRelated"), Qt::LeftButton);
        QCOMPARE(prompter->informedTexts().last(), audit::approvedRefusal(kTest, *approval, audit::TestChange::Edit));
        QVERIFY(prompter->informedTexts().last().startsWith("The test \"Gel A\" is approved by Dr. Lee on "));
        // The refusal comes before any dialog is created, so none is found as a child.
        QVERIFY(!window.findChild<TestInfoViewDialog *>());

        // Delete from the picker: refused before the question.
        window.openTest();
        OpenTestPicker *picker = window.openPicker();
        QTRY_VERIFY(picker->isVisible());
        driver::setText(picker, "txtSeqName", kTest);
        driver::click(picker, "cmdDelete");
        // The refusal is shown in the picker's own box and answered with Ok, and the test can
        // still be loaded.
        QMessageBox *box = driver::openBox(picker);
        QVERIFY(box);
        QCOMPARE(box->text(), audit::approvedRefusal(kTest, *approval, audit::TestChange::Delete));
        driver::answer(box, QMessageBox::Ok);
        QVERIFY(TestInfoStore(c).load(kTest));
        picker->hide();

        // Withdraw: an empty reason is refused, naming the field.
        prompter->texts << QString("  ");
        action(window, "MenuTestWithdrawApproval")->trigger();
        QCOMPARE(prompter->informedTexts().last(), QString("Reason: withdrawing an approval needs a reason."));
        QVERIFY(audit::approvalOf(*c, kTest));
        // A real reason withdraws the approval.
        prompter->texts << QString("pH after was wrong");
        action(window, "MenuTestWithdrawApproval")->trigger();
        QVERIFY(!audit::approvalOf(*c, kTest));

        // Edit allowed again.
        QTest::mouseClick(window.findChild<QPushButton *>("cmdRelated"), Qt::LeftButton);
        TestInfoViewDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = window.findChild<TestInfoViewDialog *>()) && dialog->isVisible());
        driver::setText(dialog, "txtFluidId", "Borate 35");
        // The dialog's Save button has the object name cmdok; the stored fluid changes once the
        // save is handled.
        driver::click(dialog, "cmdok");
        QTRY_COMPARE(TestInfoStore(c).load(kTest)->info.fluidId, QString("Borate 35"));
        // The approval records no reason and the withdrawal its given reason. The edit records
        // none because the station does not ask.
        QCOMPARE(trail(c),
                 (QStringList{"test created", "approved", "approval withdrawn / pH after was wrong",
                              "test information edited"}));
    }

    void approveAsksNameAndMeaning_data()
    {
        // Answers are fed to the prompter in order; std::nullopt stands for Cancel.
        QTest::addColumn<QList<std::optional<QString>>>("answers");
        QTest::addColumn<QString>("message"); // empty: nothing said
        using Answers = QList<std::optional<QString>>;
        QTest::newRow("cancel at the name") << Answers{std::nullopt} << QString();
        QTest::newRow("cancel at the meaning") << Answers{QString("Dr. Lee"), std::nullopt} << QString();
        // A blank name is refused even when a meaning is given.
        QTest::newRow("empty name") << Answers{QString(" "), QString("reviewed")}
                                    << QString("Approved by: a name is needed.");
        QTest::newRow("empty meaning") << Answers{
            QString("Dr. Lee"),
            QString()} << QString("Meaning: the meaning of the approval is needed (for example \"reviewed\").");
    }
    void approveAsksNameAndMeaning()
    {
        QFETCH(QList<std::optional<QString>>, answers);
        QFETCH(QString, message);
        TestDatabase db;
        recordChanges(db);
        storeTestWithSamples(db.connection());
        auto prompter = std::make_shared<ScriptedPrompter>();
        MainWindow window(db.connection(), nullptr, prompter);
        QVERIFY(window.reviewPanel()->openTestByName(kTest).ok());
        for (const std::optional<QString> &answer : answers)
            prompter->texts << answer;
        action(window, "MenuTestApprove")->trigger();
        // Each case shows at most one message, stores no approval and adds nothing to the trail
        // after "test created".
        QCOMPARE(prompter->informedTexts(), message.isEmpty() ? QStringList() : QStringList{message});
        QVERIFY(!audit::approvalOf(*db.connection(), kTest));
        QCOMPARE(trail(db.connection()), QStringList{"test created"});
    }

    // With the station asking for reasons, an edit or a deletion in the
    // windows asks why (an empty answer asked again, Cancel changes nothing)
    // and the trail keeps the answer; without, nothing is asked.
    void askedReasonGoesIntoTheTrail_data()
    {
        QTest::addColumn<bool>("ask");
        QTest::addColumn<bool>("deleting");
        QTest::addColumn<QList<std::optional<QString>>>("answers");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("reason");
        // asked counts the questions put: 0 when the station does not ask, 1 when cancelled, 2
        // when an empty answer is asked again.
        QTest::addColumn<int>("asked");
        using Answers = QList<std::optional<QString>>;
        QTest::newRow("edit, station does not ask") << false << false << Answers{} << true << QString() << 0;
        QTest::newRow("edit, empty then a reason")
            << true << false << Answers{QString("  "), QString("typo in the fluid")} << true
            << QString("typo in the fluid") << 2;
        QTest::newRow("edit, cancelled") << true << false << Answers{std::nullopt} << false << QString() << 1;
        QTest::newRow("delete, station does not ask") << false << true << Answers{} << true << QString() << 0;
        QTest::newRow("delete, empty then a reason")
            << true << true << Answers{QString(), QString("duplicate")} << true << QString("duplicate") << 2;
        QTest::newRow("delete, cancelled") << true << true << Answers{std::nullopt} << false << QString() << 1;
    }
    void askedReasonGoesIntoTheTrail()
    {
        QFETCH(bool, ask);
        QFETCH(bool, deleting);
        QFETCH(QList<std::optional<QString>>, answers);
        QFETCH(bool, changed);
        QFETCH(QString, reason);
        QFETCH(int, asked);
        if (ask)
            QVERIFY(AuditSettings{true}.save(AuditSettings::fileName()));
        TestDatabase db;
        recordChanges(db);
        DatabaseConnection *c = db.connection();
        storeTestWithSamples(c);
        auto prompter = std::make_shared<ScriptedPrompter>();
        // Answers are queued before the window exists, ready for whichever question comes first.
        for (const std::optional<QString> &answer : answers)
            prompter->texts << answer;
        MainWindow window(c, nullptr, prompter);
        window.show();
        QVERIFY(window.reviewPanel()->openTestByName(kTest).ok());

        QString action;
        if (deleting) {
            action = "test deleted";
            window.openTest();
            OpenTestPicker *picker = window.openPicker();
            QTRY_VERIFY(picker->isVisible());
            driver::setText(picker, "txtSeqName", kTest);
            driver::click(picker, "cmdDelete");
            // The picker's own confirmation box is answered Ok; reason questions go through the
            // prompter.
            driver::answer(driver::openBox(picker), QMessageBox::Ok); // "Are you sure ...?"
            // A deleted test no longer loads, so the negated load result equals changed.
            QCOMPARE(!TestInfoStore(c).load(kTest), changed);
        } else {
            action = "test information edited";
            QTest::mouseClick(window.findChild<QPushButton *>("cmdRelated"), Qt::LeftButton);
            TestInfoViewDialog *dialog = nullptr;
            QTRY_VERIFY((dialog = window.findChild<TestInfoViewDialog *>()) && dialog->isVisible());
            driver::setText(dialog, "txtFluidId", "Borate 35");
            driver::click(dialog, "cmdok");
            // Only a completed edit leaves the new fluid in the store.
            QCOMPARE(TestInfoStore(c).load(kTest)->info.fluidId == "Borate 35", changed);
        }
        QCOMPARE(prompter->asked.size(), asked);
        // The second question begins by refusing the empty first answer.
        if (asked == 2)
            QVERIFY2(prompter->asked.at(1).text.startsWith("Reason: a reason is needed"),
                     qPrintable(prompter->asked.at(1).text));
        QStringList expected{"test created"};
        // A change adds its action, followed by " / " and the reason when one was given.
        if (changed)
            expected << (reason.isEmpty() ? action : action + " / " + reason);
        QCOMPARE(trail(c), expected);
    }
};

// QTEST_MAIN builds the QApplication that the windows under test need.
QTEST_MAIN(TestApprovalWindows)
#include "tst_testapproval.moc"
