/*
 * Lays out and paints the printed data report on a paged device, and writes it as a PDF through a
 * save file. The constructor fixes the fonts and derives the row height, body bottom, running-head
 * height and closing height from the device. The nested Layout helpers either measure (null
 * painter) or paint each block, so pageCount() and paint() work from the same geometry. paint()
 * streams samples from the source one detail line at a time and opens a new page, with running
 * head and column labels, when the page's row capacity is reached. It ends with the closing line
 * and the page footers, and writeDataReportPdf discards the file when painting fails or is
 * cancelled.
 */
#include "datareportpainter.h"
#include "store/wholefile.h"
#include "pagesetup.h"
#include "reports/datareport.h"
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <cmath>

using namespace store;

namespace reports {

namespace {

// Detail columns in characters of the monospaced detail font.
constexpr int kWidths[kDataReportColumns] = {8, 8, 11, 11, 11, 12, 8, 14, 8};
// Sum of kWidths (8+8+11+11+11+12+8+14+8 = 91); it is compared against the page width to decide
// whether the detail font must shrink.
constexpr int kTotalWidth = 91;
// The progress callback is asked once per this many painted samples, and once more at the end.
constexpr qint64 kProgressEvery = 2048;

QFont sansFont(qreal points, bool bold)
{
    // The family is requested by name; the style hint steers Qt's choice of a sans-serif fallback
    // when that family is not installed.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// A line is exactly kTotalWidth characters when every field fits its column; rightJustified does
// not truncate, so a longer field pushes the later columns to the right.
QString detailLine(const TestResultRow &sample)
{
    const auto fields = dataReportDetail(sample);
    QString line;
    line.reserve(kTotalWidth + 8);
    for (int i = 0; i < kDataReportColumns; ++i) {
        line += fields[i].rightJustified(kWidths[i] - 1);
        line += QLatin1Char(' ');
    }
    return line;
}

} // namespace

// The info, gaps and record are held by value, while the device is held by reference and must
// outlive the painter.
DataReportPainter::DataReportPainter(QPagedPaintDevice &device, const TestInfoRow &info, const QList<RunGap> &gaps,
                                     const QVector<LabelledValue> &record)
    : m_device(device),
      m_info(info),
      m_gaps(gaps),
      m_record(record)
{
    m_titleFont = sansFont(16, true);
    m_labelFont = sansFont(9, true);
    m_valueFont = sansFont(9, false);
    m_columnFont = sansFont(7.5, true);
    m_smallFont = sansFont(7.5, false);
    m_detailFont = QFont(QStringLiteral("DejaVu Sans Mono"));
    m_detailFont.setStyleHint(QFont::TypeWriter);
    m_detailFont.setFixedPitch(true);
    m_detailFont.setPointSizeF(9);

    // Width of one digit in the monospaced detail font, in device units; a column of n characters
    // spans n times this.
    m_charWidth = QFontMetricsF(m_detailFont, &m_device).horizontalAdvance(QLatin1Char('0'));
    // If 91 characters overflow the page, the point size is scaled by page width over needed
    // width. For example, a 4000-unit page with 50-unit characters (4550 needed) gives 9*4000/4550
    // ≈ 7.9 pt. The width is then measured again, because glyph widths need not scale exactly.
    if (m_charWidth * kTotalWidth > m_device.width()) {
        m_detailFont.setPointSizeF(9 * m_device.width() / (m_charWidth * kTotalWidth));
        m_charWidth = QFontMetricsF(m_detailFont, &m_device).horizontalAdvance(QLatin1Char('0'));
    }
    m_rowHeight = QFontMetricsF(m_detailFont, &m_device).lineSpacing();

    const QFontMetricsF small(m_smallFont, &m_device);
    // The body ends two small-font lines above the page bottom, leaving room for the "Page N of M"
    // footer in the last of those lines.
    m_bodyBottom = m_device.height() - 2 * small.lineSpacing();
    m_runningHeadHeight = small.lineSpacing() + pt(4);
    // Room the closing line needs after the last sample: a 12 pt gap plus one value-font line,
    // matching how paint() draws it.
    m_closingHeight = pt(12) + QFontMetricsF(m_valueFont, &m_device).lineSpacing();
}

qreal DataReportPainter::pt(qreal points) const
{
    // Converts points through the device's vertical logical DPI; at the PDF writer's 600 dpi, 1 pt
    // is 600/72 ≈ 8.33 units.
    return points * m_device.logicalDpiY() / 72.0;
}

// Every helper that takes a painter only measures and returns a height when it is given nullptr,
// so the page-geometry queries reuse the painting code itself.
struct DataReportPainter::Layout
{
    // Lays out (and, with a painter, paints) the information block from top.
    static qreal information(const DataReportPainter &self, QPainter *painter, qreal top)
    {
        const QFontMetricsF labels(self.m_labelFont, &self.m_device);
        const QFontMetricsF values(self.m_valueFont, &self.m_device);
        // Information, then interruptions, then the record, in that order; all labels share one
        // column as wide as the widest label plus 8 pt.
        const auto entries = dataReportInformation(self.m_info) + dataReportInterruptions(self.m_gaps) + self.m_record;
        qreal labelWidth = 0;
        for (const LabelledValue &e : entries)
            labelWidth = std::max(labelWidth, labels.horizontalAdvance(e.label));
        labelWidth += self.pt(8);
        const qreal valueWidth = self.m_device.width() - labelWidth;
        qreal y = top;
        for (const LabelledValue &e : entries) {
            // Wrapping into the remaining width with an effectively unbounded height gives the
            // value's true height; an empty value still takes one line.
            const QRectF bounds = values.boundingRect(QRectF(0, 0, valueWidth, 1e9), Qt::TextWordWrap, e.value);
            const qreal height = std::max(bounds.height(), values.lineSpacing());
            if (painter) {
                painter->setFont(self.m_labelFont);
                painter->drawText(QRectF(0, y, labelWidth, labels.lineSpacing()), Qt::AlignLeft | Qt::AlignTop,
                                  e.label);
                painter->setFont(self.m_valueFont);
                painter->drawText(QRectF(labelWidth, y, valueWidth, height), Qt::TextWordWrap | Qt::AlignTop, e.value);
            }
            y += height + self.pt(2);
        }
        // Height used by the block, including the 2 pt gap after each entry.
        return y - top;
    }

    // Column labels break only at blanks, so each stays readable (and
    // searchable) as written; the label font shrinks if a word is too wide.
    static QStringList labelLines(const QString &label, qreal width, const QFontMetricsF &metrics)
    {
        QStringList lines;
        for (const QString &word : label.split(QLatin1Char(' '))) {
            if (!lines.isEmpty() && metrics.horizontalAdvance(lines.last() + QLatin1Char(' ') + word) <= width)
                lines.last() += QLatin1Char(' ') + word;
            else
                lines << word;
        }
        return lines;
    }

    // A column's text area leaves out its trailing blank, the same as detailLine's
    // rightJustified(width - 1).
    static qreal columnWidth(const DataReportPainter &self, int i) { return (kWidths[i] - 1) * self.m_charWidth; }

    // Takes the smallest ratio of column width to word width over every word of every label,
    // starting from 1, so the font only ever shrinks. For example, a 40-unit word in a 30-unit
    // column gives 0.75 of the point size.
    static QFont fittedColumnFont(const DataReportPainter &self)
    {
        QFont font = self.m_columnFont;
        const QFontMetricsF metrics(font, &self.m_device);
        qreal scale = 1;
        for (int i = 0; i < kDataReportColumns; ++i)
            for (const QString &word : dataReportColumnLabels()[i].split(QLatin1Char(' ')))
                scale = std::min(scale, columnWidth(self, i) / metrics.horizontalAdvance(word));
        font.setPointSizeF(font.pointSizeF() * scale);
        return font;
    }

    static qreal columnLabels(const DataReportPainter &self, QPainter *painter, qreal top)
    {
        const QFont font = fittedColumnFont(self);
        const QFontMetricsF metrics(font, &self.m_device);
        const auto &labels = dataReportColumnLabels();
        QStringList lines[kDataReportColumns];
        // Starting at 1 keeps at least one label line of height.
        qsizetype most = 1;
        for (int i = 0; i < kDataReportColumns; ++i) {
            lines[i] = labelLines(labels[i], columnWidth(self, i), metrics);
            most = std::max(most, lines[i].size());
        }
        const qreal height = most * metrics.lineSpacing();
        qreal x = 0;
        if (painter)
            painter->setFont(font);
        for (int i = 0; i < kDataReportColumns; ++i) {
            if (painter) {
                // Labels are bottom-aligned: a column with fewer lines starts lower, so all last
                // lines sit just above the rule.
                qreal y = top + height - lines[i].size() * metrics.lineSpacing();
                for (const QString &line : lines[i]) {
                    painter->drawText(QRectF(x, y, columnWidth(self, i), metrics.lineSpacing()), Qt::AlignRight, line);
                    y += metrics.lineSpacing();
                }
            }
            // Advances by the full width including the blank, so labels line up with the detail
            // fields.
            x += kWidths[i] * self.m_charWidth;
        }
        if (painter) {
            // The rule sits 2 pt below the labels; the returned height adds 5 pt, leaving 3 pt
            // between the rule and the first detail row.
            const qreal rule = top + height + self.pt(2);
            painter->drawLine(QPointF(0, rule), QPointF(x, rule));
        }
        return height + self.pt(5);
    }

    static qreal title(const DataReportPainter &self, QPainter *painter)
    {
        const QFontMetricsF metrics(self.m_titleFont, &self.m_device);
        if (painter) {
            painter->setFont(self.m_titleFont);
            painter->drawText(QRectF(0, 0, self.m_device.width(), metrics.lineSpacing()), Qt::AlignHCenter,
                              kDataReportTitle);
        }
        return metrics.lineSpacing() + self.pt(10);
    }

    static void runningHead(const DataReportPainter &self, QPainter &painter)
    {
        painter.setFont(self.m_smallFont);
        // Drawn at the top of every page after the first, in place of the title and information
        // block.
        const QString text = kDataReportTitle + QStringLiteral("  \u2014  TEST NAME: ") + self.m_info.testName;
        painter.drawText(QRectF(0, 0, self.m_device.width(), self.m_runningHeadHeight), Qt::AlignLeft | Qt::AlignTop,
                         text);
    }
};

// Repeats paint()'s first-page sequence (title, information, 8 pt gap, labels) without painting;
// it must stay in step with paint(), or pageCount() disagrees with the pages actually drawn.
qreal DataReportPainter::firstPageBodyTop() const
{
    const qreal titleHeight = Layout::title(*this, nullptr);
    const qreal info = Layout::information(*this, nullptr, titleHeight);
    return titleHeight + info + pt(8) + Layout::columnLabels(*this, nullptr, 0);
}

qreal DataReportPainter::laterPageBodyTop() const
{
    return m_runningHeadHeight + Layout::columnLabels(*this, nullptr, 0);
}

qint64 DataReportPainter::rowsFrom(qreal top) const
{
    // Whole rows between top and the body bottom, but never fewer than 1, so a page always takes a
    // row even when the header overruns it. For example, 1000 units of room with 120-unit rows
    // gives 8.
    return std::max<qint64>(1, qint64(std::floor((m_bodyBottom - top) / m_rowHeight)));
}

// Example: 30 rows on the first page, 50 on later pages, 100 samples. That leaves 70 extra, so
// more = ceil(70/50) = 2, giving 3 pages with 70 - 50 = 20 rows on the last. If those rows plus
// the closing line pass the body bottom, one more page is counted. With 0 samples the first page
// is the last.
int DataReportPainter::pageCount(qint64 samples) const
{
    const qreal firstTop = firstPageBodyTop();
    const qreal laterTop = laterPageBodyTop();
    const qint64 first = rowsFrom(firstTop);
    const qint64 later = rowsFrom(laterTop);
    qint64 pages = 1;
    qreal lastTop = firstTop;
    qint64 lastRows = samples;
    if (samples > first) {
        const qint64 extra = samples - first;
        // Ceiling division.
        const qint64 more = (extra + later - 1) / later;
        pages += more;
        lastTop = laterTop;
        lastRows = extra - (more - 1) * later;
    }
    if (lastTop + lastRows * m_rowHeight + m_closingHeight > m_bodyBottom)
        ++pages;
    return int(pages);
}

void DataReportPainter::paintPageFooter(QPainter &painter, int page, int pages) const
{
    painter.setFont(m_smallFont);
    const QFontMetricsF metrics(m_smallFont, &m_device);
    // The footer band is the page's last small-font line, below the body bottom.
    const QRectF band(0, m_device.height() - metrics.lineSpacing(), m_device.width(), metrics.lineSpacing());
    painter.drawText(band, Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("Page %1 of %2").arg(page).arg(pages));
}

ReportStatus DataReportPainter::paint(QPainter &painter, SampleSource &samples, const ProgressCallback &progress)
{
    const qint64 total = samples.count();
    // Only an estimate: nextPage raises it when painting runs past it, and each footer shows the
    // larger of the page number and this count.
    int pages = pageCount(total);
    painter.setPen(Qt::black);

    qreal y = Layout::title(*this, &painter);
    y += Layout::information(*this, &painter, y) + pt(8);
    y += Layout::columnLabels(*this, &painter, y);
    // First-page capacity comes from where the labels actually ended.
    qint64 capacity = rowsFrom(y);
    qint64 onPage = 0;
    int page = 1;
    const qreal ascent = QFontMetricsF(m_detailFont, &m_device).ascent();
    const qreal laterTop = laterPageBodyTop();

    // Closes the page with its footer, then starts the next page with the running head and, for
    // sample pages, the column labels, and resets y and the row count. withLabels is false when
    // only the closing line spills over.
    auto nextPage = [&](bool withLabels) {
        paintPageFooter(painter, page, std::max(page, pages));
        m_device.newPage();
        ++page;
        pages = std::max(pages, page);
        Layout::runningHead(*this, painter);
        if (withLabels)
            Layout::columnLabels(*this, &painter, m_runningHeadHeight);
        y = laterTop;
        capacity = rowsFrom(y);
        onPage = 0;
    };

    qint64 done = 0;
    TestResultRow sample;
    painter.setFont(m_detailFont);
    while (samples.next(sample)) {
        // Checked before drawing, so a new page opens only when another sample exists; a page that
        // ends exactly full gets no empty follow-on page.
        if (onPage == capacity) {
            nextPage(true);
            // The running head and labels changed the painter's font, so the detail font is
            // restored.
            painter.setFont(m_detailFont);
        }
        // drawText at a point places the baseline, hence y plus the ascent.
        painter.drawText(QPointF(0, y + ascent), detailLine(sample));
        y += m_rowHeight;
        ++onPage;
        // A false answer from progress stops painting at once and returns Cancelled; the caller
        // then discards the file.
        if (++done % kProgressEvery == 0 && progress && !progress(done, total))
            return ReportStatus::failure(ReportError::Cancelled, QStringLiteral("Report cancelled."));
    }

    // When the closing line does not fit below the last sample, it goes to a new page without
    // column labels.
    if (y + m_closingHeight > m_bodyBottom)
        nextPage(false);
    painter.setFont(m_valueFont);
    const QFontMetricsF closing(m_valueFont, &m_device);
    painter.drawText(QRectF(0, y + pt(12), m_device.width(), closing.lineSpacing()), Qt::AlignHCenter,
                     kDataReportFooter);
    paintPageFooter(painter, page, std::max(page, pages));
    // The final call reports the finished count and can still cancel.
    if (progress && !progress(done, total))
        return ReportStatus::failure(ReportError::Cancelled, QStringLiteral("Report cancelled."));
    return {};
}

ReportStatus writeDataReportPdf(const QString &fileName, const TestInfoRow &info, SampleSource &samples,
                                const ProgressCallback &progress, const QList<RunGap> &gaps,
                                const QVector<LabelledValue> &record)
{
    // A failing output check is returned before any file is opened.
    if (const ReportStatus target = checkOutputFile(fileName); !target.ok())
        return target;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so
    // cancelWriting leaves an existing file untouched.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return ReportStatus::failure(ReportError::CannotWrite,
                                     QStringLiteral("Cannot write \"%1\": %2").arg(fileName, file.errorString()));
    ReportStatus status;
    {
        QPdfWriter writer(&file);
        writer.setTitle(kDataReportTitle + QStringLiteral(" - ") + info.testName);
        writer.setCreator(QStringLiteral("Rovudaze"));
        writer.setPageSize(defaultReportPageSize());
        applyReportMargins(writer);
        // All painter coordinates are then in 1/600 inch.
        writer.setResolution(600);
        QPainter painter;
        if (!painter.begin(&writer)) {
            file.cancelWriting();
            return ReportStatus::failure(ReportError::CannotWrite, QStringLiteral("Cannot start the PDF document."));
        }
        // Built after the page size, margins and resolution are set, because its geometry is
        // measured from the device.
        DataReportPainter report(writer, info, gaps, record);
        status = report.paint(painter, samples, progress);
        painter.end();
    }
    // Cancel or failure discards the temporary file rather than committing a partial PDF.
    if (!status.ok()) {
        file.cancelWriting();
        return status;
    }
    if (QString why; !commitWholeFile(file, &why))
        return ReportStatus::failure(ReportError::CannotWrite,
                                     QStringLiteral("Cannot write \"%1\": %2").arg(fileName, why));
    return status;
}

} // namespace reports
