#pragma once
#include "reports/datareport.h"
#include "reports/reportdata.h"
#include "reports/samplesource.h"
#include <QFont>
#include <QRectF>

class QPainter;
class QPagedPaintDevice;

// Paints the printed data report as banded pages: the report header on the
// first page, the test's information block, the column labels (repeated on
// every page), one detail line per sample, the closing line, and
// "Page N of M" at the foot of each page.
namespace reports {

class DataReportPainter
{
public:
    // gaps: the test's interruptions, listed after its information; record:
    // its qualification and approval (dataReportRecord()), listed last.
    DataReportPainter(QPagedPaintDevice &device, const store::TestInfoRow &info, const QList<store::RunGap> &gaps = {},
                      const QVector<LabelledValue> &record = {});

    // Pages needed for this many detail lines.
    int pageCount(qint64 samples) const;

    // Paints every sample the source gives, in its order, starting on the
    // current page. The painter must be active on the device. Returns the
    // Cancelled status when progress asks to stop.
    ReportStatus paint(QPainter &painter, SampleSource &samples, const ProgressCallback &progress = {});

private:
    struct Layout;
    qreal firstPageBodyTop() const;
    qreal laterPageBodyTop() const;
    qint64 rowsFrom(qreal top) const;
    void paintPageFooter(QPainter &painter, int page, int pages) const;
    qreal pt(qreal points) const;

    QPagedPaintDevice &m_device;
    store::TestInfoRow m_info;
    QList<store::RunGap> m_gaps;
    QVector<LabelledValue> m_record;
    QFont m_titleFont, m_labelFont, m_valueFont, m_columnFont, m_detailFont, m_smallFont;
    qreal m_charWidth = 0;
    qreal m_rowHeight = 0;
    qreal m_bodyBottom = 0;
    qreal m_runningHeadHeight = 0;
    qreal m_closingHeight = 0;
};

// The report as a PDF file (the locale's paper, portrait). Nothing is left behind
// when it is cancelled or fails.
ReportStatus writeDataReportPdf(const QString &fileName, const store::TestInfoRow &info, SampleSource &samples,
                                const ProgressCallback &progress = {}, const QList<store::RunGap> &gaps = {},
                                const QVector<LabelledValue> &record = {});

} // namespace reports
