/*
 * Drives the report commands as the main window does: brief report printing and saving, the Excel
 * export and the data report, each built as a job on a throwaway widget. initTestCase stores two
 * tests in a shared database, a short one and one longer than the data report preview, so it must
 * run before the other slots. Each slot either starts a job, checks the dialog it offers and
 * rejects it, or calls the job's direct write method and reads the file back through pdftotext or
 * XlsxSheet. The Excel export and the PDF save of the data report finish asynchronously, so their
 * result is awaited from the ReportStatus carried by the job's finished signal.
 */
#include "../reportfixture.h"
#include "../xlsxsheet.h"
#include "reports/briefreport.h"
#include "reports/ui/briefreportui.h"
#include "reports/ui/datareportjob.h"
#include "reports/ui/excelexportjob.h"
#include "reports/ui/reportcommands.h"
#include "support/testdatabase.h"
#include <QFileDialog>
#include <QMessageBox>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QDir>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace store;

using namespace reports;
using namespace reports::ui;

namespace {

// Unlike the flow text used elsewhere, -layout keeps the page's columns and line breaks, and the
// output is not simplified, so counts and relative positions of strings can be checked.
QString pdfText(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // On a timeout the output read so far, possibly empty, is returned, so the checks that follow
    // fail instead of hanging.
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A test id of 0 stands for no open test, which every report command refuses; any other id gives
// enough information and one accepted ramp for a brief report to be drawn.
TestReportData reportData(qint64 testId)
{
    TestReportData d;
    d.info.testId = testId;
    d.info.testName = QStringLiteral("Borate XL");
    d.info.safety = QStringLiteral("notes");
    d.ramps.lastRamp = 1;
    rheology::RampResult r;
    r.rampNo = 1;
    r.accepted = true;
    r.nPrime = 0.5;
    d.ramps.results << r;
    return d;
}

} // namespace

class TestReportUi : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    TestDatabase m_db;
    qint64 m_small = 0; // a few samples
    // previewLimit + 1 samples, one more than the data report shows in its print preview, which
    // sends that report to the background PDF path.
    qint64 m_large = 0; // more than the preview takes

    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_db.isValid());
        TestInfoRow info;
        info.testName = QStringLiteral("Borate XL");
        std::vector<TestResultRow> few;
        // Thirty samples in three groups of ten (1 + i / 10 gives 1, 2, 3); the third value falls
        // from 300 to 10 as i rises, so reports that sort by time list these rows in the opposite
        // order from their insertion.
        for (int i = 0; i < 30; ++i)
            few.push_back(makeSample(1 + i / 10, i % 10, 10.0 * (30 - i), 70, 100, 40, 1, 7));
        m_small = storeTest(m_db.connection(), info, {}, few);
        info.testName = QStringLiteral("Long run");
        std::vector<TestResultRow> many;
        for (qint64 i = 0; i < DataReportJob::previewLimit + 1; ++i)
            many.push_back(makeSample(1, 0, double(i), 70, 100, 40, 0, 7));
        m_large = storeTest(m_db.connection(), info, {}, many);
    }

    void noOpenTestRefusesEveryReport()
    {
        QWidget window;
        TestReportData none = reportData(0);
        QVERIFY(!printBriefReport(&window, none));
        QVERIFY(!saveBriefReport(&window, m_db.config(), none));
        QVERIFY(!exportExcel(&window, m_db.config(), none));
        QVERIFY(!showDataReport(&window, m_db.config(), none.info));
        // Each refusal leaves its message box as a child of the window, named so that it can be
        // found here; one box for each of the four commands.
        const auto boxes = window.findChildren<QMessageBox *>(QStringLiteral("noTestMessage"));
        QCOMPARE(boxes.size(), 4);
        QCOMPARE(boxes.first()->text(),
                 QStringLiteral("Currently no valid test selected.  Please first open a saved test."));
    }

    void cancelInThePrintDialogPrintsNothing()
    {
        QWidget window;
        BriefReportPrintJob job(&window, briefReportLines(reportData(1)));
        QSignalSpy finished(&job, &BriefReportPrintJob::finished);
        job.start();
        auto *dialog = qobject_cast<QDialog *>(job.dialog());
        QVERIFY(dialog);
        dialog->reject();
        // Rejecting emits finished at once, with 0 for nothing printed, so no wait is needed.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), 0);
    }

    // Without a printer the dialog offers the test's PDF in the reports
    // folder, not print.pdf in the home folder.
    void printDialogOffersTheTestsFileInReports_data()
    {
        QTest::addColumn<QString>("testName");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain name") << QStringLiteral("Gel 30") << QStringLiteral("Gel 30 brief report.pdf");
        // The slash is replaced because it would make a path separator in the file name, while the
        // document name keeps the test name unchanged.
        QTest::newRow("name with a slash") << QStringLiteral("HPG 40/2") << QStringLiteral("HPG 40_2 brief report.pdf");
    }

    void printDialogOffersTheTestsFileInReports()
    {
        QFETCH(QString, testName);
        QFETCH(QString, file);
        // With a default printer the dialog starts on that printer and no output file name is set,
        // so the check below would not apply.
        if (!QPrinterInfo::defaultPrinter().isNull())
            QSKIP("a printer is installed: the dialog offers it first");
        QTemporaryDir reports;
        QWidget window;
        BriefReportPrintJob job(&window, briefReportLines(reportData(1)), testName, reports.path());
        job.start();
        auto *dialog = qobject_cast<QPrintDialog *>(job.dialog());
        QVERIFY(dialog);
        QCOMPARE(dialog->printer()->outputFileName(), QDir(reports.path()).filePath(file));
        QCOMPARE(dialog->printer()->docName(), testName);
        dialog->reject();
    }

    // Three copies are three documents, each the whole report.
    void eachCopyItsOwnDocument()
    {
        const QStringList lines = briefReportLines(reportData(1));
        std::vector<std::unique_ptr<QPdfWriter>> writers;
        // printCopies asks the callback for a fresh device for each copy; the writers are kept so
        // that each device outlives the painting of its copy.
        const int done = BriefReportPrintJob::printCopies(lines, 3, [&](int copy) {
            writers.push_back(std::make_unique<QPdfWriter>(path(QStringLiteral("copy%1.pdf").arg(copy))));
            return writers.back().get();
        });
        QCOMPARE(done, 3);
        // Destroying the QPdfWriter objects finishes their files; pdftotext reads them only after
        // this.
        writers.clear();
        for (int copy = 1; copy <= 3; ++copy) {
            const QString text = pdfText(path(QStringLiteral("copy%1.pdf").arg(copy)));
            QCOMPARE(text.count(QStringLiteral("Test Report of KX720ph Viscometer.")), 1);
            QVERIFY(text.contains(QStringLiteral("Results")));
        }
    }

    // Printed to a file, the copies follow one another in that file.
    void copiesToAFileShareIt()
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path(QStringLiteral("copies.pdf")));
        printer.setCopyCount(3);
        // printTo paints every copy itself and returns how many it painted.
        QCOMPARE(BriefReportPrintJob::printTo(printer, briefReportLines(reportData(1))), 3);
        // The printer's copy count is reset to 1, so the copies are not multiplied a second time
        // by the printer.
        QCOMPARE(printer.copyCount(), 1);
        QCOMPARE(
            pdfText(path(QStringLiteral("copies.pdf"))).count(QStringLiteral("Test Report of KX720ph Viscometer.")), 3);
    }

    void saveBriefAsTextOrPdf()
    {
        QWidget window;
        BriefReportSaveJob job(&window, briefReportLines(reportData(1)), QStringLiteral("Borate XL"), m_dir.path());
        // The suffix of the path chooses the format: plain text here, PDF below.
        QVERIFY(job.saveTo(path(QStringLiteral("brief.txt"))));
        QFile text(path(QStringLiteral("brief.txt")));
        QVERIFY(text.open(QIODevice::ReadOnly));
        QVERIFY(text.readAll().startsWith("Test Report of KX720ph Viscometer.\n\n"));
        QVERIFY(job.saveTo(path(QStringLiteral("brief.pdf"))));
        QVERIFY(pdfText(path(QStringLiteral("brief.pdf"))).contains(QStringLiteral("Test Report of KX720ph")));
        // The dialog offers a name made from the test name.
        job.start();
        auto *dialog = qobject_cast<QFileDialog *>(job.dialog());
        QVERIFY(dialog);
        QVERIFY2(dialog->selectedFiles().value(0).endsWith(QStringLiteral("/Borate XL brief report.pdf")),
                 qPrintable(dialog->selectedFiles().value(0)));
        dialog->reject();
    }

    void excelExportAsksThenWrites()
    {
        QWidget window;
        ExcelExportJob job(&window, m_db.config(), reportData(m_small));
        job.setOpenWhenDone(false);
        QSignalSpy finished(&job, &ExcelExportJob::finished);
        job.start();
        auto *dialog = qobject_cast<QFileDialog *>(job.dialog());
        QVERIFY(dialog);
        QVERIFY2(dialog->selectedFiles().value(0).endsWith(QStringLiteral("/Borate XL.xlsx")),
                 qPrintable(dialog->selectedFiles().value(0)));
        dialog->reject();
        QCOMPARE(finished.size(), 1);
        // A rejected dialog ends the job with Cancelled, not with an error or a success.
        QCOMPARE(finished.first().first().value<ReportStatus>().error, ReportError::Cancelled);

        const QString file = path(QStringLiteral("export.xlsx"));
        // exportTo returns before the file is written; the second finished emission carries the
        // result.
        job.exportTo(file);
        QVERIFY(finished.wait(30000));
        const ReportStatus status = finished.last().first().value<ReportStatus>();
        QVERIFY2(status.ok(), qPrintable(status.detail));
        XlsxSheet sheet;
        QVERIFY2(sheet.load(file), qPrintable(sheet.error()));
        QCOMPARE(sheet.text("A18"), QStringLiteral("Ramp NO"));
        // Row 18 is the header of the sample table, followed by one row for each of the 30 samples
        // of m_small, so the last row is 48.
        QCOMPARE(sheet.lastRow(), 18 + 30);
        // 10 s shown in minutes, rounded to two decimals, gives 0.17.
        QCOMPARE(sheet.number("C19"), 0.17); // samples in time order: 10 s first
    }

    void excelExportCancelledMidway()
    {
        QWidget window;
        // The long test is used so that the export is still running when cancel is called.
        ExcelExportJob job(&window, m_db.config(), reportData(m_large));
        job.setOpenWhenDone(false);
        QSignalSpy finished(&job, &ExcelExportJob::finished);
        const QString file = path(QStringLiteral("cancelled.xlsx"));
        job.exportTo(file);
        // background() is already set right after exportTo, which is what lets the cancel reach
        // the running work.
        QVERIFY(job.background());
        job.background()->cancel();
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.last().first().value<ReportStatus>().error, ReportError::Cancelled);
        // A cancelled export leaves no partial file at the chosen path.
        QVERIFY(!QFile::exists(file));
        QVERIFY(window.findChildren<QMessageBox *>().isEmpty()); // a cancel is not an error
    }

    void shortTestOpensThePrintPreview()
    {
        QWidget window;
        TestInfoRow info = reportData(m_small).info;
        // The short test has fewer samples than previewLimit, so start() opens a print preview and
        // not a save dialog.
        DataReportJob job(&window, m_db.config(), info);
        job.start();
        auto *preview = qobject_cast<QPrintPreviewDialog *>(job.dialog());
        QVERIFY(preview);

        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path(QStringLiteral("preview.pdf")));
        // paint draws the same report the preview shows, here into a PDF so its text can be
        // checked.
        QVERIFY(job.paint(&printer).ok());
        const QString text = pdfText(path(QStringLiteral("preview.pdf")));
        QVERIFY(text.contains(QStringLiteral("KX720pH Viscosity Test Report")));
        QVERIFY(text.indexOf(QStringLiteral("1.67")) < text.indexOf(QStringLiteral("0.17"))); // ramp 1 before ramp 3
        preview->close();
    }

    void longTestIsWrittenToAPdfInTheBackground()
    {
        QWidget window;
        TestInfoRow info = reportData(m_large).info;
        info.testName = QStringLiteral("Long run");
        DataReportJob job(&window, m_db.config(), info);
        job.setOpenWhenDone(false);
        QSignalSpy finished(&job, &DataReportJob::finished);
        job.start();
        auto *dialog = qobject_cast<QFileDialog *>(job.dialog());
        QVERIFY(dialog);
        // The proposed name is the test name followed by " detail report.pdf".
        QVERIFY(dialog->selectedFiles().value(0).endsWith(QStringLiteral("/Long run detail report.pdf")));
        dialog->reject();
        QCOMPARE(finished.size(), 1);

        const QString file = path(QStringLiteral("long.pdf"));
        job.savePdf(file);
        // Sixty seconds, twice the other waits, because this report has more than previewLimit
        // samples to draw.
        QVERIFY(finished.wait(60000));
        QVERIFY(finished.last().first().value<ReportStatus>().ok());
        // The closing sentence of the report shows that the PDF was written to its last page.
        QVERIFY(pdfText(file).contains(QStringLiteral("Thank you for using the KX720pH viscometer.")));
    }

    // What the windows write goes through the same refusal as the command
    // line: a link in the reports folder to the open database is refused and
    // the database keeps every byte.
    void neverOntoTheDatabase_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("Save Brief Report as text") << "brief-text"
                                                   << ".txt";
        QTest::newRow("Save Brief Report as PDF") << "brief-pdf"
                                                  << ".pdf";
        QTest::newRow("Print Brief Report to a file") << "brief-print"
                                                      << ".pdf";
        QTest::newRow("Detail Report printed to a file") << "data-print"
                                                         << ".pdf";
        QTest::newRow("Detail Report saved as PDF") << "data-save"
                                                    << ".pdf";
        QTest::newRow("Export Excel") << "excel"
                                      << ".xlsx";
    }

    void neverOntoTheDatabase()
    {
        QFETCH(QString, way);
        QFETCH(QString, suffix);
        const QString database = m_db.config().file;
        const QString link = path(QStringLiteral("link-") + way + suffix);
        // A symbolic link in the reports folder whose target is the open database; every way below
        // writes through it.
        QVERIFY(QFile::link(database, link));
        auto bytes = [&] {
            QFile f(database);
            // An empty array on a failed open would make the final comparison meaningless, hence
            // the non-empty check below.
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray before = bytes();
        QVERIFY(!before.isEmpty());

        QWidget window;
        QString refusal;
        if (way == QLatin1String("brief-print")) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(link);
            // printTo returns a count of copies and no reason, so the reason is asked of
            // checkOutputFile, the check the writers go through.
            QCOMPARE(BriefReportPrintJob::printTo(printer, briefReportLines(reportData(m_small))), 0);
            refusal = checkOutputFile(link).detail;
        } else if (way.startsWith(QLatin1String("brief"))) {
            BriefReportSaveJob job(&window, briefReportLines(reportData(m_small)), QStringLiteral("Borate XL"),
                                   m_dir.path());
            // The brief report save is synchronous and reports its refusal in a message box on the
            // window.
            QVERIFY(!job.saveTo(link));
            auto *box = window.findChild<QMessageBox *>();
            QVERIFY(box);
            refusal = box->text();
        } else if (way == QLatin1String("data-print")) {
            DataReportJob job(&window, m_db.config(), reportData(m_small).info);
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(link);
            // Painting into the printer checks the output first and returns CannotWrite at once.
            const ReportStatus status = job.paint(&printer);
            QCOMPARE(status.error, ReportError::CannotWrite);
            refusal = status.detail;
        } else {
            // The spy is attached before exportTo or savePdf, so a finished signal emitted early
            // is not missed.
            QSignalSpy *finished = nullptr;
            std::unique_ptr<QObject> job;
            if (way == QLatin1String("excel")) {
                auto *excel = new ExcelExportJob(&window, m_db.config(), reportData(m_small));
                excel->setOpenWhenDone(false);
                job.reset(excel);
                finished = new QSignalSpy(excel, &ExcelExportJob::finished);
                excel->exportTo(link);
            } else {
                auto *data = new DataReportJob(&window, m_db.config(), reportData(m_small).info);
                data->setOpenWhenDone(false);
                job.reset(data);
                finished = new QSignalSpy(data, &DataReportJob::finished);
                data->savePdf(link);
            }
            // Declared after job, the spy is destroyed before the job it watches.
            const std::unique_ptr<QSignalSpy> spy(finished);
            QVERIFY(spy->wait(30000));
            const ReportStatus status = spy->last().first().value<ReportStatus>();
            QCOMPARE(status.error, ReportError::CannotWrite);
            refusal = status.detail;
        }
        QVERIFY2(refusal.contains(QStringLiteral("the database itself")), qPrintable(refusal));
        // The link itself is left as it was, not replaced by a regular file.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(bytes(), before);
    }
};

QTEST_MAIN(TestReportUi)
#include "tst_reportui.moc"
