/*
 * Builds the brief test report as a list of text lines: title, test details, description,
 * interruptions, additives, comments, the results table with page-break markers, and the review
 * block. Additive lines are stored as cell rows, which carry a marked layout of each value's
 * offset, length and column ahead of the plain text. rowCells gets the cells back from such a line
 * so that a drawn page can put each value under its heading, while plainLine strips the layout for
 * text output. briefReportText joins the lines into file text, turning page-break markers into
 * form feeds. writeTextReportFile writes that text through QSaveFile, so a failed write is
 * cancelled and never committed.
 */
#include "briefreport.h"
#include "reportblocks.h"
#include "store/wholefile.h"
#include "rheology/numberformat.h"
#include <QRegularExpression>
#include <QSaveFile>

using namespace store;

namespace reports {

namespace {

// Ten labels of one width, matched by index to the values built in briefReportPageLines.
const char *const kInfoLabels[] = {
    "Experiment                 Test Name:             ", "                           Fluid ID:              ",
    "                           Test Time:             ", "                           Researcher Name:       ",
    "                           Rotor Number:          ", "                           Bob Number:            ",
    "                           Bob Radius (cm):       ", "                           Bob Effective Length : ",
    "                           Pre-Test pH:           ", "                           Post-Test pH:          ",
};

const char *const kResultsHeader[] = {
    "     Elapsed                    Coef.                  Calc.  Viscosity (cP) pH",
    "Shear  Time  Temp.   n'    K'   Detn.     Kv     K'slot via K' slot at (s^-1)   ",
    "Ramp  (min)   (F)               (R^2)   (lbf-s^n/ft^2)   40     100    170     ",
};

// Rows per printed page of the results: a new page follows rows 39, 79, ...
constexpr int kRowsPerPage = 40;

// A cell row starts with this mark, then "offset:length@column" per cell
// (offsets into the plain text) and the mark again, then the plain text.
constexpr QChar kCellRowMark(0x1E);

const QString kAdditivesHeading =
    QStringLiteral("Additives              Concentration           Units          Lot Number");

// "\r\n" comes first in the pattern so that a Windows line end is one break, not two. Empty text
// still gives one empty line.
QStringList textLines(const QString &text)
{
    return text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
}

QString field(double value, const char *pattern, int blanksAfter)
{
    return formatNumber(value, QLatin1String(pattern)) + QString(blanksAfter, QLatin1Char(' '));
}

} // namespace

QString briefResultLine(int rampNo, const rheology::RampResult *r)
{
    // The ramp number always has two digits, so ramp 7 prints as "07"; without a result the line
    // holds only that number.
    QString line = formatNumber(rampNo, QStringLiteral("00"));
    if (!r)
        return line;
    // A rejected fit has no derived values; the table shows "N/A" there,
    // which reads as 0.
    const bool ok = r->accepted;
    line += QStringLiteral("   ");
    // closingTime is in seconds: 1830 s gives 30.5 min before formatting.
    line += field(r->closingTime / 60.0, "000.", 2);
    line += field(r->temperature, "000.0", 1);
    line += field(r->nPrime, "0.000", 1);
    line += field(ok ? toLbfPer100SqFt(r->kPrime) : 0.0, "0.00000", 1);
    line += field(ok ? r->rSquared : 0.0, "0.000", 2);
    line += field(ok ? toLbfPer100SqFt(r->kv) : 0.0, "0.0000", 2);
    line += field(ok ? toLbfPer100SqFt(r->kSlot) : 0.0, "0.0000", 4);
    line += field(ok ? r->visc40 : 0.0, "00.", 4);
    line += field(ok ? r->visc100 : 0.0, "00.", 4);
    line += field(ok ? r->visc170 : 0.0, "00.", 2);
    line += formatNumber(r->pH, QStringLiteral("#0.0"));
    return line;
}

QStringList briefInterruptionLines(const QList<RunGap> &gaps)
{
    if (gaps.isEmpty())
        return {};
    // Clock times follow the locale, so their column takes the widest.
    QStringList fromClock;
    // Starts at the width of the "From" heading, then widens to the longest start time.
    qsizetype clockWidth = 4;
    for (const RunGap &g : gaps) {
        fromClock << generalDateTime(g.fromTime);
        clockWidth = std::max(clockWidth, fromClock.last().size());
    }
    const auto row = [clockWidth](const QString &no, const QString &from, const QString &to, const QString &duration,
                                  const QString &fromTime, const QString &toTime) {
        // Each column is padded to a fixed width and the trailing blanks are trimmed away; the
        // start-time column takes the widest time plus three blanks.
        return (no.leftJustified(5) + from.leftJustified(12) + to.leftJustified(10) + duration.leftJustified(11)
                + fromTime.leftJustified(clockWidth + 3) + toTime)
            .trimmed();
    };
    QStringList lines;
    lines << QString() << QStringLiteral("Interruptions") << QString()
          << row(QStringLiteral("No."), QStringLiteral("From (min)"), QStringLiteral("To (min)"),
                 QStringLiteral("Duration"), QStringLiteral("From"), QStringLiteral("To"));
    for (qsizetype i = 0; i < gaps.size(); ++i) {
        const RunGap &g = gaps.at(i);
        // Interruptions are numbered from 1, and their bounds are given in minutes (from and to
        // divided by 60).
        lines << row(formatNumber(double(i + 1), QStringLiteral("00")),
                     formatNumber(g.from / 60, QStringLiteral("000.00")),
                     formatNumber(g.to / 60, QStringLiteral("000.00")), elapsedText(g.seconds()), fromClock.at(i),
                     generalDateTime(g.toTime));
    }
    return lines;
}

QString cellRow(const QString &plainText, const QList<TextCell> &cells)
{
    QString layout;
    qsizetype from = 0;
    for (const TextCell &cell : cells) {
        // Each search begins after the previous match, so a repeated value maps to its own later
        // position. If any cell is not found, the line is returned as plain text with no layout.
        const qsizetype at = plainText.indexOf(cell.text, from);
        if (at < 0)
            return plainText;
        // For plain text "HCl" + four blanks + "15.00", the second cell gives "7:5@c," where c is
        // its column.
        layout += QStringLiteral("%1:%2@%3,").arg(at).arg(cell.text.size()).arg(cell.column);
        from = at + cell.text.size();
    }
    return kCellRowMark + layout + kCellRowMark + plainText;
}

QList<TextCell> rowCells(const QString &line)
{
    if (!line.startsWith(kCellRowMark))
        return {};
    // A line with a single mark has no closed layout and yields no cells.
    const qsizetype end = line.indexOf(kCellRowMark, 1);
    if (end < 0)
        return {};
    const QString plain = line.mid(end + 1);
    QList<TextCell> cells;
    static const QRegularExpression entry(QStringLiteral("(\\d+):(\\d+)@(\\d+),"));
    for (auto it = entry.globalMatch(QStringView(line).mid(1, end - 1)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Offsets and lengths refer to the plain text after the second mark, not to the whole
        // line.
        cells.append({m.captured(3).toInt(), plain.mid(m.captured(1).toInt(), m.captured(2).toInt())});
    }
    return cells;
}

QString plainLine(const QString &line)
{
    if (!line.startsWith(kCellRowMark))
        return line;
    const qsizetype end = line.indexOf(kCellRowMark, 1);
    return end < 0 ? line : line.mid(end + 1);
}

QStringList briefReportLines(const TestReportData &data)
{
    // Same lines as the page version, with every cell layout stripped.
    QStringList lines = briefReportPageLines(data);
    for (QString &line : lines)
        line = plainLine(line);
    return lines;
}

QStringList briefReportPageLines(const TestReportData &data)
{
    const TestInfoRow &info = data.info;
    QStringList lines;
    lines << QStringLiteral("Test Report of KX720ph Viscometer.") << QString();

    const QString values[] = {
        info.testName,
        info.fluidId,
        generalDateTime(info.testTime),
        info.researcherName,
        info.rotorNo,
        info.bobNo,
        shortestNumber(info.bobRadius),
        shortestNumber(info.bobEffLength),
        shortestNumber(info.pretestPH),
        shortestNumber(info.posttestPH),
    };
    for (int i = 0; i < 10; ++i)
        lines << QLatin1String(kInfoLabels[i]) + values[i];

    // The safety text serves twice: under Description, and again under Comments.
    const QStringList notes = textLines(info.safety);
    lines << QString() << QStringLiteral("Description:") << notes;
    lines << briefInterruptionLines(data.gaps);

    lines << QString() << kAdditivesHeading << QString();
    // The text keeps its four blanks between values; drawn, each value
    // starts under its heading.
    const QString gap(4, QLatin1Char(' '));
    // Each value's column is where its heading starts, so a drawn value lines up under its
    // heading.
    const int columns[] = {0, int(kAdditivesHeading.indexOf(QLatin1String("Concentration"))),
                           int(kAdditivesHeading.indexOf(QLatin1String("Units"))),
                           int(kAdditivesHeading.indexOf(QLatin1String("Lot Number")))};
    for (const TestAdditiveRow &a : data.additives) {
        const QString values[] = {a.additiveName, formatNumber(a.concentration, QStringLiteral("00.00")), a.unit,
                                  a.lotNo};
        QList<TextCell> cells;
        for (int i = 0; i < 4; ++i)
            cells.append({columns[i], values[i]});
        lines << cellRow(values[0] + gap + values[1] + gap + values[2] + gap + values[3], cells);
    }

    // textLines always returns at least one line, so first() has an element; the first line joins
    // the Comments label and the rest follow below it.
    lines << QString() << QStringLiteral("Comments         ") + notes.first() << notes.mid(1);

    lines << QString() << QString() << QStringLiteral("Results") << QString();
    for (const char *h : kResultsHeader)
        lines << QLatin1String(h);
    lines << QString();

    const int rows = data.resultRowCount();
    for (int k = 1; k <= rows; ++k) {
        lines << briefResultLine(k, data.resultForRamp(k));
        // A break follows row k when k + 1 is a multiple of 40, that is after rows 39, 79 and so
        // on, but never after the last row: with 79 rows only row 39 is followed by one.
        if ((k + 1) % kRowsPerPage == 0 && k < rows)
            lines << kPageBreak;
    }
    lines << reviewBlockLines(data);
    return lines;
}

QString briefReportText(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines) {
        if (line == kPageBreak)
            text += QLatin1Char('\f');
        else
            text += plainLine(line) + QLatin1Char('\n');
    }
    return text;
}

ReportStatus writeTextReportFile(const QString &fileName, const QStringList &lines)
{
    // The target is checked before anything is opened or written.
    if (const ReportStatus target = checkOutputFile(fileName); !target.ok())
        return target;
    QSaveFile file(fileName);
    QString why;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        why = file.errorString();
    } else if (file.write(briefReportText(lines).toUtf8()) < 0) {
        why = file.errorString();
        file.cancelWriting();
    } else {
        // A failed commit that gives no reason still gets one, so the failure is reported.
        if (!commitWholeFile(file, &why) && why.isEmpty())
            why = QStringLiteral("the file could not be completed");
    }
    if (!why.isEmpty())
        return ReportStatus::failure(ReportError::CannotWrite,
                                     QStringLiteral("Cannot write \"%1\": %2").arg(fileName, why));
    // An empty reason means the file was committed whole; the default status reports success.
    return {};
}

} // namespace reports
