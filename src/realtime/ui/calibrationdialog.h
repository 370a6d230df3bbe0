#pragma once
#include "realtime/calibration.h"
#include <QDialog>
#include <QPointer>

namespace store {
class DatabaseConnection;
}
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
namespace realtime {
class Unit;
}

// "Calibration Check": the operator enters the standard (name, lot,
// certified viscosities), the tolerance and the rotor/bob, and runs the
// ladder on one unit. Each rate's result shows as it comes in; a completed
// check is recorded, and its certificate can be saved as PDF.
class CalibrationDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int CertifiedRows = 4;

    // Runs the check on the station's unit, which must outlive the dialog.
    CalibrationDialog(realtime::Unit &unit, store::DatabaseConnection *connection, QWidget *parent = nullptr);
    ~CalibrationDialog() override;

    int unit() const { return m_unit; }
    bool isRunning() const { return m_check && m_check->isRunning(); }
    const realtime::CalibrationOutcome &outcome() const { return m_check->outcome(); }
    // The check as recorded (checkId 0 until then).
    const store::CalibrationCheckRow &recorded() const { return m_recorded; }
    // The setup as entered; nullopt (and *error) when something is missing.
    std::optional<realtime::CalibrationSetup> setup(QString *error = nullptr) const;
    bool saveCertificate(const QString &fileName, QString *error = nullptr);

signals:
    // A completed check is in the database.
    void checkRecorded(int unit);

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void runOrStop();
    void onRateStarted(int index, double shearRate);
    void onRateFinished(int index, const store::CalibrationReadingRow &reading);
    void onFinished(const realtime::CalibrationOutcome &outcome);
    void chooseCertificateFile();
    void setEditing(bool editing);

    // The controls, reached from outside by objectName only.
    QLineEdit *txtStandard;
    QLineEdit *txtLot;
    QLineEdit *txtOperator;
    QTableWidget *certifiedGrid; // temperature °F, viscosity cP
    QDoubleSpinBox *spinTolerance;
    QComboBox *cboRotorBob;
    QPushButton *cmdRun; // "Run Check" / "Stop"
    QPushButton *cmdCertificate;
    QPushButton *cmdClose;
    QTableWidget *readingsGrid;
    QLabel *lblStatus;
    QLabel *lblVerdict;

    int m_unit;
    store::DatabaseConnection *m_connection;
    QPointer<realtime::Unit> m_core;
    QPointer<realtime::CalibrationCheck> m_check; // the unit's
    store::CalibrationCheckRow m_recorded;
};
