#pragma once
#include "reports/reportdata.h"
#include "sequences/unitsystem.h"
#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QPushButton;
namespace store {
class DatabaseConnection;
}
class OpenTestPicker;
class OverlayTestPicker;
class RealTimeConsole;
class SetupWindow;
class Prompter;
namespace review {
class ReviewPanel;
}

// "KX720pH Viscometer for Completion and Fracture Fluids": owns the
// station's database connection, reviews saved tests and routes every
// command to the window that does the work.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // connection: opened by the caller (start-up shows its failure);
    // prompter replaces the message boxes (tests); nullptr = the real ones.
    explicit MainWindow(store::DatabaseConnection *connection, QWidget *parent = nullptr,
                        std::shared_ptr<Prompter> prompter = nullptr);
    ~MainWindow() override;

    store::DatabaseConnection *connection() const { return m_connection; }
    review::ReviewPanel *reviewPanel() const { return m_review; }
    OpenTestPicker *openPicker() const { return m_openPicker; }
    OverlayTestPicker *overlapPicker() const { return m_overlapPicker; }
    RealTimeConsole *console() const;
    SetupWindow *setupWindow() const;
    QString settingsNote() const { return m_settingsNote; }
    // The station's unit system, as read at start or chosen in Setup.
    int unitSystem() const { return m_unitSystem; }

public slots:
    void openTest();
    void overlayTest();
    void editTestInfo();
    // Test menu: approve the open test, or withdraw its approval.
    void approveTest();
    void withdrawApproval();
    void openSetup();
    void openRealTimeConsole();
    void printBriefReport();
    void exportExcelReport();
    void showDataReport();
    void openCompareTests();
    void exitApplication();
    void showHelpContents();
    void showAbout();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The open test for the reports, with its qualification and approval
    // read now; none (after saying why) when they cannot be read.
    std::optional<reports::TestReportData> openedTestReportData();
    void buildCommands();
    void buildMenus();
    void buildTestMenu();
    void readStationSettings();
    void onOpenSelected(const QString &name);
    void onOverSelected(const QString &name);
    void onTestDeleted(const QString &name);
    void afterSetupReturned();
    void updateCommands();
    void inform(const QString &title, const QString &text);
    // "Are you sure to exit?" (naming running units); Yes stops them and closes.
    void askToExit();
    // Stops every running unit (stop byte sent) and then closes.
    void stopUnitsAndClose();
    QStringList runningUnits() const;

    store::DatabaseConnection *m_connection;
    std::shared_ptr<Prompter> m_prompter;
    review::ReviewPanel *m_review;
    OpenTestPicker *m_openPicker;
    OverlayTestPicker *m_overlapPicker;
    QPointer<RealTimeConsole> m_console;
    QPointer<SetupWindow> m_setup;
    QPointer<QWidget> m_compareTests;
    QString m_settingsNote;
    int m_unitSystem = sequences::UnitSystem::CGS;
    bool m_closeConfirmed = false;

    QPushButton *m_cmdRelated = nullptr;
    QAction *m_actApprove = nullptr;
    QAction *m_actWithdraw = nullptr;
    QLabel *m_statusPanels[3] = {nullptr, nullptr, nullptr};
};
