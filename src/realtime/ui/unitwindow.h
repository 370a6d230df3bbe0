#pragma once
#include "readouts.h"
#include "realtime/runengine.h"
#include <QMap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace realtime {
class InstrumentLink;
}
class LiveChart;
class Prompter;
class QBoxLayout;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QToolButton;
class QStatusBar;
class QTableView;
namespace store {
class DatabaseConnection;
}
class SequencePicker;
class TestInfoEntryDialog;
namespace realtime {
class Unit;
}
namespace rheology {
class ResultsTableModel;
class ResultsTabs;
}

// The window of one unit of the station: the sequence choice, Start/Stop and Exit, the live read-outs, the live chart and the
// ramp results. Lives inside the console; closing it while a test runs asks
// first and stops the instrument before the port closes.
class UnitWindow : public QWidget
{
    Q_OBJECT
public:
    // Shows and drives the station's unit, which outlives the window;
    // prompter answers the message boxes (nullptr: the real boxes).
    UnitWindow(realtime::Unit &unit, store::DatabaseConnection *connection,
               std::shared_ptr<Prompter> prompter = nullptr, QWidget *parent = nullptr);
    ~UnitWindow() override;

    int unit() const { return m_unit; }
    QString unitName() const; // "Unit 3"
    const realtime::InstrumentLink &link() const;
    const realtime::RunEngine &engine() const;
    bool isRunning() const;
    QString chosenSequence() const { return m_sequenceName; }
    rheology::ResultsTableModel *resultsModel() const { return m_results; }

    // Stops a running test (stop byte, idle); nothing when idle.
    void stopTest();
    // Takes up an interrupted test of this unit on schedule, with the test's
    // own rotor/bob, and shows it as running: its chart and ramp results
    // from the stored samples. False, after showing why, when refused.
    bool resumeTest(const store::RunRecordRow &run);
    // The status shown while a calibration check holds the unit (rateIndex
    // -1: the bath is being read).
    static QString calibrationStateText(int rateIndex, int rates);
    // Asked before a test starts: a non-empty text is shown as a warning the
    // operator can go past (e.g. a calibration check that is due).
    void setStartWarning(std::function<QString()> warning) { m_startWarning = std::move(warning); }

signals:
    // The window is going away (its console frees the unit's entry).
    void unloaded(int unit);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildControls();
    // Arranges the controls for the window's size: the read-outs in as many
    // columns as fit, the state on one to three rows, the results below or
    // beside the chart, or folded away when there is no room.
    void reflow();
    void placeHeader(int mode);
    void placeReadouts(int columns);
    int readoutColumnsFor(int width, int height) const;
    void connectEngine();
    // The job requirement of the test and its state so far, in the status bar.
    void showRequirement();
    void connectCalibration();
    void connectLegend();
    void showLegend();
    QLabel *legendLabel(int series) const;
    void showCalibrationState();
    void calibrationEnded();

    void pickSequence();
    void sequenceChosen(const QString &name);
    void startOrStop();
    void askToStop();
    void openTestEntry();
    void closeUnitWindow();
    void checkTemperatureSetPoint();
    void releaseUnit();

    void entryFinished(TestInfoEntryDialog *entry);
    void showResumedTest();
    void showReadouts(const ReadoutTexts &texts);
    void onReading();
    void onRunStateChanged();
    void onProgress();
    void onFault(realtime::RunEngine::Fault fault, const QString &message);
    void onFaultCleared(realtime::RunEngine::Fault fault);
    void clearResults();
    void closeHost();
    double currentSetPoint() const;
    void inform(const QString &text);

    // The controls, reached from outside by objectName only.
    QPushButton *cmdStart_Stop;
    QPushButton *cmdSelect;
    QPushButton *cmdExit;
    LiveChart *liveChart;
    QTableView *resultsGrid;
    rheology::ResultsTabs *resultsTabs; // "Results" (resultsGrid) and "Flow models"
    QStatusBar *statusBar;
    QLabel *ElapsedTime;              // the status bar panel "ElapsedTime"
    QLabel *lblProgress;              // step, ramp step, start and planned end; after an automatic shut-down, why
    QLabel *lblFault;                 // link and database trouble while running
    QLabel *lblRequirement = nullptr; // the job requirement and how far it is met; hidden without one
    QLineEdit *txtSpeed;
    QLineEdit *txtShearRate;
    QLineEdit *txtShearStress;
    QLineEdit *txtVisc;
    QLineEdit *txtpH;
    QLineEdit *txtTempSetPoint;
    QLineEdit *txtSampleTemp;
    QLabel *lblTestName;
    QLabel *lblSelectSeq;
    QLabel *lblActiveFlag;
    QLabel *lblInstName;
    QToolButton *cmdResults; // shows or hides the results tabs

    int m_unit;
    store::DatabaseConnection *m_connection;
    std::shared_ptr<Prompter> m_prompter;
    QPointer<realtime::Unit> m_core; // gone once the window has let it go
    rheology::ResultsTableModel *m_results;
    QString m_sequenceName;
    QPointer<SequencePicker> m_picker;
    QPointer<TestInfoEntryDialog> m_entry;
    QMap<realtime::RunEngine::Fault, QString> m_faults;
    QString m_shutDownNote; // why the last test was shut down, kept until the next one runs
    struct ReadoutPair
    {
        QLabel *label;
        QLineEdit *value;
    };
    QList<ReadoutPair> m_readouts;
    QGridLayout *m_readoutGrid = nullptr;
    QGridLayout *m_headerGrid = nullptr;
    QList<QWidget *> m_headerItems; // name, status, test, sequence and their captions
    QWidget *m_commands = nullptr;
    QWidget *m_legend = nullptr;
    QBoxLayout *m_legendBox = nullptr;
    QBoxLayout *m_chartRow = nullptr;
    QSplitter *m_chartSplitter = nullptr;
    int m_headerMode = -1;
    int m_readoutColumns = 0;
    int m_splitMode = -1;         // results folded, below or beside
    bool m_resultsChosen = false; // the operator showed or hid the results
    bool m_closeAsked = false;
    bool m_stopAsked = false;
    bool m_unloaded = false;
    std::function<QString()> m_startWarning;
};
