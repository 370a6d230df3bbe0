/*
 * Produces the detail report of one test from the station database: a print preview for a test of
 * at most previewLimit samples, or a PDF written in the background for a longer one. start counts
 * the samples, reads the run gaps and, for a short test, the qualification and seal record. Each
 * later read opens its own read-only connection from the copied DatabaseConfig and streams the
 * samples in ramp, step and time order. Failures other than cancellation are shown in a warning
 * box.
 */
#include "datareportjob.h"
#include "backgroundreport.h"
#include "reportfiledialog.h"
#include "reports/datareport.h"
#include "reports/reportblocks.h"
#include "reports/paint/datareportpainter.h"
#include "reports/paint/pagesetup.h"
#include "store/databaseconnection.h"
#include "store/runrecords.h"
#include "store/storeerror.h"
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QUrl>

using namespace store;

namespace reports::ui {

DataReportJob::DataReportJob(QWidget *parent, const DatabaseConfig &database, const TestInfoRow &info)
    : QObject(parent),
      m_database(database),
      m_info(info)
{
    // The report only reads.
    m_database.readOnly = true;
}

void DataReportJob::start()
{
    // The block scope closes this connection before the preview or save dialog opens, so none
    // stays open while the user decides.
    qint64 samples = 0;
    {
        DatabaseConnection connection(m_database);
        if (!connection.open()) {
            warn(connection.lastError());
            emit finished(ReportStatus::failure(ReportError::Database, connection.lastError()), QString());
            return;
        }
        try {
            samples = DatabaseSampleSource(&connection, m_info.testId, DatabaseSampleSource::Order::ByTime).count();
            m_gaps = RunRecords(&connection).gaps(m_info.testId);
            // Reading it passes over the samples: a long test's is read by
            // the background work that writes its PDF.
            if (samples <= previewLimit)
                m_record = readDataReportRecord(&connection, m_info.testId);
        } catch (const StoreError &e) {
            warn(e.text());
            emit finished(ReportStatus::failure(ReportError::Database, e.text()), QString());
            return;
        }
    }
    // The same count picks the path: previewLimit samples or fewer get the preview, more get the
    // PDF file dialog.
    if (samples <= previewLimit)
        preview();
    else
        askForPdf();
}

void DataReportJob::preview()
{
    auto *dialog = new QPrintPreviewDialog(qobject_cast<QWidget *>(parent()));
    dialog->printer()->setDocName(kDataReportTitle + QStringLiteral(" - ") + m_info.testName);
    // The printer's own paper; without a printer, the locale's.
    if (QPrinterInfo::defaultPrinter().isNull())
        dialog->printer()->setPageSize(defaultReportPageSize());
    dialog->setWindowTitle(tr("Detail Report - %1").arg(m_info.testName));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    // The preview may ask for pages more than once, and each request reopens the database and
    // streams every sample again; a failure only warns and leaves the dialog open.
    connect(dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *p) {
        const ReportStatus status = paint(p);
        if (!status.ok())
            warn(status.detail);
    });
    // Closing the preview reports an ok status whatever painting did.
    connect(dialog, &QDialog::finished, this, [this] { emit finished({}, QString()); });
    dialog->open();
}

ReportStatus DataReportJob::paint(QPrinter *printer)
{
    // Printing to a file from the preview names a file like a save dialog does.
    if (!printer->outputFileName().isEmpty()) {
        if (const ReportStatus target = checkOutputFile(printer->outputFileName()); !target.ok())
            return target;
    }
    DatabaseConnection connection(m_database);
    if (!connection.open())
        return ReportStatus::failure(ReportError::Database, connection.lastError());
    applyReportMargins(*printer);
    QPainter painter;
    if (!painter.begin(printer))
        return ReportStatus::failure(ReportError::CannotWrite, tr("The printer cannot be used."));
    try {
        // m_record was read in start, so the painter gets the qualification and seal without
        // another pass over the samples.
        DatabaseSampleSource samples(&connection, m_info.testId, DatabaseSampleSource::Order::ByRampStepTime);
        DataReportPainter report(*printer, m_info, m_gaps, m_record);
        return report.paint(painter, samples);
    } catch (const StoreError &e) {
        return ReportStatus::failure(ReportError::Database, e.text());
    }
}

void DataReportJob::askForPdf()
{
    QString base = m_info.testName.trimmed();
    // The same replacement as briefReportFileName: "A/B" gives "A_B detail report.pdf".
    for (QChar &c : base)
        if (QStringLiteral("<>:\"/\\|?*").contains(c))
            c = QLatin1Char('_');
    auto *dialog =
        newReportSaveDialog(qobject_cast<QWidget *>(parent()), tr("Save Detail Report"), reportsFolder(m_database),
                            base + tr(" detail report.pdf"), tr("PDF document (*.pdf)"));
    // A typed name without a suffix gets .pdf.
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    dialog->setLabelText(QFileDialog::Accept, tr("Save"));
    m_dialog = dialog;
    connect(dialog, &QFileDialog::fileSelected, this, &DataReportJob::savePdf);
    connect(dialog, &QDialog::rejected, this,
            [this] { emit finished(ReportStatus::failure(ReportError::Cancelled, tr("No file chosen.")), QString()); });
    dialog->open();
}

void DataReportJob::savePdf(const QString &fileName)
{
    m_fileName = fileName;
    // The work runs on another thread, so it captures copies of these values and opens its own
    // connection instead of touching the job's members.
    const DatabaseConfig database = m_database;
    const TestInfoRow info = m_info;
    const QList<RunGap> gaps = m_gaps;
    auto work = [database, info, gaps, fileName](const ProgressCallback &progress) -> ReportStatus {
        DatabaseConnection connection(database);
        if (!connection.open())
            return ReportStatus::failure(ReportError::Database, connection.lastError());
        try {
            // The qualification and seal record is read here on the worker, since start skipped it
            // for a test this long.
            const QVector<LabelledValue> record = readDataReportRecord(&connection, info.testId);
            DatabaseSampleSource samples(&connection, info.testId, DatabaseSampleSource::Order::ByRampStepTime);
            return writeDataReportPdf(fileName, info, samples, progress, gaps, record);
        } catch (const StoreError &e) {
            return ReportStatus::failure(ReportError::Database, e.text());
        }
    };
    m_background = new BackgroundReport(qobject_cast<QWidget *>(parent()),
                                        tr("Writing the detail report of \"%1\"...").arg(m_info.testName), work);
    connect(m_background, &BackgroundReport::finished, this, &DataReportJob::done);
    m_background->start();
}

void DataReportJob::done(const ReportStatus &status)
{
    // deleteLater, because this slot runs from the BackgroundReport's own finished signal.
    if (m_background)
        m_background->deleteLater();
    // Only a saved report with m_openWhenDone set is opened, and a failure to open it is a warning
    // while the status stays ok; a cancelled save shows nothing.
    if (status.ok() && m_openWhenDone && !QDesktopServices::openUrl(QUrl::fromLocalFile(m_fileName)))
        warn(tr("The report was saved as %1, but no PDF viewer could open it.")
                 .arg(QDir::toNativeSeparators(m_fileName)));
    else if (!status.ok() && status.error != ReportError::Cancelled)
        warn(status.detail);
    emit finished(status, m_fileName);
}

void DataReportJob::warn(const QString &text)
{
    // The box opens window-modal and deletes itself on close, so warn returns at once.
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Detail Report"), text, QMessageBox::Ok,
                                qobject_cast<QWidget *>(parent()));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace reports::ui
