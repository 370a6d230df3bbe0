/*
 * Drives the window of one station unit. It passes the unit's signals on to the read-outs, chart,
 * results, fault and progress labels, and turns the Select, Start/Stop and Exit buttons into
 * prompts and calls on the unit. A start passes three gates in order: a sequence that loads
 * without a problem, an optional start warning, then the test information dialog, whose accepted
 * texts start the unit. Every question goes through the prompter with a callback, so the flags
 * m_stopAsked and m_closeAsked and the guarded pointers m_picker and m_entry keep one question or
 * dialog of each kind open. Closing is refused while a test runs, and releaseUnit runs once, from
 * the accepted close or the destructor, and reports any samples the database did not take.
 */
#include "unitwindow.h"
#include <QDir>
#include "sequencepicker.h"
#include "livechart.h"
#include "realtime/instrumentlink.h"
#include "realtime/unit.h"
#include "realtime/runsequence.h"
#include "rheology/flowmodelstablemodel.h"
#include "rheology/resultstablemodel.h"
#include "rheology/ui/resultstabs.h"
#include "sequences/ui/prompter.h"
#include "store/storeerror.h"
#include "testinfo/ui/testinfoentrydialog.h"
#include <QBoxLayout>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QFontMetrics>
#include <algorithm>
#include <cmath>
#include <exception>

using namespace realtime;
using namespace sequences;
using namespace store;
using namespace testinfo;

namespace {
// Shown instead of the unit's own message when a start fails with Failure::NotStored.
const QString kSaveError =
    QStringLiteral("Error in save to a new name. Please make sure that the name is not used and try again.");
}

// The unit's number is kept apart from the unit pointer, so unitName and the unloaded signal still
// work after the unit object is gone. An empty prompter falls back to a DialogPrompter.
// buildControls must run before any control or m_results is used below.
UnitWindow::UnitWindow(realtime::Unit &unit, DatabaseConnection *connection, std::shared_ptr<Prompter> prompter,
                       QWidget *parent)
    : QWidget(parent),
      m_unit(unit.number()),
      m_connection(connection),
      m_prompter(prompter ? std::move(prompter) : std::make_shared<DialogPrompter>()),
      m_core(&unit)
{
    setObjectName(QStringLiteral("UnitWindow"));
    // m_unit is already set by the initialiser list, so the title reads, for example, "Unit 3 Real
    // Time Test".
    setWindowTitle(QStringLiteral("%1 Real Time Test").arg(unitName()));
    buildControls();
    // The new link starts on combination 1 (factor 0.58744); other units keep theirs.
    // The console sets the unit system up from its station before any unit is added.
    const int unitSystem = UnitSystem::current();
    // The ramp grid and the flow models follow the same unit system, read once here.
    m_results->setResultsGridHeader(unitSystem);
    resultsTabs->flowModels()->setUnitSystem(unitSystem);
    // Filled before the engine signals are wired, so the panel is not blank until the first
    // progress report.
    ElapsedTime->setText(QStringLiteral("Elapsed Time: ") + engine().elapsedText());

    connect(cmdSelect, &QPushButton::clicked, this, &UnitWindow::pickSequence);
    connect(cmdStart_Stop, &QPushButton::clicked, this, &UnitWindow::startOrStop);
    connect(cmdExit, &QPushButton::clicked, this, &UnitWindow::closeUnitWindow);
    // The window filters its own set-point box so that leaving the box (FocusOut) reaches
    // checkTemperatureSetPoint.
    txtTempSetPoint->installEventFilter(this);
    // The wiring targets labels and the chart made by buildControls. showRequirement creates its
    // status-bar label on the first call.
    connectEngine();
    showRequirement();
    connectCalibration();
    connectLegend();
}

UnitWindow::~UnitWindow()
{
    // A window torn down with its console still leaves the instrument stopped.
    stopTest();
    // Guarded by m_unloaded: if an accepted close already released the unit, nothing more happens
    // here.
    releaseUnit();
}

QString UnitWindow::unitName() const
{
    return QStringLiteral("Unit %1").arg(m_unit);
}

const InstrumentLink &UnitWindow::link() const
{
    // Unlike isRunning, link and engine use m_core without a check, so they may be called only
    // while the window still holds the unit.
    return m_core->link();
}

const RunEngine &UnitWindow::engine() const
{
    return m_core->engine();
}

bool UnitWindow::isRunning() const
{
    // Also false once the unit object has been destroyed, because m_core is a QPointer.
    return m_core && m_core->isRunning();
}

void UnitWindow::connectEngine()
{
    // Most signals land on window slots. The status text goes straight to lblActiveFlag and stored
    // samples go straight to the chart.
    realtime::Unit *unit = m_core.data();
    connect(unit, &realtime::Unit::readingReceived, this, &UnitWindow::onReading);
    connect(unit, &realtime::Unit::statusChanged, lblActiveFlag, &QLabel::setText);
    connect(unit, &realtime::Unit::runStateChanged, this, &UnitWindow::onRunStateChanged);
    connect(unit, &realtime::Unit::progressChanged, this, &UnitWindow::onProgress);
    connect(unit, &realtime::Unit::sampleStored, liveChart, &LiveChart::addSample);
    // The grid and the flow models get the same update, and both use the grid's unit system.
    connect(unit, &realtime::Unit::resultsChanged, this, [this](const rheology::RampUpdate &u) {
        m_results->showResults(u.lastRamp, u.anyResult, u.changed, m_results->unitSystem());
        resultsTabs->flowModels()->showResults(u.lastRamp, u.anyResult, u.changed, m_results->unitSystem());
    });
    connect(unit, &realtime::Unit::requirementProgressChanged, this, &UnitWindow::showRequirement);
    connect(unit, &realtime::Unit::faultRaised, this, &UnitWindow::onFault);
    connect(unit, &realtime::Unit::faultCleared, this, &UnitWindow::onFaultCleared);
    // The reason is only stored here. onProgress shows it once the engine is idle, and
    // onRunStateChanged clears it when a run begins.
    connect(unit, &realtime::Unit::shutDownAutomatically, this,
            [this](const QString &reason) { m_shutDownNote = reason; });
}

// --- Legend -----------------------------------------------------------------

void UnitWindow::connectLegend()
{
    // The legend is redrawn whenever the chart changes which axes it shows, and once now for the
    // initial state.
    connect(liveChart, &LiveChart::legendChanged, this, &UnitWindow::showLegend);
    showLegend();
}

QLabel *UnitWindow::legendLabel(int series) const
{
    // Indexed in LiveChart::Series order. The names must match those given in buildControls,
    // because the labels are found by objectName.
    static const char *names[] = {"lblLegendVisc", "lblLegendTemp", "lblLegendShearRate", "lblLegendPH"};
    return m_legend->findChild<QLabel *>(QLatin1String(names[series]));
}

void UnitWindow::showLegend()
{
    // A quantity whose axis the chart has no room for is read here. Beside
    // the chart the legend is a column as wide as its widest value can
    // need, so that a value coming or going cannot change which axes fit;
    // above a narrow chart each value goes under its name.
    const bool column = m_legendBox->direction() == QBoxLayout::TopToBottom;
    for (int s = 0; s < LiveChart::SeriesCount; ++s) {
        const auto series = LiveChart::Series(s);
        QLabel *label = legendLabel(s);
        const QString name = LiveChart::seriesName(series);
        // The value stays empty when the chart draws that series' axis, so only the name is shown.
        const QString value = liveChart->isAxisShown(series) ? QString() : liveChart->latestValueText(series);
        // The width is measured on the name plus a sample of the widest value, so the column does
        // not change width as values come and go. In a row the minimum is 0.
        label->setMinimumWidth(column ? label->fontMetrics().horizontalAdvance(name + QStringLiteral(" -99999 1/S"))
                                      : 0);
        // In a column the value follows the name after a space on the same line. Above the chart
        // it goes on a second line.
        label->setText(value.isEmpty() ? name : name + (column ? QStringLiteral(" ") : QStringLiteral("\n")) + value);
    }
}

// --- Calibration check ----------------------------------------------------

void UnitWindow::connectCalibration()
{
    CalibrationCheck *check = &m_core->calibration();
    connect(check, &CalibrationCheck::statusChanged, this, &UnitWindow::showCalibrationState);
    connect(check, &CalibrationCheck::finished, this, &UnitWindow::calibrationEnded);
}

QString UnitWindow::calibrationStateText(int rateIndex, int rates)
{
    // rateIndex counts from zero: rateIndex 2 with 5 rates shows "Calibrating (rate 3 of 5)". Any
    // negative index gives the bath text.
    return rateIndex < 0 ? QStringLiteral("Calibrating (bath temperature)")
                         : QStringLiteral("Calibrating (rate %1 of %2)").arg(rateIndex + 1).arg(rates);
}

void UnitWindow::showCalibrationState()
{
    // The rotor turns for the check: the window says so and takes no test.
    const CalibrationCheck &check = m_core->calibration();
    // A status change outside a running check leaves the normal status text alone.
    if (!check.isRunning())
        return;
    // Start/Stop and Exit stay disabled until calibrationEnded turns them back on.
    lblActiveFlag->setText(calibrationStateText(check.rateIndex(), int(CalibrationCheck::kShearRates.size())));
    cmdStart_Stop->setEnabled(false);
    cmdExit->setEnabled(false);
}

void UnitWindow::calibrationEnded()
{
    // The rotor is stopped: the last rate's figures would claim otherwise.
    lblActiveFlag->setText(engine().statusText());
    cmdStart_Stop->setEnabled(true);
    // Exit stays off if a test is running when the check ends.
    cmdExit->setEnabled(!isRunning());
    ReadoutTexts idle = ReadoutTexts::idle();
    // The pH box keeps its last value, and the other read-outs go to their idle texts.
    idle.pH = txtpH->text();
    showReadouts(idle);
}

void UnitWindow::stopTest()
{
    // Does nothing when idle or when the unit is gone.
    if (isRunning())
        m_core->stop();
}

void UnitWindow::inform(const QString &text)
{
    // Every message carries the window title as its caption.
    m_prompter->inform(this, windowTitle(), text);
}

// --- Sequence ------------------------------------------------------------

void UnitWindow::pickSequence()
{
    // An open picker is brought to the front instead of making a second one. m_picker is a
    // QPointer, so it becomes null once the picker, deleted on close, is gone.
    if (m_picker) {
        m_picker->raise();
        m_picker->activateWindow();
        return;
    }
    m_picker = new SequencePicker(m_connection, this);
    // WA_DeleteOnClose frees the picker on every close, including the closes in sequenceChosen,
    // onRunStateChanged and releaseUnit.
    m_picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_picker, &SequencePicker::sequenceSelected, this, &UnitWindow::sequenceChosen);
    m_picker->show();
}

void UnitWindow::sequenceChosen(const QString &name)
{
    // A running test keeps its sequence, chart and results.
    if (isRunning()) {
        if (m_picker)
            m_picker->close();
        return;
    }
    // An empty pick (no sequence stored) keeps the previous choice.
    if (!name.isEmpty()) {
        m_sequenceName = name;
        lblSelectSeq->setText(name);
    }
    if (m_picker)
        m_picker->close();
    // Every pick made while idle, empty or not, clears the chart, the ramp grid and the flow
    // models.
    clearResults();
}

void UnitWindow::clearResults()
{
    liveChart->clearData();
    m_results->resetToHeader();
    // The grid is left with its header and one empty ramp row.
    m_results->setRampRowCount(1);
    resultsTabs->flowModels()->clear();
}

// --- Start and stop --------------------------------------------------------

void UnitWindow::startOrStop()
{
    // While a test runs the button means Stop, and it goes through askToStop's confirmation.
    if (isRunning()) {
        askToStop();
        return;
    }
    // With no sequence chosen yet, or a test information dialog already open, the click is
    // ignored.
    if (m_sequenceName.isEmpty() || m_entry)
        return;
    // A sequence that cannot run is refused before anything is asked or stored.
    QString problem;
    try {
        // The sequence is loaded again from the database on every start. A stored sequence whose
        // problem() is not empty, a missing one, and a read error all end in a single message and
        // no start.
        const RunSequenceLoad load = loadRunSequence(m_connection, m_sequenceName);
        problem = load.found ? load.sequence.problem()
                             : QStringLiteral("The test sequence \"%1\" is not stored.").arg(m_sequenceName);
    } catch (const StoreError &e) {
        problem = QStringLiteral("The test sequence could not be read: %1").arg(e.description());
    }
    if (!problem.isEmpty()) {
        inform(problem);
        return;
    }
    // m_startWarning is optional. When it is unset or returns an empty text, no warning is given.
    const QString warning = m_startWarning ? m_startWarning() : QString();
    if (!warning.isEmpty()) {
        // The answer may come later. openTestEntry checks its own conditions again, so a test
        // started in the meantime is not started twice.
        m_prompter->confirm(this, QStringLiteral("Calibration Check Due"),
                            warning + QStringLiteral("\n\nStart the test anyway?"), [this](bool go) {
                                if (go)
                                    openTestEntry();
                            });
        return;
    }
    openTestEntry();
}

void UnitWindow::askToStop()
{
    // A stopped test cannot be taken up again, so one click must not end it.
    if (m_stopAsked)
        return;
    // Set before the question, so another Stop click while it is open is ignored. The callback
    // resets the flag whatever the answer.
    m_stopAsked = true;
    // The test name is captured so that a Yes stops only the test it was asked about.
    const QString test = lblTestName->text();
    m_prompter->askYesNo(
        this, windowTitle(),
        QStringLiteral("Stop the test %1 on %2? A stopped test cannot be resumed.").arg(test, unitName()),
        [this, test](bool yes) {
            m_stopAsked = false;
            // The test may have ended on its own meanwhile.
            if (yes && isRunning() && lblTestName->text() == test)
                m_core->stop();
        });
}

void UnitWindow::openTestEntry()
{
    // Repeats startOrStop's checks because it is also reached from the answer to the start
    // warning, which may come later.
    if (m_sequenceName.isEmpty() || m_entry || isRunning())
        return;
    // While m_entry is set, startOrStop ignores clicks.
    m_entry = new TestInfoEntryDialog(m_connection, this);
    m_entry->setWindowTitle(QStringLiteral("Input Test Information"));
    TestInfoEntryDialog *entry = m_entry;
    // m_entry is cleared before entryFinished, so another start is possible afterwards.
    // deleteLater frees the dialog after this signal handler returns.
    connect(entry, &QDialog::finished, this, [this, entry] {
        m_entry = nullptr;
        entryFinished(entry);
        entry->deleteLater();
    });
    // open() shows the dialog window-modal and returns at once. The result arrives through
    // finished.
    entry->open();
}

void UnitWindow::showRequirement()
{
    // Created on the first call and inserted among the permanent status-bar widgets.
    if (!lblRequirement) {
        lblRequirement = new QLabel(statusBar);
        lblRequirement->setObjectName(QStringLiteral("lblRequirement"));
        statusBar->insertPermanentWidget(0, lblRequirement);
    }
    const QString text = m_core ? m_core->requirementText() : QString();
    lblRequirement->setText(text);
    // Red while the unit reports the test is below its requirement. An empty text hides the label.
    lblRequirement->setStyleSheet(m_core && m_core->isBelowRequirement() ? QStringLiteral("color: #b00000;")
                                                                         : QString());
    lblRequirement->setVisible(!text.isEmpty());
}

void UnitWindow::entryFinished(TestInfoEntryDialog *entry)
{
    const std::optional<TestInfoEntry::Texts> entered = entry->acceptedTexts();
    // An empty optional means the dialog was not accepted, so nothing starts.
    if (!entered)
        return;
    const TestInfoEntry::Texts &texts = *entered;
    const QString previousName = lblTestName->text();
    // The new name is shown before the start and put back if the unit refuses, so a failed start
    // leaves the header as it was.
    lblTestName->setText(texts.testName);

    const realtime::Unit::StartOutcome started = m_core->startTest(m_sequenceName, texts, entry->acceptedRequirement());
    if (!started.ok()) {
        lblTestName->setText(previousName);
        // NotStored failures get the fixed message about saving under a new name. Other failures
        // show the unit's own message.
        inform(started.failure == realtime::Unit::StartOutcome::Failure::NotStored ? kSaveError : started.message);
        return;
    }
    // Only a successful start clears the old chart and results, and the step progress is shown at
    // once.
    clearResults();
    onProgress();
}

void UnitWindow::onRunStateChanged()
{
    const bool running = engine().isRunning();
    cmdStart_Stop->setText(running ? QStringLiteral("Stop") : QStringLiteral("Start"));
    cmdExit->setEnabled(!running);
    // The chosen sequence stays put while it runs; a picker left open goes.
    cmdSelect->setEnabled(!running);
    if (running && m_picker)
        m_picker->close();
    // A new run drops the previous shut-down reason.
    if (running)
        m_shutDownNote.clear();
    if (!running) {
        // When a run stops, the read-outs go idle with pH kept, and the fault list and its label
        // are emptied.
        ReadoutTexts idle = ReadoutTexts::idle();
        idle.pH = txtpH->text();
        showReadouts(idle);
        m_faults.clear();
        lblFault->clear();
    }
    // Refreshes the elapsed time and the progress line for the new state.
    onProgress();
}

void UnitWindow::onProgress()
{
    ElapsedTime->setText(QStringLiteral("Elapsed Time: ") + engine().elapsedText());
    if (!engine().isRunning()) {
        // The operator finds the unit idle: the status area says why it stopped.
        lblProgress->setText(m_shutDownNote);
        return;
    }
    // The step is capped at the step count, so step 5 of a 4-step sequence reads "Step 4 of 4".
    const int steps = int(engine().sequence().steps.size());
    QString text = QStringLiteral("Step %1 of %2").arg(qMin(engine().step(), steps)).arg(steps);
    // Ramp progress is added only in shear-ramp mode: rampStep against the number of ramp rates.
    if (engine().mode() == RunEngine::Mode::ShearRamp)
        text +=
            QStringLiteral(", ramp step %1 of %2").arg(engine().rampStep()).arg(engine().sequence().rampRates.size());
    text += QStringLiteral("   Started %1, %2   ").arg(engine().startText(), engine().plannedEndText());
    lblProgress->setText(text);
}

void UnitWindow::onFault(RunEngine::Fault fault, const QString &message)
{
    // Keyed by fault kind, so a repeated fault replaces its message instead of adding a line. The
    // label lists the messages one per line, in key order.
    m_faults.insert(fault, message);
    lblFault->setText(QStringList(m_faults.values()).join(QLatin1Char('\n')));
}

void UnitWindow::onFaultCleared(RunEngine::Fault fault)
{
    // Removing a fault that is not present changes nothing. With no faults left the label is
    // empty.
    m_faults.remove(fault);
    lblFault->setText(QStringList(m_faults.values()).join(QLatin1Char('\n')));
}

// --- Read-outs -------------------------------------------------------------

double UnitWindow::currentSetPoint() const
{
    const QVector<RunStep> &steps = engine().sequence().steps;
    // step() counts from one. Step 0, or a step past the end, gives a set point of 0.0.
    const int index = engine().step() - 1;
    return index >= 0 && index < steps.size() ? steps.at(index).setPointF : 0.0;
}

void UnitWindow::onReading()
{
    const CalibrationCheck &check = m_core->calibration();
    // During a calibration check the set-point box shows the bath temperature instead of the
    // current step's set point.
    const double setPoint = check.isRunning() ? check.bathTemperature() : currentSetPoint();
    showReadouts(ReadoutTexts::fromReading(link().latestReading(), setPoint));
}

void UnitWindow::showReadouts(const ReadoutTexts &t)
{
    txtSpeed->setText(t.speed);
    txtShearRate->setText(t.shearRate);
    txtShearStress->setText(t.shearStress);
    txtVisc->setText(t.viscosity);
    txtpH->setText(t.pH);
    txtSampleTemp->setText(t.sampleTemp);
    // Not while the operator is typing over it.
    if (!txtTempSetPoint->isModified())
        txtTempSetPoint->setText(t.tempSetPoint);
}

bool UnitWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Only focus loss on the set-point box is acted on. The event is always passed on and never
    // filtered out.
    if (watched == txtTempSetPoint && event->type() == QEvent::FocusOut)
        checkTemperatureSetPoint();
    return QWidget::eventFilter(watched, event);
}

void UnitWindow::checkTemperatureSetPoint()
{
    // The set-point comes from the sequence: the question changes nothing
    // and nothing is sent; the box shows the running set-point again.
    if (!txtTempSetPoint->isModified())
        return;
    // The flag is reset first, so each edit is asked about once and showReadouts may update the
    // box again.
    txtTempSetPoint->setModified(false);
    m_prompter->confirm(this, QStringLiteral("Change Confirmation."),
                        QStringLiteral("Do you reall want to change the temperature setpoint? "), [this](bool) {
                            // Either answer puts back the current step's set point while running,
                            // or the idle text otherwise.
                            txtTempSetPoint->setText(engine().isRunning()
                                                         ? ReadoutTexts::fromReading({}, currentSetPoint()).tempSetPoint
                                                         : ReadoutTexts::idle().tempSetPoint);
                        });
}

// --- Closing ---------------------------------------------------------------

void UnitWindow::closeUnitWindow()
{
    closeHost();
}

void UnitWindow::closeHost()
{
    // Inside an MDI area the subwindow is closed, so its frame goes with the window. On its own,
    // the window closes itself.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

void UnitWindow::closeEvent(QCloseEvent *event)
{
    // While a test runs, the close is refused and the operator is asked, with only one question
    // open at a time.
    if (engine().isRunning()) {
        event->ignore();
        if (m_closeAsked)
            return;
        m_closeAsked = true;
        m_prompter->confirm(
            this, windowTitle(),
            QStringLiteral("A test is running on %1. Stop the test and close the window?").arg(unitName()),
            [this](bool ok) {
                // Reset on either answer, so a later close can ask again.
                m_closeAsked = false;
                if (!ok)
                    return;
                stopTest();
                // Close again once this answer has returned.
                QTimer::singleShot(0, this, &UnitWindow::closeHost);
            });
        return;
    }
    // Only an idle close releases the unit before accepting.
    releaseUnit();
    event->accept();
}

void UnitWindow::releaseUnit()
{
    // m_unloaded makes the release run once, whether from the accepted close or from the
    // destructor.
    if (m_unloaded)
        return;
    m_unloaded = true;
    if (m_picker)
        m_picker->close();
    // Samples the database still refuses would go with the unit: they are
    // kept in a file instead, and the operator is told where.
    const realtime::Unit::Release released = m_core ? m_core->release() : realtime::Unit::Release{};
    const int unsaved = released.unsaved;
    if (unsaved > 0) {
        const recovery::Outcome &saved = released.saved;
        // The report is parented to the host's top-level window. When this window is itself the
        // top level, no parent is given.
        QWidget *host = parentWidget() ? parentWidget()->window() : nullptr;
        m_prompter->inform(host == this ? nullptr : host, windowTitle(),
                           saved.ok() ? QStringLiteral("%1: %2 sample(s) could not be stored in the database. "
                                                       "They are kept in %3.")
                                            .arg(unitName())
                                            .arg(unsaved)
                                            .arg(QDir::toNativeSeparators(saved.path))
                                      : QStringLiteral("%1: %2 sample(s) could not be stored in the database, "
                                                       "and writing them to a file failed: %3")
                                            .arg(unitName())
                                            .arg(unsaved)
                                            .arg(saved.error));
    }
    // Emitted once per window, after the unsaved-sample report.
    emit unloaded(m_unit);
}
