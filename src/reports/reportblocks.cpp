/*
 * Builds the qualification and seal blocks as label and value pairs: as untitled entries for the
 * data report's record, and as titled, wrapped text lines for the brief report. qualificationBlock
 * turns a requirement and result into the job requirement plus the qualification table's figure
 * columns from the peak on. sealBlock lists the approval or its absence, the digest, and a warning
 * when the rows were changed outside the program. readDataReportRecord loads both from the
 * database and passes them on.
 */
#include "reportblocks.h"
#include "qualify/qualificationtable.h"
#include <algorithm>

using namespace store;

namespace reports {

namespace {

// Columns of qualify::fields() from the peak on.
constexpr int kFirstFigure = 4;

// An empty figure shows as "-".
QString orNone(const QString &text)
{
    // As the command line's table shows a figure that never came.
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// The brief report's lines are at most as wide as its results header, so
// that these blocks never make its font smaller.
constexpr qsizetype kLineWidth = 80;

// "Label:  value", the value wrapped at blanks into its column; a word wider
// than the column (the digest) on a line of its own, whole, so it can be
// copied into a check.
QStringList labelledLines(const LabelledValue &entry, qsizetype labelWidth)
{
    // Example: with a label width of 20, there are 60 columns for the value. Words fill lines up
    // to 80 characters, and continuation lines are indented by the label width. A word over 60
    // characters goes on its own line, indented two blanks.
    const qsizetype room = kLineWidth - labelWidth;
    QStringList lines;
    QString line = entry.label.leftJustified(labelWidth);
    bool lineHasValue = false;
    for (const QString &word : entry.value.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word.size() > room) {
            lines << line.trimmed() << QStringLiteral("  ") + word;
            line = QString(labelWidth, QLatin1Char(' '));
            lineHasValue = false;
            continue;
        }
        if (lineHasValue && line.size() + 1 + word.size() > kLineWidth) {
            lines << line;
            line = QString(labelWidth, QLatin1Char(' '));
            lineHasValue = false;
        }
        line += (lineHasValue ? QStringLiteral(" ") : QString()) + word;
        lineHasValue = true;
    }
    if (lineHasValue)
        lines << line;
    else if (lines.isEmpty())
        lines << entry.label;
    return lines;
}

QStringList titledLines(const QString &title, const QVector<LabelledValue> &entries)
{
    // The label column is as wide as the longest label plus 2 blanks.
    qsizetype width = 0;
    for (const LabelledValue &e : entries)
        width = std::max(width, e.label.size());
    // Each block starts with a blank line, its title and another blank line.
    QStringList lines{QString(), title, QString()};
    for (const LabelledValue &e : entries)
        lines << labelledLines(e, width + 2);
    return lines;
}

} // namespace

QString requirementDescription(const qualify::Requirement &r)
{
    QString text = QStringLiteral("at least %1 cP at %2 1/s for %3 min, drops lasting %4 min")
                       .arg(qualify::viscosityText(r.minViscosity), qualify::rateText(r.rate),
                            qualify::minutesText(r.requiredMinutes), qualify::minutesText(r.persistMinutes));
    if (r.breakViscosity)
        text += QStringLiteral("; break below %1 cP").arg(qualify::viscosityText(*r.breakViscosity));
    return text;
}

QVector<LabelledValue> qualificationBlock(const ReportQualification &q)
{
    const QStringList header = qualify::tableHeader();
    // Figures are read by the same index as the header, so both lists are taken in column order
    // from kFirstFigure on.
    const QStringList figures = qualify::fields(QString(), q.requirement, q.result);
    QVector<LabelledValue> entries{{QStringLiteral("Job requirement:"), requirementDescription(q.requirement)}};
    for (qsizetype i = kFirstFigure; i < header.size(); ++i)
        entries.append({header.at(i) + QLatin1Char(':'), orNone(figures.at(i))});
    return entries;
}

QVector<LabelledValue> sealBlock(const ReportSeal &seal)
{
    QVector<LabelledValue> entries;
    // With an approval, the block lists who approved, when and what it means; without one, a
    // single "Not approved" entry appears.
    if (seal.approval) {
        entries.append({QStringLiteral("Approved by:"), seal.approval->by});
        entries.append({QStringLiteral("Approved at:"), seal.approval->at});
        entries.append({QStringLiteral("Meaning:"), seal.approval->meaning});
    } else {
        entries.append({QStringLiteral("Approval:"), QStringLiteral("Not approved")});
    }
    entries.append({QStringLiteral("Digest (SHA-256):"), seal.digest});
    if (seal.changedOutsideProgram)
        entries.append({QStringLiteral("Warning:"),
                        QStringLiteral("the rows of this test were changed outside the program since it stored "
                                       "them (see rovudaze-cli check)")});
    return entries;
}

QStringList reviewBlockLines(const TestReportData &data)
{
    QStringList lines;
    if (data.qualification)
        lines << titledLines(kQualificationTitle, qualificationBlock(*data.qualification));
    if (data.seal)
        lines << titledLines(kSealTitle, sealBlock(*data.seal));
    return lines;
}

QVector<LabelledValue> dataReportRecord(const std::optional<ReportQualification> &qualification,
                                        const std::optional<ReportSeal> &seal)
{
    QVector<LabelledValue> entries;
    if (qualification)
        entries << qualificationBlock(*qualification);
    if (seal)
        entries << sealBlock(*seal);
    return entries;
}

QVector<LabelledValue> readDataReportRecord(DatabaseConnection *connection, qint64 testId)
{
    // Each block is included only when its read returns a value.
    return dataReportRecord(readQualification(connection, testId), readSeal(connection, testId));
}

} // namespace reports
