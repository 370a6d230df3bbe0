/*
 * Main-window entry points for the report commands. Each one first checks the test id through
 * requireOpenTest. It then creates its job with the window as parent, ties the job's finished
 * signal to its own deleteLater, starts it and returns it. The returned pointer stays valid only
 * until the event loop handles that deletion.
 */
#include "reportcommands.h"
#include "briefreportui.h"
#include "datareportjob.h"
#include "excelexportjob.h"
#include "reportfiledialog.h"
#include "reports/briefreport.h"
#include <QMessageBox>

using namespace store;

namespace reports::ui {

bool requireOpenTest(QWidget *window, qint64 testId)
{
    // Only a positive id counts as a stored test; zero or a negative id shows the message.
    if (testId > 0)
        return true;
    auto *box =
        new QMessageBox(QMessageBox::Information, QObject::tr("KX720pH"), kNoTestMessage, QMessageBox::Ok, window);
    box->setObjectName(QStringLiteral("noTestMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the caller gets false while the message is still on screen.
    box->open();
    return false;
}

BriefReportPrintJob *printBriefReport(QWidget *window, const TestReportData &data, const QString &folder)
{
    if (!requireOpenTest(window, data.info.testId))
        return nullptr;
    // The page lines are built from the data before the job starts, and the caller's folder (empty
    // by default) is passed through unchanged.
    auto *job = new BriefReportPrintJob(window, briefReportPageLines(data), data.info.testName, folder);
    QObject::connect(job, &BriefReportPrintJob::finished, job, &QObject::deleteLater);
    job->start();
    return job;
}

BriefReportSaveJob *saveBriefReport(QWidget *window, const DatabaseConfig &database, const TestReportData &data)
{
    if (!requireOpenTest(window, data.info.testId))
        return nullptr;
    // Unlike printing, the save dialog always starts in the reports folder worked out from the
    // database configuration.
    auto *job = new BriefReportSaveJob(window, briefReportPageLines(data), data.info.testName, reportsFolder(database));
    QObject::connect(job, &BriefReportSaveJob::finished, job, &QObject::deleteLater);
    job->start();
    return job;
}

ExcelExportJob *exportExcel(QWidget *window, const DatabaseConfig &database, const TestReportData &data)
{
    if (!requireOpenTest(window, data.info.testId))
        return nullptr;
    auto *job = new ExcelExportJob(window, database, data);
    QObject::connect(job, &ExcelExportJob::finished, job, &QObject::deleteLater);
    job->start();
    return job;
}

DataReportJob *showDataReport(QWidget *window, const DatabaseConfig &database, const TestInfoRow &info)
{
    if (!requireOpenTest(window, info.testId))
        return nullptr;
    // Only the information row is passed; the job reads its samples through its own connection.
    auto *job = new DataReportJob(window, database, info);
    QObject::connect(job, &DataReportJob::finished, job, &QObject::deleteLater);
    job->start();
    return job;
}

} // namespace reports::ui
