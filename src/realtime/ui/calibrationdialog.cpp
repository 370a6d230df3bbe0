/*
 * Lets an operator set up a calibration check for one unit, run it, follow each shear rate's
 * result and record the completed check. The dialog builds a CalibrationSetup from its controls,
 * asks the unit to run it, and then follows the unit's own CalibrationCheck through its signals.
 * rateStarted adds a table row, rateFinished fills it, and finished records the check and enables
 * the certificate button. The unit and its check are held by QPointer, so a dialog that outlives
 * them sees null rather than a dangling pointer. While a check runs the inputs and Close are
 * disabled and the window refuses to close.
 */
#include "calibrationdialog.h"
#include "realtime/unit.h"
#include "realtime/paint/calibrationcertificate.h"
#include "reports/ui/reportfiledialog.h"
#include "store/databaseconnection.h"
#include "store/calibrationrecords.h"
#include "store/storeerror.h"

#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace realtime;
using namespace store;

namespace {
// Listed in the combo box in this order, so the first is selected by default.
const char *const kRotorBobKeys[] = {"R1B1", "R2B1", "R3B1", "R1B2", "R1B5", "R1B4"};
}

CalibrationDialog::CalibrationDialog(realtime::Unit &unit, DatabaseConnection *connection, QWidget *parent)
    : QDialog(parent),
      m_unit(unit.number()),
      m_connection(connection),
      m_core(&unit),
      m_check(&unit.calibration())
{
    setObjectName(QStringLiteral("CalibrationDialog"));
    setWindowTitle(QStringLiteral("Calibration Check - Unit %1").arg(m_unit));

    txtStandard = new QLineEdit(this);
    txtStandard->setObjectName(QStringLiteral("txtStandard"));
    txtStandard->setMaxLength(40);
    txtLot = new QLineEdit(this);
    txtLot->setObjectName(QStringLiteral("txtLot"));
    txtLot->setMaxLength(40);
    txtOperator = new QLineEdit(this);
    txtOperator->setObjectName(QStringLiteral("txtOperator"));
    txtOperator->setMaxLength(40);
    certifiedGrid = new QTableWidget(CertifiedRows, 2, this);
    certifiedGrid->setObjectName(QStringLiteral("certifiedGrid"));
    certifiedGrid->setHorizontalHeaderLabels({QStringLiteral("Temperature (°F)"), QStringLiteral("Viscosity (cP)")});
    certifiedGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Header plus exactly CertifiedRows rows plus 4 px, so every certified row shows without
    // scrolling.
    certifiedGrid->setFixedHeight(certifiedGrid->horizontalHeader()->sizeHint().height()
                                  + CertifiedRows * certifiedGrid->verticalHeader()->defaultSectionSize() + 4);
    spinTolerance = new QDoubleSpinBox(this);
    spinTolerance->setObjectName(QStringLiteral("spinTolerance"));
    // The tolerance starts at ±5.0 % and can be set from 0.1 to 50 in steps of one decimal.
    spinTolerance->setRange(0.1, 50.0);
    spinTolerance->setDecimals(1);
    spinTolerance->setValue(5.0);
    spinTolerance->setPrefix(QStringLiteral("± "));
    spinTolerance->setSuffix(QStringLiteral(" %"));
    cboRotorBob = new QComboBox(this);
    cboRotorBob->setObjectName(QStringLiteral("cboRotorBob"));
    for (const char *key : kRotorBobKeys)
        cboRotorBob->addItem(QString::fromLatin1(key));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Standard:"), txtStandard);
    form->addRow(QStringLiteral("Lot:"), txtLot);
    form->addRow(QStringLiteral("Operator:"), txtOperator);
    form->addRow(QStringLiteral("Certified viscosity:"), certifiedGrid);
    form->addRow(QStringLiteral("Tolerance:"), spinTolerance);
    form->addRow(QStringLiteral("Rotor/bob:"), cboRotorBob);

    // Starts empty; a row is added as each rate starts.
    readingsGrid = new QTableWidget(0, 7, this);
    readingsGrid->setObjectName(QStringLiteral("readingsGrid"));
    readingsGrid->setHorizontalHeaderLabels({QStringLiteral("Rate (1/s)"), QStringLiteral("Measured (1/s)"),
                                             QStringLiteral("Temp. (°F)"), QStringLiteral("Visc. (cP)"),
                                             QStringLiteral("Certified (cP)"), QStringLiteral("Dev. (%)"),
                                             QStringLiteral("Verdict")});
    readingsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    readingsGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    readingsGrid->verticalHeader()->hide();

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    lblVerdict = new QLabel(this);
    lblVerdict->setObjectName(QStringLiteral("lblVerdict"));
    QFont verdictFont = lblVerdict->font();
    verdictFont.setBold(true);
    // The verdict is bold and 1.3 times the dialog's usual text size.
    verdictFont.setPointSizeF(verdictFont.pointSizeF() * 1.3);
    lblVerdict->setFont(verdictFont);

    cmdRun = new QPushButton(QStringLiteral("Run Check"), this);
    cmdRun->setObjectName(QStringLiteral("cmdRun"));
    cmdCertificate = new QPushButton(QStringLiteral("Save Certificate..."), this);
    cmdCertificate->setObjectName(QStringLiteral("cmdCertificate"));
    // Enabled only once a completed check has been recorded.
    cmdCertificate->setEnabled(false);
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdRun);
    buttons->addWidget(cmdCertificate);
    buttons->addStretch();
    buttons->addWidget(cmdClose);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(readingsGrid, 1);
    layout->addWidget(lblVerdict);
    layout->addWidget(lblStatus);
    layout->addLayout(buttons);
    resize(720, 640);

    connect(cmdRun, &QPushButton::clicked, this, &CalibrationDialog::runOrStop);
    connect(cmdCertificate, &QPushButton::clicked, this, &CalibrationDialog::chooseCertificateFile);
    connect(cmdClose, &QPushButton::clicked, this, &CalibrationDialog::reject);
    // The status line shows the check's own messages unchanged.
    connect(m_check.data(), &CalibrationCheck::statusChanged, lblStatus, &QLabel::setText);
    connect(m_check.data(), &CalibrationCheck::rateStarted, this, &CalibrationDialog::onRateStarted);
    connect(m_check.data(), &CalibrationCheck::rateFinished, this, &CalibrationDialog::onRateFinished);
    connect(m_check.data(), &CalibrationCheck::finished, this, &CalibrationDialog::onFinished);
}

CalibrationDialog::~CalibrationDialog()
{
    if (!m_check)
        return;
    // Disconnecting first means no signal sent during the cancel reaches a dialog that is being
    // destroyed; the cancel then stops a check left running.
    m_check->disconnect(this);
    m_check->cancel();
}

std::optional<CalibrationSetup> CalibrationDialog::setup(QString *error) const
{
    auto refuse = [error](const QString &message) -> std::optional<CalibrationSetup> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    CalibrationSetup s;
    s.unit = m_unit;
    s.standard = txtStandard->text().trimmed();
    s.lot = txtLot->text().trimmed();
    s.operatorName = txtOperator->text().trimmed();
    s.tolerancePercent = spinTolerance->value();
    s.rotorBob = cboRotorBob->currentText();
    // Only the standard is required; lot and operator may stay empty.
    if (s.standard.isEmpty())
        return refuse(QStringLiteral("Enter the name of the standard."));
    std::vector<CertifiedViscosity::Point> points;
    for (int row = 0; row < certifiedGrid->rowCount(); ++row) {
        const QTableWidgetItem *t = certifiedGrid->item(row, 0);
        const QTableWidgetItem *v = certifiedGrid->item(row, 1);
        const QString temperatureText = t ? t->text().trimmed() : QString();
        const QString viscosityText = v ? v->text().trimmed() : QString();
        // A fully blank row is skipped. A row with only one of its two cells filled is refused,
        // e.g. row 2 with 80 and no viscosity gives "Row 2 of the certified viscosities needs…".
        if (temperatureText.isEmpty() && viscosityText.isEmpty())
            continue;
        bool temperatureOk = false, viscosityOk = false;
        // Parsed with the default locale, so the decimal separator is the user's.
        const double temperature = QLocale().toDouble(temperatureText, &temperatureOk);
        const double viscosity = QLocale().toDouble(viscosityText, &viscosityOk);
        if (!temperatureOk || !viscosityOk)
            return refuse(QStringLiteral("Row %1 of the certified viscosities needs a temperature and a viscosity.")
                              .arg(row + 1));
        points.push_back({temperature, viscosity});
    }
    QString problem;
    // fromPoints decides whether the collected points, possibly none, make a usable table, and
    // supplies the message if not.
    s.certified = CertifiedViscosity::fromPoints(std::move(points), &problem);
    if (!s.certified.isValid())
        return refuse(problem);
    return s;
}

void CalibrationDialog::setEditing(bool editing)
{
    // cmdRun stays enabled because it becomes Stop; cmdCertificate is left as it is.
    for (QWidget *w : std::initializer_list<QWidget *>{txtStandard, txtLot, txtOperator, certifiedGrid, spinTolerance,
                                                       cboRotorBob, cmdClose})
        w->setEnabled(editing);
    cmdRun->setText(editing ? QStringLiteral("Run Check") : QStringLiteral("Stop"));
}

void CalibrationDialog::runOrStop()
{
    // The same button stops a running check.
    if (isRunning()) {
        m_check->cancel();
        return;
    }
    QString error;
    const std::optional<CalibrationSetup> s = setup(&error);
    if (!s) {
        lblStatus->setText(error);
        return;
    }
    // Earlier results and the recorded row are cleared before the start, so no certificate can be
    // saved for an older check while a new one runs.
    readingsGrid->setRowCount(0);
    lblVerdict->clear();
    m_recorded = CalibrationCheckRow();
    cmdCertificate->setEnabled(false);
    setEditing(false);
    // If the unit is gone or refuses the setup, the controls come back and the reason shows.
    if (!m_core || !m_core->runCalibration(*s, &error)) {
        setEditing(true);
        lblStatus->setText(error);
    }
}

void CalibrationDialog::onRateStarted(int index, double shearRate)
{
    // Grows the table to index + 1 rows, so rates are expected to arrive in index order.
    readingsGrid->setRowCount(index + 1);
    readingsGrid->setItem(index, 0, new QTableWidgetItem(QString::number(shearRate, 'f', 1)));
    readingsGrid->setItem(index, 6, new QTableWidgetItem(QStringLiteral("running")));
}

void CalibrationDialog::onRateFinished(int index, const CalibrationReadingRow &r)
{
    // The first column is the planned rate from kShearRates and the second is the rate actually
    // measured.
    const QStringList cells = {QString::number(CalibrationCheck::kShearRates[std::size_t(index)], 'f', 1),
                               QString::number(r.shearRate, 'f', 1),
                               QString::number(r.meanTemperature, 'f', 1),
                               QString::number(r.measuredViscosity, 'f', 2),
                               QString::number(r.certifiedViscosity, 'f', 2),
                               QString::asprintf("%+.2f", r.deviationPercent),
                               r.passed ? QStringLiteral("Pass") : QStringLiteral("FAIL")};
    // A failed rate stands out in the table, not only by its last word.
    const QColor failed(0xff, 0xd6, 0xd6);
    // All seven cells are replaced, including the "running" placeholder.
    for (int c = 0; c < cells.size(); ++c) {
        auto *item = new QTableWidgetItem(cells.at(c));
        if (!r.passed) {
            item->setBackground(failed);
            item->setForeground(QColor(Qt::darkRed));
        }
        readingsGrid->setItem(index, c, item);
    }
}

void CalibrationDialog::onFinished(const CalibrationOutcome &outcome)
{
    setEditing(true);
    // An incomplete check is not saved, so the certificate button stays disabled.
    if (!outcome.completed) {
        lblVerdict->setText(QStringLiteral("Not completed"));
        lblStatus->setText(outcome.error + QStringLiteral(" Nothing was recorded."));
        return;
    }
    lblVerdict->setText(outcome.passed() ? QStringLiteral("PASSED") : QStringLiteral("FAILED"));
    lblVerdict->setStyleSheet(outcome.passed() ? QStringLiteral("color: darkgreen") : QStringLiteral("color: darkred"));
    // The certificate carries the record number, so the record goes first.
    CalibrationCheckRow row = outcome.check;
    try {
        // The row is read after the save for its checkId, which the status and the certificate
        // show.
        CalibrationRecords(m_connection).save(row);
    } catch (const StoreError &e) {
        lblStatus->setText(QStringLiteral("The check could NOT be recorded: %1").arg(e.description()));
        // m_recorded keeps checkId 0 from the start of the run, so the certificate stays
        // unavailable.
        return;
    }
    m_recorded = row;
    lblStatus->setText(QStringLiteral("Recorded as check %1.").arg(row.checkId));
    cmdCertificate->setEnabled(true);
    emit checkRecorded(m_unit);
}

bool CalibrationDialog::saveCertificate(const QString &fileName, QString *error)
{
    // A check that was never recorded, or failed to save, has checkId 0.
    if (m_recorded.checkId <= 0) {
        if (error)
            *error = QStringLiteral("Only a recorded check has a certificate.");
        return false;
    }
    return calibration::writeCertificatePdf(fileName, m_recorded, error);
}

void CalibrationDialog::chooseCertificateFile()
{
    // The reports' own save dialog: the stock one starts in the station
    // folder and reads the files it lists, and opening KX720pH.db in this
    // process drops the locks SQLite holds on it.
    const DatabaseConfig database = m_connection ? m_connection->config() : DatabaseConfig::fromCurrentDirectory();
    // The suggested name is "calibration-unit<n>-yyyyMMdd-HHmm.pdf", built from the recorded
    // check's date and time.
    auto *chooser = reports::ui::newReportSaveDialog(
        this, QStringLiteral("Save Calibration Certificate"), reports::ui::reportsFolder(database),
        QStringLiteral("calibration-unit%1-%2.pdf")
            .arg(m_unit)
            .arg(m_recorded.date.toString(QStringLiteral("yyyyMMdd-HHmm"))),
        QStringLiteral("PDF files (*.pdf)"));
    chooser->setDefaultSuffix(QStringLiteral("pdf"));
    // open() returns at once; the file is written only when the user picks one.
    connect(chooser, &QFileDialog::fileSelected, this, [this](const QString &file) {
        QString error;
        lblStatus->setText(saveCertificate(file, &error) ? QStringLiteral("Certificate saved: %1").arg(file) : error);
    });
    chooser->open();
}

void CalibrationDialog::reject()
{
    // The instrument is turning: Stop first.
    if (isRunning())
        return;
    // Escape and the Close button both reach this, so a running check keeps the dialog open
    // without a message.
    QDialog::reject();
}

void CalibrationDialog::closeEvent(QCloseEvent *event)
{
    if (isRunning()) {
        // Unlike reject, closing from the title bar tells the user why nothing happened.
        event->ignore();
        lblStatus->setText(QStringLiteral("Stop the check before closing."));
        return;
    }
    QDialog::closeEvent(event);
}
