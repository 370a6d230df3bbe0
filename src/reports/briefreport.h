#pragma once
#include "reportdata.h"
#include <QStringList>

// The brief report: fixed-width text lines meant for a monospaced font, so
// that columns line up by character count alone.
namespace reports {

// A line holding only this marks the start of a new page.
inline const QString kPageBreak = QStringLiteral("\f");

// The report as plain text lines.
QStringList briefReportLines(const TestReportData &data);

// The same lines for drawing on pages: the additive rows are cell rows, so
// that each value is drawn under its heading while the text keeps its own
// spacing.
QStringList briefReportPageLines(const TestReportData &data);

// A cell of a drawn row: its text and the character column it starts at.
struct TextCell
{
    int column = 0;
    QString text;
    friend bool operator==(const TextCell &, const TextCell &) = default;
};

// A line that carries both its plain text and the cells it is drawn as.
// The cells are parts of the plain text (each found at or after the end
// of the one before).
QString cellRow(const QString &plainText, const QList<TextCell> &cells);
// The cells of a cell row; empty for any other line.
QList<TextCell> rowCells(const QString &line);
// What a line reads as text: a cell row's plain text, any other line itself.
QString plainLine(const QString &line);

// One results-table row of the report; a ramp without a result shows only
// its number.
QString briefResultLine(int rampNo, const rheology::RampResult *result);

// The interruptions section: a blank line, its title, the column header and
// one line per gap; nothing for a test that ran without one.
QStringList briefInterruptionLines(const QList<store::RunGap> &gaps);

// The lines as a plain text file: one line each, a form feed for a page break.
QString briefReportText(const QStringList &lines);

// Writes briefReportText() as UTF-8; the file appears only when complete.
ReportStatus writeTextReportFile(const QString &fileName, const QStringList &lines);

} // namespace reports
