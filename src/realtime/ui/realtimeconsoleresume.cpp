// The console's offer of the station's interrupted tests; the rest of the
// console is in realtimeconsole.cpp.
#include "realtimeconsole.h"
#include "calibrationdialog.h"
#include "interruptedtestsdialog.h"
#include "unitwindow.h"
#include "realtime/clock.h"
#include "realtime/interruptedtests.h"
#include "sequences/ui/prompter.h"
#include "store/runrecords.h"
#include "store/storeerror.h"
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QShowEvent>
#include <QTimer>
#include <exception>

using namespace realtime;
using namespace store;

namespace {
const QString kTitle = QStringLiteral("Interrupted Tests");
}

QDateTime RealTimeConsole::wallNow() const
{
    return m_options.wallClock ? m_options.wallClock() : QDateTime::currentDateTime();
}

void RealTimeConsole::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_offeredOnOpen)
        return;
    m_offeredOnOpen = true;
    // Once the console is on screen, so that the list opens over it.
    QTimer::singleShot(0, this, [this] { offerInterruptedTests(); });
}

InterruptedTestsDialog *RealTimeConsole::interruptedTestsDialog() const
{
    return m_interrupted.data();
}

QMap<int, QString> RealTimeConsole::busyUnits() const
{
    QMap<int, QString> busy;
    for (int unit = 1; unit <= UnitCount; ++unit) {
        if (const UnitWindow *w = m_units[std::size_t(unit)]; w && w->isRunning())
            busy.insert(unit, QStringLiteral("is running the test \"%1\"").arg(w->engine().testInfo().testName));
    }
    if (m_calibration)
        busy.insert(m_calibration->unit(), QStringLiteral("has a calibration check open"));
    return busy;
}

void RealTimeConsole::offerInterruptedTests(bool afterUnitAdded)
{
    const QMap<int, QString> busy = busyUnits();
    if (m_interrupted) {
        // Already on screen: it only learns what the units do now.
        m_interrupted->setBusyUnits(busy);
        return;
    }
    QList<InterruptedTest> tests;
    try {
        tests = readInterruptedTests(m_connection, wallNow());
    } catch (const std::exception &e) {
        m_prompter->inform(this, kTitle,
                           QStringLiteral("The interrupted tests of this station could not be read: %1")
                               .arg(QString::fromUtf8(e.what())));
        return;
    }
    for (auto it = tests.begin(); it != tests.end();) {
        if (afterUnitAdded && busy.contains(it->run.unit)) {
            it = tests.erase(it);
            continue;
        }
        it->unitBusy = busy.value(it->run.unit);
        ++it;
    }
    if (tests.isEmpty())
        return;
    // Window-modal: the choice is made before the console is used, and the
    // console's own actions cannot change the units under it meanwhile.
    auto *dialog = new InterruptedTestsDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setTests(tests);
    connect(dialog, &InterruptedTestsDialog::resumeRequested, this, &RealTimeConsole::onResumeRequested);
    connect(dialog, &InterruptedTestsDialog::endRequested, this, &RealTimeConsole::onEndRequested);
    connect(dialog, &InterruptedTestsDialog::resumeAllRequested, this, &RealTimeConsole::onResumeAllRequested);
    // "Ago" goes on counting while the list waits for an answer.
    auto *ago = new ClockTimer(*m_clock, dialog);
    ago->setInterval(30 * 1000);
    connect(ago, &ClockTimer::timeout, dialog, [this, dialog] { dialog->showAgo(wallNow()); });
    ago->start();
    m_interrupted = dialog;
    dialog->open();
}

void RealTimeConsole::onResumeAllRequested()
{
    // In list order; a test resumed first makes its unit busy for the next
    // test of that unit, which then stays on the list.
    for (int row = 0; m_interrupted && row < m_interrupted->testCount(); ++row) {
        if (m_interrupted->outcome(row) == InterruptedTestsDialog::Outcome::Pending
            && m_interrupted->test(row).canResume())
            onResumeRequested(row);
    }
}

void RealTimeConsole::onResumeRequested(int row)
{
    if (!m_interrupted || row < 0 || row >= m_interrupted->testCount())
        return;
    const bool resumed = resumeInterruptedTest(m_interrupted->test(row));
    if (!m_interrupted)
        return;
    // Other tests of the same unit now wait for it.
    m_interrupted->setBusyUnits(busyUnits());
    if (resumed)
        m_interrupted->markResumed(row);
}

void RealTimeConsole::onEndRequested(int row)
{
    if (!m_interrupted || row < 0 || row >= m_interrupted->testCount())
        return;
    const InterruptedTest test = m_interrupted->test(row);
    // Ending cannot be taken back: the test can never be resumed after it.
    m_prompter->confirm(m_interrupted, kTitle,
                        QStringLiteral("End the test \"%1\" here? It stays as stored and is recorded as interrupted; "
                                       "it can no longer be resumed.")
                            .arg(test.run.testName),
                        [this, row, test](bool ok) {
                            if (!ok || !endInterruptedTest(test))
                                return;
                            if (m_interrupted && row < m_interrupted->testCount()
                                && m_interrupted->test(row).run.runId == test.run.runId)
                                m_interrupted->markEnded(row);
                        });
}

bool RealTimeConsole::resumeInterruptedTest(const InterruptedTest &test)
{
    QWidget *parent = m_interrupted ? static_cast<QWidget *>(m_interrupted) : this;
    const int unit = test.run.unit;
    if (unit < 1 || unit > UnitCount) {
        m_prompter->inform(parent, kTitle,
                           QStringLiteral("The test \"%1\" ran on unit %2, which is not a unit of "
                                          "this console.")
                               .arg(test.run.testName)
                               .arg(unit));
        return false;
    }
    if (m_calibration && m_calibration->unit() == unit) {
        m_prompter->inform(parent, kTitle, QStringLiteral("A calibration check is open for unit %1.").arg(unit));
        return false;
    }
    UnitWindow *w = unitWindow(unit);
    if (!w) {
        // The usual way in: the unit's port (or simulated line) opens as
        // when it is added from the menu, which says why when it cannot.
        m_addingForResume = true;
        const bool added = addUnit(unit);
        m_addingForResume = false;
        if (!added)
            return false;
        w = unitWindow(unit);
    }
    if (!w->resumeTest(test.run))
        return false;
    if (QMdiSubWindow *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
        m_mdi->setActiveSubWindow(sub);
    return true;
}

bool RealTimeConsole::endInterruptedTest(const InterruptedTest &test)
{
    QWidget *parent = m_interrupted ? static_cast<QWidget *>(m_interrupted) : this;
    try {
        if (RunRecords(m_connection).endInterrupted(test.run))
            return true;
        m_prompter->inform(parent, kTitle,
                           QStringLiteral("The run of the test \"%1\" has already been ended or "
                                          "resumed, or has just shown that it goes on.")
                               .arg(test.run.testName));
    } catch (const StoreError &e) {
        m_prompter->inform(
            parent, kTitle,
            QStringLiteral("The test \"%1\" could not be ended: %2").arg(test.run.testName, e.description()));
    }
    return false;
}
