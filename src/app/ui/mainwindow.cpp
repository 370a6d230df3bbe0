/*
 * Main window that reviews saved tests and hands each command to the window that carries it out.
 * The constructor wires the open and overlay pickers to the review panel: a pick starts opening or
 * overlaying there, and the panel's signals come back to updateCommands(), which enables the
 * commands that need an open test. Setup and the real-time console are separate top-level windows
 * held through guarded pointers, so they can delete themselves on close; Setup hides this window
 * until it returns. Every close passes through m_closeConfirmed: an unconfirmed close is refused
 * and becomes an exit question, and running units are stopped before the real close.
 */
#include "mainwindow.h"
#include "aboutdialog.h"
#include "audit/testapproval.h"
#include "helpwindow.h"
#include "qualify/ui/comparetestswindow.h"
#include "realtime/ui/realtimeconsole.h"
#include "reports/reportdata.h"
#include "reports/ui/reportcommands.h"
#include "reports/ui/reportfiledialog.h"
#include "review/openedtest.h"
#include "review/reviewoutcome.h"
#include "review/ui/reviewpanel.h"
#include "sequences/stationsettings.h"
#include "sequences/ui/setupwindow.h"
#include "sequences/ui/prompter.h"
#include "sequences/unitsystem.h"
#include "store/databaseconnection.h"
#include "store/storeerror.h"
#include "testinfo/testinfostore.h"
#include "testinfo/ui/messageboxes.h"
#include "testinfo/ui/opentestpicker.h"
#include "testinfo/ui/overlaytestpicker.h"
#include "testinfo/ui/reasonprompt.h"
#include "testinfo/ui/testinfoviewdialog.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

using namespace sequences;
using namespace store;
using namespace testinfo;

namespace {

// One entry of the command column: the object name, a caption with an & mnemonic, the tooltip, and
// the slot that a click runs.
struct CommandButton
{
    const char *name;
    const char *caption;
    const char *tip;
    void (MainWindow::*slot)();
};

// Shared tooltip that buildCommands() puts on the three report buttons in place of their own empty
// tips.
const QString kReportTip = QStringLiteral("Click here to generate report or export data to other format");

} // namespace

// A null prompter is replaced by DialogPrompter. The same shared prompter goes to the open picker,
// the review panel and Setup, so one substitute answers every question.
MainWindow::MainWindow(DatabaseConnection *connection, QWidget *parent, std::shared_ptr<Prompter> prompter)
    : QMainWindow(parent),
      m_connection(connection),
      m_prompter(prompter ? std::move(prompter) : std::make_shared<DialogPrompter>())
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("KX720pH Viscometer for Completion and Fracture Fluids"));

    // Start-up: connection (opened by the caller), pickers, settings, charts.
    m_openPicker = new OpenTestPicker(connection, this);
    m_openPicker->setPrompter(m_prompter);
    m_overlapPicker = new OverlayTestPicker(connection, this);
    // Settings are read before the panels are built, so m_unitSystem and m_settingsNote are ready
    // for the status bar and for setUnitSystem below.
    readStationSettings();

    auto *central = new QWidget(this);
    auto *layout = new QHBoxLayout(central);
    m_review = new review::ReviewPanel(connection, central, m_prompter);
    layout->addWidget(m_review, 1);
    // The central widget and its QHBoxLayout must exist before buildCommands(), which casts that
    // layout to add its button column.
    setCentralWidget(central);
    buildCommands();
    buildMenus();

    for (auto &panel : m_statusPanels) {
        panel = new QLabel(this);
        // Long texts are cut, never widen the window.
        panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        statusBar()->addWidget(panel, 1);
    }
    // Panel 0 shows the connection's description. After a failed open it shows only the last CR LF
    // separated line of the error: "a\r\nb" shows "No database: b".
    m_statusPanels[0]->setText(
        m_connection->isOpen()
            ? m_connection->config().describe()
            : QStringLiteral("No database: %1").arg(m_connection->lastError().section(QStringLiteral("\r\n"), -1)));
    // Panel 1 stays empty when the settings were read without trouble. The tooltip repeats the
    // note because the label may be cut.
    if (!m_settingsNote.isEmpty()) {
        m_statusPanels[1]->setText(m_settingsNote);
        m_statusPanels[1]->setToolTip(m_settingsNote);
    }
    // Which station this window works on (the current folder, where start-up put it).
    const QString station = QDir::toNativeSeparators(QDir::currentPath());
    m_statusPanels[2]->setObjectName(QStringLiteral("StationFolder"));
    m_statusPanels[2]->setText(QStringLiteral("Station: %1").arg(station));
    m_statusPanels[2]->setToolTip(station);

    m_review->setUnitSystem(m_unitSystem);
    connect(m_openPicker, &OpenTestPicker::selected, this, &MainWindow::onOpenSelected);
    // Opening finishes asynchronously, so the message from a completed open and the command state
    // are handled here, not in onOpenSelected().
    connect(m_review, &review::ReviewPanel::openFinished, this, [this](const review::ReviewOutcome &outcome) {
        if (outcome.needsMessage())
            inform(outcome.title, outcome.message);
        updateCommands();
    });
    connect(m_openPicker, &OpenTestPicker::deleted, this, &MainWindow::onTestDeleted);
    connect(m_overlapPicker, &OverlayTestPicker::overlaySelected, this, &MainWindow::onOverSelected);
    connect(m_review, &review::ReviewPanel::overlapRequested, this, &MainWindow::overlayTest);
    connect(m_review, &review::ReviewPanel::testOpened, this, &MainWindow::updateCommands);

    resize(1180, 760);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centres the window in the primary screen's available area: a 1920x1040 area puts the
        // 1180x760 window at (370, 140).
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
    // m_cmdRelated and both Test menu actions exist by now; updateCommands() uses them without
    // null checks.
    updateCommands();
}

MainWindow::~MainWindow() = default;

RealTimeConsole *MainWindow::console() const
{
    return m_console;
}

SetupWindow *MainWindow::setupWindow() const
{
    return m_setup;
}

void MainWindow::readStationSettings()
{
    StationSettings settings;
    // m_unitSystem is copied from settings whether or not the read succeeded; the result only
    // decides whether there is a note.
    const auto result = StationSettings::read(StationSettings::fileName(), settings);
    m_unitSystem = settings.unitSystem;
    m_settingsNote = result.ok ? QString() : result.message;
}

void MainWindow::buildCommands()
{
    // The order of this table is the top-to-bottom order of the buttons.
    const CommandButton commands[] = {
        {"cmdOpen", "&Open Saved Test", "Click here to open saved test", &MainWindow::openTest},
        {"cmdRelated", "Edit Test Info", "", &MainWindow::editTestInfo},
        {"cmdReport", "Brief Re&port", "", &MainWindow::printBriefReport},
        {"cmdExcelDetail", "Export Excel", "", &MainWindow::exportExcelReport},
        {"cmdDetailReport", "D&etail Re&port", "", &MainWindow::showDataReport},
        {"cmdSetup", "&Setup", "Setup test procedures, comport, etc.", &MainWindow::openSetup},
        {"cmdRealTime", "Real &Time Test", "Click here to run real time test", &MainWindow::openRealTimeConsole},
        {"cmdExit", "&Exit", "Click here to exit Rovudaze", &MainWindow::exitApplication},
    };
    auto *column = new QWidget(centralWidget());
    auto *box = new QVBoxLayout(column);
    for (const CommandButton &command : commands) {
        auto *button = new QPushButton(QString::fromUtf8(command.caption), column);
        button->setObjectName(QString::fromLatin1(command.name));
        QString tip = QString::fromUtf8(command.tip);
        const QString name = button->objectName();
        // The three report buttons get kReportTip, chosen by object name; the other empty tips
        // stay empty.
        if (name == QLatin1String("cmdReport") || name == QLatin1String("cmdExcelDetail")
            || name == QLatin1String("cmdDetailReport"))
            tip = kReportTip;
        button->setToolTip(tip);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        box->addWidget(button);
        // Each button is connected through its member-function pointer to that slot of this
        // window.
        connect(button, &QPushButton::clicked, this, command.slot);
        // Only Edit Test Info is kept, because updateCommands() enables it only while a test is
        // open. The report buttons stay enabled, and their slots check for an open test
        // themselves.
        if (name == QLatin1String("cmdRelated"))
            m_cmdRelated = button;
    }
    // The column goes to the right of the review panel with stretch 0, so the panel (stretch 1)
    // takes any extra width.
    static_cast<QHBoxLayout *>(centralWidget()->layout())->addWidget(column, 0);
}

void MainWindow::buildMenus()
{
    auto add = [this](QMenu *menu, const char *name, const QString &text, void (MainWindow::*slot)()) {
        QAction *a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        if (slot)
            connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("MenuFile"));
    add(file, "MenuFileOpen", QStringLiteral("&Open Saved Test"), &MainWindow::openTest);
    add(file, "MenuSetup", QStringLiteral("&Setup"), &MainWindow::openSetup);
    add(file, "MenuFileReport", QStringLiteral("Re&port..."), &MainWindow::printBriefReport);
    add(file, "MenuFileRealTimeTest", QStringLiteral("Real &Time Test"), &MainWindow::openRealTimeConsole);
    file->addSeparator();
    add(file, "MenuPrintScreen", QStringLiteral("Print Screen"), nullptr);
    add(file, "MenuPrintChart", QStringLiteral("Print Chart"), nullptr);
    add(file, "MenuPrintBriefResult", QStringLiteral("Print Brief Result"), nullptr);
    file->addSeparator();
    add(file, "MenuFileExit", QStringLiteral("E&xit"), &MainWindow::exitApplication);
    buildTestMenu();
    QMenu *reports = menuBar()->addMenu(QStringLiteral("Reports..."));
    reports->setObjectName(QStringLiteral("MenuReports"));
    add(reports, "MenuReportDetail", QStringLiteral("Detail Report"), &MainWindow::showDataReport);
    add(reports, "MenuBriefReport", QStringLiteral("Breif Report"), &MainWindow::printBriefReport);
    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("MenuHelp"));
    add(help, "MenuHelpContent", QStringLiteral("&Content"), &MainWindow::showHelpContents);
    add(help, "MenuHelpAbout", QStringLiteral("&About"), &MainWindow::showAbout);
}

// "&Test" between "&File" and "Reports...".
void MainWindow::buildTestMenu()
{
    QMenu *test = menuBar()->addMenu(QStringLiteral("&Test"));
    test->setObjectName(QStringLiteral("MenuTest"));
    QAction *compare = test->addAction(QStringLiteral("&Compare Tests..."));
    compare->setObjectName(QStringLiteral("MenuTestCompare"));
    connect(compare, &QAction::triggered, this, &MainWindow::openCompareTests);
    test->addSeparator();
    // The approval actions are kept so updateCommands() can enable them only while a test is open;
    // Compare Tests is never disabled here.
    m_actApprove = test->addAction(QStringLiteral("&Approve..."));
    m_actApprove->setObjectName(QStringLiteral("MenuTestApprove"));
    connect(m_actApprove, &QAction::triggered, this, &MainWindow::approveTest);
    m_actWithdraw = test->addAction(QStringLiteral("&Withdraw Approval..."));
    m_actWithdraw->setObjectName(QStringLiteral("MenuTestWithdrawApproval"));
    connect(m_actWithdraw, &QAction::triggered, this, &MainWindow::withdrawApproval);
}

void MainWindow::openCompareTests()
{
    // Created once and then reused. m_compareTests is a QPointer, so if that window is destroyed,
    // the next call builds a new one.
    if (!m_compareTests)
        m_compareTests = new qualify::CompareTestsWindow(m_connection, this);
    m_compareTests->show();
    m_compareTests->raise();
    m_compareTests->activateWindow();
}

void MainWindow::updateCommands()
{
    // "Overlap Charts" and "Print Chart" sit with the charts and follow them.
    const bool open = m_review->isTestOpen();
    m_cmdRelated->setEnabled(open);
    m_actApprove->setEnabled(open);
    m_actWithdraw->setEnabled(open);
}

void MainWindow::approveTest()
{
    // The action may be disabled, but the slot is public, so it still checks for an open test.
    if (!m_review->isTestOpen())
        return;
    // The name is captured now, so the approval goes to the test that was open when it was asked
    // for.
    const QString name = m_review->openedTestName();
    const QString title = QStringLiteral("Approve Test");
    // Two questions in a row, each answered through a callback; cancelling either one (no value)
    // ends the approval without writing anything.
    m_prompter->askText(
        this, title, QStringLiteral("Approve test \"%1\".\n\nApproved by (your name):").arg(name),
        [this, name, title](std::optional<QString> by) {
            if (!by)
                return;
            m_prompter->askText(
                this, title,
                QStringLiteral("Meaning of the approval (for example \"reviewed\" or \"released to the "
                               "client\"):"),
                [this, name, title, by](std::optional<QString> meaning) {
                    if (!meaning)
                        return;
                    // After approving, the approval is read back so the message shows its stored
                    // text, or just "approved" when none is found. A StoreError from the write or
                    // the read-back is shown, not passed on.
                    try {
                        audit::approve(*m_connection, name, *by, *meaning);
                        const std::optional<audit::Approval> approval = audit::approvalOf(*m_connection, name);
                        inform(title,
                               QStringLiteral("Test \"%1\" %2.")
                                   .arg(name, approval ? approval->text() : QStringLiteral("approved")));
                    } catch (const StoreError &e) {
                        inform(title, TestInfoBoxes::storeErrorText(e));
                    }
                });
        });
}

void MainWindow::withdrawApproval()
{
    if (!m_review->isTestOpen())
        return;
    const QString name = m_review->openedTestName();
    const QString title = QStringLiteral("Withdraw Approval");
    // A single question: a cancelled reason (no value) withdraws nothing.
    m_prompter->askText(this, title, QStringLiteral("Withdraw the approval of test \"%1\".\n\nReason:").arg(name),
                        [this, name, title](std::optional<QString> reason) {
                            if (!reason)
                                return;
                            try {
                                audit::withdrawApproval(*m_connection, name, *reason);
                                inform(title, QStringLiteral("The approval of test \"%1\" is withdrawn.").arg(name));
                            } catch (const StoreError &e) {
                                inform(title, TestInfoBoxes::storeErrorText(e));
                            }
                        });
}

void MainWindow::inform(const QString &title, const QString &text)
{
    m_prompter->inform(this, title, text);
}

void MainWindow::openTest()
{
    // The picker is application-modal while shown, so no other window takes input until it is
    // hidden.
    m_openPicker->setWindowModality(Qt::ApplicationModal);
    m_openPicker->show();
    m_openPicker->raise();
    m_openPicker->activateWindow();
}

void MainWindow::onOpenSelected(const QString &name)
{
    // The samples come in on a worker thread: the window stays responsive
    // and its progress bar offers Cancel; openFinished() tells the end.
    review::ReviewOutcome outcome;
    try {
        // A StoreError thrown while the open starts ends with a message and leaves the picker up.
        outcome = m_review->startOpening(name);
    } catch (const StoreError &e) {
        inform(QString(), e.text());
        return;
    }
    // On success the picker hides. Otherwise it stays up for another choice, with a message only
    // when the outcome asks for one.
    if (outcome.ok())
        m_openPicker->hide();
    else if (outcome.needsMessage())
        inform(outcome.title, outcome.message);
    updateCommands();
}

void MainWindow::onTestDeleted(const QString &name)
{
    // Only the deletion of the test that is open closes it; other deletions leave the panel alone.
    if (m_review->isTestOpen() && m_review->openedTestName() == name) {
        m_review->closeTest();
        updateCommands();
    }
}

void MainWindow::overlayTest()
{
    if (!m_review->isTestOpen())
        return;
    // Like the open picker, the overlay picker is application-modal and is only offered while a
    // test is open to overlay onto.
    m_overlapPicker->setWindowModality(Qt::ApplicationModal);
    m_overlapPicker->show();
    m_overlapPicker->raise();
}

void MainWindow::onOverSelected(const QString &name)
{
    review::ReviewOutcome outcome;
    try {
        outcome = m_review->overlayTestByName(name);
    } catch (const StoreError &e) {
        inform(QString(), e.text());
        return;
    }
    if (outcome.ok())
        m_overlapPicker->hide();
    else if (outcome.needsMessage())
        inform(outcome.title, outcome.message);
}

void MainWindow::editTestInfo()
{
    // A test id of 0 counts as no test, as in the report commands, which pass 0 when nothing is
    // open.
    if (!m_review->isTestOpen() || m_review->openedTest().testId() == 0)
        return;
    const review::OpenedTest &test = m_review->openedTest();
    // An approved test is refused before anything is typed into it.
    try {
        // An empty refusal text allows the edit. If the check itself fails, the error is shown and
        // no dialog opens.
        if (const QString refusal = audit::changeRefusal(*m_connection, test.name(), audit::TestChange::Edit);
            !refusal.isEmpty()) {
            inform(QStringLiteral("Test Related Information"), refusal);
            return;
        }
    } catch (const StoreError &e) {
        inform(QString(), e.text());
        return;
    }
    // The dialog opens window-modal through open() and deletes itself on close. Its result is read
    // in the finished handler.
    auto *dialog = new TestInfoViewDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Test Related Information"));
    dialog->fill(test.info, test.additives);
    // The id is copied, so the callbacks below do not depend on the panel's opened test, which can
    // change before they run.
    const qint64 testId = test.testId();
    connect(dialog, &QDialog::finished, this, [this, dialog, testId] {
        // No texts means the dialog was cancelled, so nothing is asked or saved.
        const std::optional<TestInfoEntry::Texts> edited = dialog->acceptedTexts();
        if (!edited)
            return;
        // The change is saved only with a reason. After saving, the panel reopens the test to show
        // what was stored.
        askReasonForChange(*m_prompter, this, QStringLiteral("Test Related Information"),
                           QStringLiteral("Reason for changing the test information:"),
                           [this, testId, edited](std::optional<QString> reason) {
                               if (!reason)
                                   return;
                               try {
                                   TestInfoStore(m_connection).saveEdited(testId, *edited, *reason);
                                   m_review->reopenTest();
                               } catch (const StoreError &e) {
                                   inform(QString(), TestInfoBoxes::storeErrorText(e));
                               }
                           });
    });
    dialog->open();
}

void MainWindow::openSetup()
{
    // Only one Setup window exists at a time; a second request raises the existing one.
    if (m_setup) {
        m_setup->raise();
        return;
    }
    // Setup has no parent, so it is its own top-level window. It starts with the current unit
    // system and deletes itself on close, which clears the QPointer.
    m_setup = new SetupWindow(m_connection, nullptr, QString(), m_prompter, m_unitSystem);
    m_setup->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_setup, &SetupWindow::returned, this, &MainWindow::afterSetupReturned);
    // This window stays hidden while Setup is up and shows again when Setup emits returned.
    hide();
    m_setup->show();
}

void MainWindow::afterSetupReturned()
{
    // The station page may have switched the unit system.
    if (m_setup)
        m_unitSystem = m_setup->unitSystem();
    // m_setup may already be cleared if Setup has deleted itself; the previous unit system is then
    // kept.
    m_review->setUnitSystem(m_unitSystem);
    show();
    activateWindow();
}

void MainWindow::openRealTimeConsole()
{
    // One console, created on demand without a parent. It deletes itself on close, and the
    // QPointer lets the next request build a new one.
    if (!m_console) {
        m_console = new RealTimeConsole(m_connection, nullptr);
        m_console->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_console->show();
    m_console->raise();
    m_console->activateWindow();
}

std::optional<reports::TestReportData> MainWindow::openedTestReportData()
{
    const review::OpenedTest &test = m_review->openedTest();
    // The two trailing members start default-constructed for the load below to fill.
    reports::TestReportData data{test.info, test.additives, test.evaluation, test.gaps, {}, {}};
    // A report without the test's qualification or approval would say less
    // than the database holds: a failed read stops it.
    const reports::ReportStatus read = reports::loadQualificationAndSeal(m_connection, data, test.samples);
    if (!read.ok()) {
        // The warning is non-blocking and deletes itself; the caller just gets no data and stops.
        auto *box =
            new QMessageBox(QMessageBox::Warning, QStringLiteral("KX720pH"), read.detail, QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("reportReadFailed"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return std::nullopt;
    }
    return data;
}

void MainWindow::printBriefReport()
{
    // requireOpenTest gets 0 when no test is open, and nothing further happens when it returns
    // false.
    if (!reports::ui::requireOpenTest(this, m_review->isTestOpen() ? m_review->openedTest().testId() : 0))
        return;
    std::optional<reports::TestReportData> data = openedTestReportData();
    if (!data)
        return;
    // The brief report and the Excel export each read the qualification and approval again, so
    // they show what the database holds at that moment.
    reports::ui::printBriefReport(this, *data, reports::ui::reportsFolder(m_connection->config()));
}

void MainWindow::exportExcelReport()
{
    if (!reports::ui::requireOpenTest(this, m_review->isTestOpen() ? m_review->openedTest().testId() : 0))
        return;
    std::optional<reports::TestReportData> data = openedTestReportData();
    if (!data)
        return;
    reports::ui::exportExcel(this, m_connection->config(), *data);
}

void MainWindow::showDataReport()
{
    if (!reports::ui::requireOpenTest(this, m_review->isTestOpen() ? m_review->openedTest().testId() : 0))
        return;
    // The detail report uses only the test's info, so it skips the qualification and approval read
    // that the other two report commands make.
    reports::ui::showDataReport(this, m_connection->config(), m_review->openedTest().info);
}

void MainWindow::showHelpContents()
{
#ifdef Q_OS_WIN
    // On Windows, a KX720pH.chm in the current folder is opened by the system. If the file is
    // missing or fails to open, the built-in manual is shown, as on other platforms.
    const QString chm = QDir::current().filePath(QStringLiteral("KX720pH.chm"));
    if (QFile::exists(chm) && QDesktopServices::openUrl(QUrl::fromLocalFile(chm)))
        return;
#endif
    HelpWindow::showManual(this);
}

void MainWindow::showAbout()
{
    // Modal and on the stack; exec() returns when OK accepts the dialog.
    AboutDialog about(this);
    about.exec();
}

QStringList MainWindow::runningUnits() const
{
    // Names such as "Unit 3" for each unit the console reports as running; empty when there is no
    // console.
    QStringList units;
    if (m_console)
        for (int unit : m_console->runningUnits())
            units << QStringLiteral("Unit %1").arg(unit);
    return units;
}

void MainWindow::exitApplication()
{
    // With nothing running, the close is marked as confirmed so closeEvent lets it through without
    // asking.
    if (runningUnits().isEmpty()) {
        m_closeConfirmed = true;
        close();
        return;
    }
    // Tests running: never end them silently.
    askToExit();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A confirmed close first closes the console and Setup, which have no parent and would
    // otherwise stay open.
    if (m_closeConfirmed) {
        if (m_console)
            m_console->close();
        if (m_setup)
            m_setup->close();
        event->accept();
        return;
    }
    // Any other close, such as the title bar button, is refused and turns into the exit question,
    // even when no unit is running.
    event->ignore();
    askToExit();
}

void MainWindow::askToExit()
{
    const QStringList running = runningUnits();
    QString text = QStringLiteral("Are you sure to exit?");
    // When units are running, their list goes in front of the question, as in "Tests are running
    // on Unit 1, Unit 3. ...".
    if (!running.isEmpty())
        text = QStringLiteral("Tests are running on %1. Exiting stops them and tells the instruments to stop.\n\n%2")
                   .arg(running.join(QStringLiteral(", ")), text);
    // Non-blocking box that deletes itself. Only Yes leads on; No or closing the box leaves
    // everything running.
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Exit Check"), text,
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setObjectName(QStringLiteral("exitCheck"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (box->clickedButton() == box->button(QMessageBox::Yes))
            stopUnitsAndClose();
    });
    box->open();
}

void MainWindow::stopUnitsAndClose()
{
    // The tests are stopped before m_closeConfirmed is set, so the close that follows passes
    // closeEvent and closes the console too.
    if (m_console)
        m_console->stopAllTests();
    m_closeConfirmed = true;
    close();
}
