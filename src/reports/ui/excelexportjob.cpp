/*
 * Lets the user save a test's samples as an Excel workbook and then opens it. start shows a
 * window-modal save dialog; choosing a file runs exportTo, and cancelling emits finished with a
 * Cancelled status. exportTo records the file name in m_fileName and hands the write to a
 * BackgroundReport worker. When the worker finishes, done reads m_fileName, shows any message and
 * emits finished with the status and that name.
 */
#include "excelexportjob.h"
#include "backgroundreport.h"
#include "reportfiledialog.h"
#include "reports/excelreport.h"
#include "store/databaseconnection.h"
#include "store/storeerror.h"
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

using namespace store;

namespace reports::ui {

ExcelExportJob::ExcelExportJob(QWidget *parent, const DatabaseConfig &database, const TestReportData &data)
    : QObject(parent),
      m_database(database),
      m_data(data)
{
    // The export only reads.
    m_database.readOnly = true;
}

void ExcelExportJob::start()
{
    // The dialog deletes itself when closed, and m_dialog, being a QPointer, then reads null.
    auto *dialog = newReportSaveDialog(qobject_cast<QWidget *>(parent()), tr("Export Excel"), reportsFolder(m_database),
                                       defaultExcelFileName(m_data.info.testName), tr("Excel workbook (*.xlsx)"));
    dialog->setDefaultSuffix(QStringLiteral("xlsx"));
    m_dialog = dialog;
    connect(dialog, &QFileDialog::fileSelected, this, &ExcelExportJob::exportTo);
    // A rejected dialog never reaches exportTo, so finished is emitted here; the report commands
    // delete the job on finished.
    connect(dialog, &QDialog::rejected, this,
            [this] { emit finished(ReportStatus::failure(ReportError::Cancelled, tr("No file chosen.")), QString()); });
    dialog->open();
}

void ExcelExportJob::exportTo(const QString &fileName)
{
    m_fileName = fileName;
    // The worker lambda captures these copies by value, so it never reads the job's members from
    // the worker thread.
    const DatabaseConfig database = m_database;
    const TestReportData data = m_data;
    auto work = [database, data, fileName](const ProgressCallback &progress) -> ReportStatus {
        // A connection of this thread's own: Qt SQL connections stay in the
        // thread that opened them.
        DatabaseConnection connection(database);
        // A failed open ends the work with a Database error that carries the connection's own
        // error text.
        if (!connection.open())
            return ReportStatus::failure(ReportError::Database, connection.lastError());
        try {
            // Samples are streamed in time order.
            DatabaseSampleSource samples(&connection, data.info.testId, DatabaseSampleSource::Order::ByTime);
            return writeExcelDetailReport(fileName, data, samples, progress);
        } catch (const StoreError &e) {
            return ReportStatus::failure(ReportError::Database, e.text());
        }
    };
    m_background = new BackgroundReport(qobject_cast<QWidget *>(parent()),
                                        tr("Exporting \"%1\" to Excel...").arg(m_data.info.testName), work);
    connect(m_background, &BackgroundReport::finished, this, &ExcelExportJob::done);
    m_background->start();
}

void ExcelExportJob::done(const ReportStatus &status)
{
    // done runs from the worker's finished signal, so the worker is deleted later rather than
    // inside its own emission.
    if (m_background)
        m_background->deleteLater();
    QWidget *window = qobject_cast<QWidget *>(parent());
    // The workbook opens only on success with m_openWhenDone set. A second message appears only
    // when the desktop cannot open it, and a cancelled export shows nothing.
    if (status.ok() && m_openWhenDone && !QDesktopServices::openUrl(QUrl::fromLocalFile(m_fileName))) {
        auto *box = new QMessageBox(QMessageBox::Information, tr("Export Excel"),
                                    tr("The workbook was saved as %1, but no spreadsheet program could open it.")
                                        .arg(QDir::toNativeSeparators(m_fileName)),
                                    QMessageBox::Ok, window);
        // Deleting on close and using open() rather than exec() keeps the box window-modal and
        // non-blocking, so finished is emitted straight away.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    } else if (!status.ok() && status.error != ReportError::Cancelled) {
        auto *box = new QMessageBox(QMessageBox::Warning, tr("Export Excel"), status.detail, QMessageBox::Ok, window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
    // Emitted in every case, even on failure, with whatever name exportTo recorded (empty if it
    // never ran).
    emit finished(status, m_fileName);
}

} // namespace reports::ui
