/*
 * Paints line-based text reports onto paged devices and writes them as a PDF. Each line is a
 * page-break marker, a cell row that rowCells splits into cells placed by cellPositions, or plain
 * text. paintTextPages first shrinks the font until the widest line as drawn fits the page width,
 * then flows the lines down the pages. writeTextReportPdf drives it through a QPdfWriter on a
 * QSaveFile, so the file appears only after a successful commit.
 */
#include "textreportpainter.h"
#include "store/wholefile.h"
#include "pagesetup.h"
#include "reports/briefreport.h"
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

using namespace store;

namespace reports {

QList<qreal> cellPositions(const QList<TextCell> &cells, const QFontMetricsF &metrics)
{
    // Character columns of a monospaced font; a cell too long for its
    // column pushes the next one on, a blank apart.
    const qreal columnWidth = metrics.horizontalAdvance(QLatin1Char(' '));
    QList<qreal> positions;
    qreal end = 0;
    // Example with 10-unit blanks: cells at columns 0 and 5, the first 80 units wide. The second
    // would start at 50, but the first ends at 80, so it starts at 90. The first cell always
    // starts at its own column.
    for (const TextCell &cell : cells) {
        const qreal x =
            positions.isEmpty() ? cell.column * columnWidth : std::max(cell.column * columnWidth, end + columnWidth);
        positions << x;
        end = x + metrics.horizontalAdvance(cell.text);
    }
    return positions;
}

namespace {

// Width of a line as drawn: the start of the last cell plus that cell's width, or the plain text's
// width.
qreal drawnWidth(const QString &line, const QFontMetricsF &metrics)
{
    const QList<TextCell> cells = rowCells(line);
    if (cells.isEmpty())
        return metrics.horizontalAdvance(plainLine(line));
    return cellPositions(cells, metrics).last() + metrics.horizontalAdvance(cells.last().text);
}

} // namespace

QFont briefReportFont()
{
    QFont font(QStringLiteral("Courier"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSizeF(12);
    return font;
}

void paintTextPages(QPainter &painter, QPagedPaintDevice &device, const QStringList &lines, const QFont &baseFont)
{
    QFont font = baseFont;
    // The widest line as drawn: a stand-in for a missing monospaced font
    // need not give every character the same width.
    auto widest = [&](const QFont &f) {
        const QFontMetricsF metrics(f, &device);
        qreal width = 0;
        for (const QString &line : lines)
            width = std::max(width, drawnWidth(line, metrics));
        return width;
    };
    const qreal needed = widest(font);
    if (needed > device.width() && needed > 0) {
        font.setPointSizeF(std::max(6.0, font.pointSizeF() * device.width() / needed));
        // Glyph widths do not scale exactly with the point size.
        for (int tries = 0; tries < 8 && font.pointSizeF() > 6.0 && widest(font) > device.width(); ++tries)
            font.setPointSizeF(std::max(6.0, font.pointSizeF() * 0.97));
    }
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetricsF metrics(font, &device);
    const qreal lineHeight = metrics.lineSpacing();
    const qreal pageHeight = device.height();

    qreal y = 0;
    bool pageEmpty = true;
    for (const QString &line : lines) {
        // A page break resets pageEmpty, so the next line is drawn there and never triggers
        // another new page.
        if (line == kPageBreak) {
            device.newPage();
            y = 0;
            pageEmpty = true;
            continue;
        }
        // A new page is only taken when the page already holds a line, so a line taller than a
        // page is drawn rather than looping over empty pages.
        if (!pageEmpty && y + lineHeight > pageHeight) {
            device.newPage();
            y = 0;
        }
        const qreal baseline = y + metrics.ascent();
        if (const QList<TextCell> cells = rowCells(line); !cells.isEmpty()) {
            const QList<qreal> xs = cellPositions(cells, metrics);
            for (qsizetype i = 0; i < cells.size(); ++i)
                painter.drawText(QPointF(xs.at(i), baseline), cells.at(i).text);
        } else {
            painter.drawText(QPointF(0, baseline), plainLine(line));
        }
        y += lineHeight;
        pageEmpty = false;
    }
}

ReportStatus writeTextReportPdf(const QString &fileName, const QStringList &lines, const QString &title)
{
    if (const ReportStatus target = checkOutputFile(fileName); !target.ok())
        return target;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return ReportStatus::failure(ReportError::CannotWrite,
                                     QStringLiteral("Cannot write \"%1\": %2").arg(fileName, file.errorString()));
    {
        QPdfWriter writer(&file);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Rovudaze"));
        writer.setPageSize(defaultReportPageSize());
        applyReportMargins(writer);
        QPainter painter;
        if (!painter.begin(&writer)) {
            file.cancelWriting();
            return ReportStatus::failure(ReportError::CannotWrite, QStringLiteral("Cannot start the PDF document."));
        }
        paintTextPages(painter, writer, lines);
        painter.end();
    }
    // The file replaces the target only if this commit succeeds; the reason for a failure is
    // passed back in the message.
    if (QString why; !commitWholeFile(file, &why))
        return ReportStatus::failure(ReportError::CannotWrite,
                                     QStringLiteral("Cannot write \"%1\": %2").arg(fileName, why));
    return {};
}

} // namespace reports
