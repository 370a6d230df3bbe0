/*
 * Prints or saves the brief report's prepared text lines, each job a child of the parent widget
 * and driven by a dialog opened window-modal. BriefReportPrintJob hands its QPrinter to a print
 * dialog and, once that is accepted, refuses a forbidden output file before painting the requested
 * copies. BriefReportSaveJob asks for a file and writes text or PDF by its suffix. Both report the
 * outcome through their finished signal, and a refusal or failure is also shown in a message box.
 */
#include "briefreportui.h"
#include "reportfiledialog.h"
#include "reports/briefreport.h"
#include "reports/paint/pagesetup.h"
#include "reports/paint/textreportpainter.h"
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>

using namespace store;

namespace reports::ui {

QString briefReportFileName(const QString &testName)
{
    QString base = testName.trimmed();
    // Each character forbidden in file names becomes an underscore: "A/B" gives "A_B brief
    // report.pdf".
    for (QChar &c : base)
        if (QStringLiteral("<>:\"/\\|?*").contains(c))
            c = QLatin1Char('_');
    return base + QObject::tr(" brief report.pdf");
}

BriefReportPrintJob::BriefReportPrintJob(QWidget *parent, const QStringList &lines, const QString &testName,
                                         const QString &folder)
    : QObject(parent),
      m_lines(lines),
      m_printer(new QPrinter(QPrinter::HighResolution))
{
    m_printer->setDocName(testName);
    // The printer's own paper; without a printer, the locale's, and the
    // file the dialog offers is the test's in the reports folder rather
    // than print.pdf in the home folder.
    if (QPrinterInfo::defaultPrinter().isNull()) {
        m_printer->setPageSize(defaultReportPageSize());
        // A blank test name leaves the dialog's own default file; an empty folder falls back to
        // reportsFolder of a default DatabaseConfig.
        if (!testName.trimmed().isEmpty())
            m_printer->setOutputFileName(QDir(folder.isEmpty() ? reportsFolder(DatabaseConfig()) : folder)
                                             .filePath(briefReportFileName(testName)));
    }
}

BriefReportPrintJob::~BriefReportPrintJob()
{
    // m_dialog is a QPointer, so it is null once the dialog has closed and deleted itself; only a
    // dialog that is still open is deleted here.
    delete m_dialog;
    delete m_printer;
}

void BriefReportPrintJob::start()
{
    auto *dialog = new QPrintDialog(m_printer, qobject_cast<QWidget *>(parent()));
    dialog->setWindowTitle(tr("Print Brief Report"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    connect(dialog, &QDialog::accepted, this, &BriefReportPrintJob::accepted);
    // Cancel reports zero documents printed.
    connect(dialog, &QDialog::rejected, this, [this] { emit finished(0); });
    dialog->open();
}

void BriefReportPrintJob::accepted()
{
    // "Print to file" names a file like a save dialog does.
    if (!m_printer->outputFileName().isEmpty()) {
        // A refused file stops before any painting; the warning box opens and finished still
        // fires, with zero.
        if (const ReportStatus target = checkOutputFile(m_printer->outputFileName()); !target.ok()) {
            auto *box = new QMessageBox(QMessageBox::Warning, tr("Print Brief Report"), target.detail, QMessageBox::Ok,
                                        qobject_cast<QWidget *>(parent()));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
            emit finished(0);
            return;
        }
    }
    emit finished(printTo(*m_printer, m_lines));
}

int BriefReportPrintJob::printCopies(const QStringList &lines, int copies,
                                     const std::function<QPagedPaintDevice *(int)> &deviceForCopy)
{
    int done = 0;
    // The first device that is missing, cannot be begun or cannot be ended stops the loop, so the
    // count covers only the copies finished before it.
    for (int copy = 1; copy <= copies; ++copy) {
        QPagedPaintDevice *device = deviceForCopy(copy);
        if (!device)
            break;
        applyReportMargins(*device);
        QPainter painter;
        if (!painter.begin(device))
            break;
        paintTextPages(painter, *device, lines);
        if (!painter.end())
            break;
        ++done;
    }
    return done;
}

int BriefReportPrintJob::printTo(QPrinter &printer, const QStringList &lines)
{
    // printTo is public and static and can be called without accepted, so the target is checked
    // here as well.
    if (!printer.outputFileName().isEmpty() && !checkOutputFile(printer.outputFileName()).ok())
        return 0;
    // A copy count below 1 is taken as 1.
    const int copies = std::max(1, printer.copyCount());
    // The copies are made here, one document each; the printer must not
    // multiply them again.
    printer.setCopyCount(1);
    if (printer.outputFileName().isEmpty())
        return printCopies(lines, copies, [&](int) { return static_cast<QPagedPaintDevice *>(&printer); });

    // For a file, all copies become one document with a page break between them: 3 copies give
    // lines, break, lines, break, lines, and that one document counts as 3 on success and as 0 on
    // failure.
    QStringList all;
    for (int copy = 1; copy <= copies; ++copy) {
        if (copy > 1)
            all << kPageBreak;
        all << lines;
    }
    return printCopies(all, 1, [&](int) { return static_cast<QPagedPaintDevice *>(&printer); }) == 1 ? copies : 0;
}

BriefReportSaveJob::BriefReportSaveJob(QWidget *parent, const QStringList &lines, const QString &testName,
                                       const QString &folder)
    : QObject(parent),
      m_lines(lines),
      m_testName(testName),
      m_folder(folder)
{}

void BriefReportSaveJob::start()
{
    const QString pdfFilter = tr("PDF document (*.pdf)");
    const QString textFilter = tr("Plain text (*.txt)");
    const QString folder = m_folder.isEmpty() ? reportsFolder(DatabaseConfig()) : m_folder;
    auto *dialog = newReportSaveDialog(qobject_cast<QWidget *>(parent()), tr("Save Brief Report"), folder,
                                       briefReportFileName(m_testName), pdfFilter + QStringLiteral(";;") + textFilter);
    m_dialog = dialog;
    connect(dialog, &QFileDialog::fileSelected, this, [this, dialog, textFilter](QString file) {
        // The chosen filter adds a suffix only when the typed name has none; a name with its own
        // suffix keeps it, and saveTo then goes by that suffix.
        const bool text = dialog->selectedNameFilter() == textFilter;
        if (QFileInfo(file).suffix().isEmpty())
            file += text ? QStringLiteral(".txt") : QStringLiteral(".pdf");
        const bool saved = saveTo(file);
        emit finished(saved, file);
    });
    connect(dialog, &QDialog::rejected, this, [this] { emit finished(false, QString()); });
    dialog->open();
}

bool BriefReportSaveJob::saveTo(const QString &fileName)
{
    // Only a .txt ending, in any case, gives text: report.TXT is text, and report.doc becomes a
    // PDF.
    const bool text = fileName.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive);
    const ReportStatus status =
        text ? writeTextReportFile(fileName, m_lines) : writeTextReportPdf(fileName, m_lines, m_testName);
    if (!status.ok()) {
        auto *box = new QMessageBox(QMessageBox::Warning, tr("Save Brief Report"), status.detail, QMessageBox::Ok,
                                    qobject_cast<QWidget *>(parent()));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
    return status.ok();
}

} // namespace reports::ui
