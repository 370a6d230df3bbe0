#pragma once
#include <QDateTime>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

namespace realtime {
class ByteTransport;
}
class CalibrationDialog;
namespace realtime {
class Clock;
struct InterruptedTest;
}
class Prompter;
class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
namespace store {
class DatabaseConnection;
}
class InterruptedTestsDialog;
class UnitWindow;
namespace realtime {
class Station;
}

struct ConsoleOptions
{
    // Folder of initial.txt and ports.ini; empty: the current directory.
    QString settingsDir;
    // Runs every unit's link and engine; nullptr: the console's own real clock.
    realtime::Clock *clock = nullptr;
    // Message boxes; nullptr: the real ones.
    std::shared_ptr<Prompter> prompter;
    // Gives a unit a transport of its own (e.g. a simulated instrument)
    // instead of the device ports.ini names; returning nullptr opens the
    // device as usual.
    std::function<std::unique_ptr<realtime::ByteTransport>(int unit, const QString &device)> transportFor;
    // The station's date and time (run records, how long ago a test
    // stopped); empty: the computer's.
    std::function<QDateTime()> wallClock;
};

// "KX720pH Real Time Test & Monitoring": up to eight unit windows, one per
// instrument, added from the "Add Instruments" menu and arranged from the
// "Window" menu. A unit that cannot be added is reported and left out; the
// others keep running. Closing while tests run asks first and stops them.
// When it opens and when a unit is added, it offers the station's
// interrupted tests for resuming or ending.
class RealTimeConsole : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int UnitCount = 8;

    explicit RealTimeConsole(store::DatabaseConnection *connection, QWidget *parent = nullptr);
    RealTimeConsole(store::DatabaseConnection *connection, ConsoleOptions options, QWidget *parent = nullptr);
    ~RealTimeConsole() override;

    // Adds unit 1..8 (the menu entry "Add KX720 Unit n"); false, after a
    // message, when it cannot be added.
    bool addUnit(int index);

    UnitWindow *unitWindow(int unit) const;
    // The units themselves, with the station's settings.
    realtime::Station &station() const { return *m_station; }
    QList<int> runningUnits() const;
    bool hasRunningTests() const { return !runningUnits().isEmpty(); }
    // Stops every running test (stop byte to each instrument).
    void stopAllTests();
    QMdiArea *mdiArea() const { return m_mdi; }

    // "Calibration Check..." of an open, idle unit; nullptr when refused
    // (after a message).
    CalibrationDialog *openCalibration(int unit);
    CalibrationDialog *calibrationDialog() const;
    // Each unit's last check in its "Calibration" menu entry.
    void refreshCalibrationEntries();

    // Lists this station's interrupted tests in their dialog (nothing when
    // there are none); after a unit was added, only those whose unit is
    // not running. Done by itself on the first show and on each unit added.
    void offerInterruptedTests(bool afterUnitAdded = false);
    InterruptedTestsDialog *interruptedTestsDialog() const;
    // The dialog's choices, also for a caller that drives them directly:
    // adds the unit if need be and resumes the test on it / ends the test
    // as interrupted. False, after a message, when it did not happen.
    bool resumeInterruptedTest(const realtime::InterruptedTest &test);
    bool endInterruptedTest(const realtime::InterruptedTest &test);

signals:
    void unitAdded(int unit);
    void unitClosed(int unit);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildMenus();
    void enableUnitEntries();
    void onUnitUnloaded(int unit);
    void cascadeUnitWindows();
    void tileUnitWindowsHorizontally();
    void tileUnitWindowsVertically();
    void tile(bool horizontal);
    void placeNewUnitWindow(QMdiSubWindow *sub);
    static QString runningTestsQuestion(const QList<int> &units);
    QDateTime wallNow() const;
    QMap<int, QString> busyUnits() const;
    void onResumeRequested(int row);
    void onEndRequested(int row);
    void onResumeAllRequested();

    // The menus and the note, reached from outside by objectName only.
    QMenu *MenuAddInstrument;
    std::array<QAction *, UnitCount + 1> MenuAdd{}; // 1..8; 0 unused
    QMenu *MenuCalibration;
    std::array<QAction *, UnitCount + 1> MenuCalibrate{}; // 1..8; 0 unused
    QMenu *MenuWindow;
    QAction *MenuWindowHorizontal;
    QAction *MenuWindowVertically;
    QAction *MenuWindowCascade;
    QAction *MenuExit;
    QLabel *lblSettingsNote; // why no unit can be added, when so

    store::DatabaseConnection *m_connection;
    ConsoleOptions m_options;
    std::unique_ptr<realtime::Clock> m_ownClock;
    realtime::Clock *m_clock;
    std::shared_ptr<Prompter> m_prompter;
    std::unique_ptr<realtime::Station> m_station; // after the clock: goes first
    QMdiArea *m_mdi;
    std::array<QPointer<UnitWindow>, UnitCount + 1> m_units{};
    bool m_closeAsked = false;
    enum class Arrangement { None, Cascade, TileHorizontally, TileVertically };
    Arrangement m_arrangement = Arrangement::None; // the Window menu's last choice
    QPointer<CalibrationDialog> m_calibration;
    QPointer<InterruptedTestsDialog> m_interrupted;
    bool m_offeredOnOpen = false;
    bool m_addingForResume = false; // a unit added to resume a test does not offer the list again
};
