/*
 * The main console window owns a Station that opens up to eight units, shows each unit's
 * UnitWindow as an MDI sub-window, and keeps its menus in step with what is open, running or being
 * checked. The constructor reads the station settings so that the "Add" entries of units with a
 * port are enabled. addUnit asks the station for the unit, wraps it in a window, and wires the
 * unit's run state and the window's unload back to refreshCalibrationEntries and onUnitUnloaded.
 * m_units and m_calibration are guarded pointers that become null when their widgets are
 * destroyed, and every enable or refuse decision reads them.
 */
#include "realtimeconsole.h"
#include "calibrationdialog.h"
#include "unitwindow.h"
#include "realtime/station.h"
#include "store/calibrationrecords.h"
#include "store/storeerror.h"
#include "realtime/clock.h"
#include "sequences/stationsettings.h"
#include "sequences/ui/prompter.h"
#include "sequences/unitsystem.h"
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <cmath>
#include <exception>

using namespace realtime;
using namespace sequences;
using namespace store;

// Uses default options: the console's own real clock, the real message boxes, and settings read
// from the current directory.
RealTimeConsole::RealTimeConsole(DatabaseConnection *connection, QWidget *parent)
    : RealTimeConsole(connection, ConsoleOptions{}, parent)
{}

// The initialiser order is required. m_ownClock is built only when no clock is given, m_clock then
// points at whichever clock exists, and the station is constructed from *m_clock, so both clock
// members must be set before m_station.
RealTimeConsole::RealTimeConsole(DatabaseConnection *connection, ConsoleOptions options, QWidget *parent)
    : QMainWindow(parent),
      m_connection(connection),
      m_options(std::move(options)),
      m_ownClock(m_options.clock ? nullptr : std::make_unique<QtClock>()),
      m_clock(m_options.clock ? m_options.clock : m_ownClock.get()),
      m_prompter(m_options.prompter ? m_options.prompter : std::make_shared<DialogPrompter>()),
      m_station(std::make_unique<realtime::Station>(connection, *m_clock, m_options.settingsDir))
{
    // These are handed to the station before any unit exists, so every unit opened later uses
    // them.
    m_station->setTransportFor(m_options.transportFor);
    if (m_options.wallClock)
        m_station->setWallClock(m_options.wallClock);
    setObjectName(QStringLiteral("RealTimeConsole"));
    // A window of its own beside the main window, also when given a parent.
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("KX720pH Real Time Test & Monitoring"));
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(m_mdi);
    // The note must exist before enableUnitEntries writes to it.
    lblSettingsNote = new QLabel(this);
    lblSettingsNote->setObjectName(QStringLiteral("lblSettingsNote"));
    lblSettingsNote->setWordWrap(true);
    statusBar()->addWidget(lblSettingsNote, 1);
    // Must run before enableUnitEntries and refreshCalibrationEntries, which index MenuAdd and
    // MenuCalibrate.
    buildMenus();
    resize(1200, 900);
    enableUnitEntries();
    refreshCalibrationEntries();
}

RealTimeConsole::~RealTimeConsole()
{
    // A check still turning a rotor stops it while the port is open.
    if (m_calibration) {
        // The dialog is disconnected first so that its destroyed signal does not run the lambda
        // that clears m_calibration and refreshes the menus of a console that is being torn down.
        m_calibration->disconnect(this);
        delete m_calibration.data();
    }
    // Units go first, while the console can still take their unload; each
    // stops its instrument and closes its port.
    for (int unit = 1; unit <= UnitCount; ++unit) {
        if (UnitWindow *w = m_units[std::size_t(unit)]) {
            QWidget *host = w->parentWidget();
            // Deleting the QMdiSubWindow host also deletes the unit window inside it; a window
            // that has no host is deleted by itself.
            delete (host ? host : static_cast<QWidget *>(w));
        }
    }
}

void RealTimeConsole::buildMenus()
{
    MenuAddInstrument = menuBar()->addMenu(QStringLiteral("Add Instruments"));
    MenuAddInstrument->setObjectName(QStringLiteral("MenuAddInstrument"));
    // Entries are stored at index n for unit n, so slot 0 of MenuAdd stays null. Every entry
    // starts disabled until enableUnitEntries finds a port for it.
    for (int unit = 1; unit <= UnitCount; ++unit) {
        QAction *a = MenuAddInstrument->addAction(QStringLiteral("Add KX720 Unit %1").arg(unit));
        a->setObjectName(QStringLiteral("MenuAdd%1").arg(unit));
        a->setEnabled(false);
        connect(a, &QAction::triggered, this, [this, unit] { addUnit(unit); });
        MenuAdd[std::size_t(unit)] = a;
    }
    MenuCalibration = menuBar()->addMenu(QStringLiteral("Calibration"));
    MenuCalibration->setObjectName(QStringLiteral("MenuCalibration"));
    for (int unit = 1; unit <= UnitCount; ++unit) {
        // The text is left empty here; refreshCalibrationEntries writes it, and the aboutToShow
        // connection below rewrites it from the records each time the menu opens.
        QAction *a = MenuCalibration->addAction(QString());
        a->setObjectName(QStringLiteral("MenuCalibrate%1").arg(unit));
        connect(a, &QAction::triggered, this, [this, unit] { openCalibration(unit); });
        MenuCalibrate[std::size_t(unit)] = a;
    }
    connect(MenuCalibration, &QMenu::aboutToShow, this, &RealTimeConsole::refreshCalibrationEntries);
    MenuWindow = menuBar()->addMenu(QStringLiteral("Window"));
    MenuWindow->setObjectName(QStringLiteral("MenuWindow"));
    MenuWindowHorizontal = MenuWindow->addAction(QStringLiteral("Tile &Horizontally"));
    MenuWindowHorizontal->setObjectName(QStringLiteral("MenuWindowHorizontal"));
    MenuWindowVertically = MenuWindow->addAction(QStringLiteral("Tile Vertically"));
    MenuWindowVertically->setObjectName(QStringLiteral("MenuWindowVertically"));
    MenuWindowCascade = MenuWindow->addAction(QStringLiteral("&Cascade"));
    MenuWindowCascade->setObjectName(QStringLiteral("MenuWindowCascade"));
    MenuExit = menuBar()->addAction(QStringLiteral("E&xit"));
    MenuExit->setObjectName(QStringLiteral("MenuExit"));
    connect(MenuWindowHorizontal, &QAction::triggered, this, &RealTimeConsole::tileUnitWindowsHorizontally);
    connect(MenuWindowVertically, &QAction::triggered, this, &RealTimeConsole::tileUnitWindowsVertically);
    connect(MenuWindowCascade, &QAction::triggered, this, &RealTimeConsole::cascadeUnitWindows);
    connect(MenuExit, &QAction::triggered, this, &QWidget::close);
}

void RealTimeConsole::enableUnitEntries()
{
    const StationSettings::ReadResult read = m_station->readSettings();
    if (!read.ok) {
        // Every entry stays disabled; the note says why.
        lblSettingsNote->setText(QStringLiteral("No unit can be added: ") + read.message);
        return;
    }
    lblSettingsNote->clear();
    // Enabled only for a non-zero port: for example, when port(3) is 0, "Add KX720 Unit 3" stays
    // grey.
    for (int unit = 1; unit <= UnitCount; ++unit)
        MenuAdd[std::size_t(unit)]->setEnabled(m_station->settings().port(unit) != 0);
    // The windows outside the console still read the unit system from here.
    UnitSystem::set(m_station->unitSystem());
}

bool RealTimeConsole::addUnit(int index)
{
    // An out-of-range index or a unit that is already open returns false without a message.
    if (index < 1 || index > UnitCount || m_units[std::size_t(index)])
        return false;
    const QString title = QStringLiteral("Form_Load Error");
    const QString unitName = QStringLiteral("Unit %1").arg(index);
    // Shows one message and yields false, so every failure path can simply return it.
    auto refuse = [&](const QString &why) {
        m_prompter->inform(this, title, QStringLiteral("%1 could not be added: %2").arg(unitName, why));
        return false;
    };
    // Anything that goes wrong here leaves this unit out and every other
    // unit running.
    try {
        QString error;
        realtime::Unit *unit = m_station->addUnit(index, &error);
        if (!unit)
            return refuse(error);
        UnitWindow *w = nullptr;
        // If the window cannot be built, the station's unit is removed again before rethrowing, so
        // the station is not left with a unit that has no window. The outer catch then reports the
        // error.
        try {
            w = new UnitWindow(*unit, m_connection, m_prompter);
        } catch (...) {
            m_station->removeUnit(index);
            throw;
        }
        w->setWindowTitle(unitName + QStringLiteral(" Real Time Test"));
        m_units[std::size_t(index)] = w;
        // The warning is looked up through the station when a test starts, so it reflects the
        // calibration state at that moment.
        w->setStartWarning([this, index] { return m_station->calibrationDueWarning(index); });
        connect(unit, &realtime::Unit::runStateChanged, this, &RealTimeConsole::refreshCalibrationEntries);
        connect(w, &UnitWindow::unloaded, this, &RealTimeConsole::onUnitUnloaded);
        QMdiSubWindow *sub = m_mdi->addSubWindow(w);
        sub->setObjectName(QStringLiteral("subUnit%1").arg(index));
        // Stays disabled until onUnitUnloaded re-enables it.
        MenuAdd[std::size_t(index)]->setEnabled(false);
        w->show();
        placeNewUnitWindow(sub);
        refreshCalibrationEntries();
        emit unitAdded(index);
        // When resumeInterruptedTest is adding this unit, it sets m_addingForResume, so the list
        // is not offered again over the dialog that asked for the unit.
        if (!m_addingForResume)
            offerInterruptedTests(true);
        return true;
    } catch (const std::exception &e) {
        return refuse(QString::fromUtf8(e.what()));
    }
}

void RealTimeConsole::onUnitUnloaded(int unit)
{
    if (unit < 1 || unit > UnitCount)
        return;
    // The slot is cleared first so that refreshCalibrationEntries and closeEvent already see the
    // unit as gone. A calibration dialog on this unit is deleted before the station removes the
    // unit the dialog was built on.
    m_units[std::size_t(unit)] = nullptr;
    // A check open on the unit drives its instrument: it goes first.
    if (m_calibration && m_calibration->unit() == unit)
        delete m_calibration.data();
    m_station->removeUnit(unit);
    MenuAdd[std::size_t(unit)]->setEnabled(true);
    refreshCalibrationEntries();
    emit unitClosed(unit);
}

UnitWindow *RealTimeConsole::unitWindow(int unit) const
{
    // Returns null for indexes outside 1..8, for units never added, and, through QPointer, for
    // windows already destroyed.
    return unit >= 1 && unit <= UnitCount ? m_units[std::size_t(unit)].data() : nullptr;
}

QList<int> RealTimeConsole::runningUnits() const
{
    return m_station->runningUnits();
}

void RealTimeConsole::stopAllTests()
{
    m_station->stopAllTests();
}

void RealTimeConsole::refreshCalibrationEntries()
{
    // One read for every unit; a database that cannot answer leaves the
    // entries usable and says so.
    std::array<QString, UnitCount + 1> last;
    try {
        // A StoreError from any unit's lookup replaces every label, including those already
        // filled. Other exception types are not caught here.
        CalibrationRecords records(m_connection);
        for (int unit = 1; unit <= UnitCount; ++unit) {
            const std::optional<CalibrationCheckRow> check = records.lastCheck(unit);
            last[std::size_t(unit)] = check
                ? QStringLiteral("last check %1, %2")
                      .arg(check->date.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                           check->passed ? QStringLiteral("passed") : QStringLiteral("FAILED"))
                : QStringLiteral("no check on record");
        }
    } catch (const StoreError &) {
        last.fill(QStringLiteral("records unavailable"));
    }
    for (int unit = 1; unit <= UnitCount; ++unit) {
        const UnitWindow *w = m_units[std::size_t(unit)];
        QAction *a = MenuCalibrate[std::size_t(unit)];
        // For example, an open, idle Unit 2 with no record shows "Unit 2: Calibration Check... (no
        // check on record)".
        a->setText(QStringLiteral("Unit %1: Calibration Check... (%2)").arg(unit).arg(last[std::size_t(unit)]));
        // Enabled only for an open, idle unit, and only while no check dialog is open on any unit,
        // so only one check runs at a time.
        a->setEnabled(w && !w->isRunning() && !m_calibration);
    }
}

CalibrationDialog *RealTimeConsole::calibrationDialog() const
{
    return m_calibration.data();
}

CalibrationDialog *RealTimeConsole::openCalibration(int unit)
{
    UnitWindow *w = unitWindow(unit);
    const QString title = QStringLiteral("Calibration Check");
    // Refusals are checked in this order: the unit is not open, the unit is running, or another
    // check is already open.
    if (!w) {
        m_prompter->inform(this, title, QStringLiteral("Add Unit %1 first.").arg(unit));
        return nullptr;
    }
    if (w->isRunning()) {
        m_prompter->inform(this, title, QStringLiteral("Unit %1 is running a test.").arg(unit));
        return nullptr;
    }
    if (m_calibration) {
        m_prompter->inform(this, title,
                           QStringLiteral("A calibration check is open for unit %1.").arg(m_calibration->unit()));
        return nullptr;
    }
    // Window-modal: no test can be started on the console while the ladder runs.
    auto *dialog = new CalibrationDialog(*m_station->unit(unit), m_connection, this);
    // WA_DeleteOnClose destroys the dialog when it closes. The destroyed handler below then clears
    // m_calibration and refreshes the entries.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    m_calibration = dialog;
    connect(dialog, &CalibrationDialog::checkRecorded, this, &RealTimeConsole::refreshCalibrationEntries);
    connect(dialog, &QObject::destroyed, this, [this] {
        m_calibration = nullptr;
        refreshCalibrationEntries();
    });
    // Called after m_calibration is set, so every calibration entry turns grey while this dialog
    // is open.
    refreshCalibrationEntries();
    dialog->open();
    return dialog;
}

void RealTimeConsole::closeEvent(QCloseEvent *event)
{
    if (m_calibration && m_calibration->isRunning()) {
        event->ignore();
        m_prompter->inform(
            this, windowTitle(),
            QStringLiteral("A calibration check is running on unit %1. Stop it first.").arg(m_calibration->unit()));
        return;
    }
    const QList<int> running = runningUnits();
    if (!running.isEmpty()) {
        event->ignore();
        // The confirmation is asynchronous, so m_closeAsked stops a second close attempt from
        // asking again while the first answer is pending.
        if (m_closeAsked)
            return;
        m_closeAsked = true;
        m_prompter->confirm(this, windowTitle(), runningTestsQuestion(running), [this](bool ok) {
            m_closeAsked = false;
            if (!ok)
                return;
            stopAllTests();
            // The close is re-issued from the event loop rather than from inside the callback. On
            // that pass, runningUnits is checked again.
            QTimer::singleShot(0, this, &QWidget::close);
        });
        return;
    }
    // Each unit window handles its own close; any slot still filled afterwards means a window
    // stayed open.
    m_mdi->closeAllSubWindows();
    for (int unit = 1; unit <= UnitCount; ++unit) {
        if (m_units[std::size_t(unit)]) {
            event->ignore(); // a unit started again meanwhile and asks itself
            return;
        }
    }
    event->accept();
}

QString RealTimeConsole::runningTestsQuestion(const QList<int> &units)
{
    QStringList names;
    for (int unit : units)
        names << QStringLiteral("Unit %1").arg(unit);
    // For example, units {2, 5} give "Tests are running on Unit 2, Unit 5. Stop them and close the
    // console?"
    if (names.size() == 1)
        return QStringLiteral("A test is running on %1. Stop it and close the console?").arg(names.first());
    return QStringLiteral("Tests are running on %1. Stop them and close the console?")
        .arg(names.join(QStringLiteral(", ")));
}

void RealTimeConsole::placeNewUnitWindow(QMdiSubWindow *sub)
{
    // The windows keep the arrangement the operator chose from the Window
    // menu; a window maximised meanwhile (or none chosen) means one unit
    // at a time, as before.
    bool anyMaximised = false;
    // The new sub-window itself is skipped, so only the windows already present decide whether it
    // is maximised.
    for (QMdiSubWindow *other : m_mdi->subWindowList()) {
        if (other != sub && other->isMaximized())
            anyMaximised = true;
    }
    if (anyMaximised || m_arrangement == Arrangement::None) {
        sub->showMaximized();
        return;
    }
    // The window is brought back to normal size so it is laid out together with the others.
    sub->showNormal();
    switch (m_arrangement) {
    case Arrangement::TileHorizontally:
        tile(true);
        break;
    case Arrangement::TileVertically:
        tile(false);
        break;
    case Arrangement::Cascade:
        m_mdi->cascadeSubWindows();
        break;
    case Arrangement::None:
        break;
    }
}

void RealTimeConsole::cascadeUnitWindows()
{
    // The choice is recorded so that units added later are placed the same way by
    // placeNewUnitWindow.
    m_arrangement = Arrangement::Cascade;
    m_mdi->cascadeSubWindows();
}

void RealTimeConsole::tileUnitWindowsHorizontally()
{
    m_arrangement = Arrangement::TileHorizontally;
    tile(true);
}

void RealTimeConsole::tileUnitWindowsVertically()
{
    m_arrangement = Arrangement::TileVertically;
    tile(false);
}

void RealTimeConsole::tile(bool horizontal)
{
    // Horizontally: wide windows one above the other; vertically: tall
    // windows side by side. Past four windows a second band begins.
    QList<QMdiSubWindow *> windows;
    // Creation order keeps each window's position stable between re-tilings. Minimised and hidden
    // windows keep their own place.
    for (QMdiSubWindow *w : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
        if (!w->isMinimized() && w->isVisible())
            windows << w;
    }
    const int n = int(windows.size());
    if (n == 0)
        return;
    // bands is n/4 rounded up and perBand spreads the windows evenly. For n = 6: bands = 2,
    // perBand = 3, so windows 0 to 2 form band 0 and windows 3 to 5 form band 1. For n = 5:
    // perBand = 3 and band 1 holds min(3, 2) = 2 windows, each twice as large. Integer division
    // can leave a few pixels uncovered at the edges.
    const int bands = (n + 3) / 4;
    const int perBand = (n + bands - 1) / bands;
    const QRect area = m_mdi->viewport()->rect();
    for (int i = 0; i < n; ++i) {
        const int band = i / perBand;
        const int slot = i % perBand;
        const int inThisBand = std::min(perBand, n - band * perBand);
        QRect r;
        if (horizontal) {
            const int w = area.width() / bands;
            const int h = area.height() / inThisBand;
            r = QRect(band * w, slot * h, w, h);
        } else {
            const int w = area.width() / inThisBand;
            const int h = area.height() / bands;
            r = QRect(slot * w, band * h, w, h);
        }
        windows[i]->showNormal();
        windows[i]->setGeometry(r);
    }
}
