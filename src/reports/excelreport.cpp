/*
 * Writes the detailed test report as an Excel workbook through libxlsxwriter in constant-memory
 * mode, where each row must be written in ascending order. The first sheet holds the information
 * block, interruptions, additives, the per-ramp results table and then the samples. Samples past
 * the row limit continue on further "Samples n" sheets, and "Flow models" and "Qualification"
 * sheets follow. Sheet keeps the first library error so that each sheet is checked once. The
 * workbook is built under a ".partial" name and renamed onto the target only after a successful
 * close.
 */
#include "excelreport.h"
#include "reportblocks.h"
#include "qualify/qualificationtable.h"
#include <algorithm>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <xlsxwriter.h>

using namespace store;

namespace reports {

namespace {

// The row count of one xlsx worksheet; the caller's row limit is clamped to it.
constexpr lxw_row_t kMaxSheetRows = 1048576;
// The progress callback is called after every 8192 samples.
constexpr qint64 kProgressEvery = 8192;

double roundTo(double value, int decimals)
{
    // E.g. roundTo(1.236, 2): scale 100, round(123.6) = 124, giving 1.24.
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// Thin wrapper over one worksheet, addressed by 1-based rows and columns as
// the layout is written.
class Sheet
{
public:
    // Sheet is copied by value, so a new worksheet can replace it; the copy starts with no error.
    Sheet(lxw_worksheet *ws) : m_ws(ws) {}
    lxw_worksheet *ws() const { return m_ws; }

    void text(int row, int col, const QString &value, lxw_format *format = nullptr)
    {
        // The library takes UTF-8 text and 0-based indexes, so both are converted here.
        const QByteArray utf8 = value.toUtf8();
        check(worksheet_write_string(m_ws, lxw_row_t(row - 1), lxw_col_t(col - 1), utf8.constData(), format));
    }
    void number(int row, int col, double value, lxw_format *format = nullptr)
    {
        check(worksheet_write_number(m_ws, lxw_row_t(row - 1), lxw_col_t(col - 1), value, format));
    }
    void date(int row, int col, const QDateTime &value, lxw_format *format)
    {
        // An invalid date leaves the cell empty; milliseconds become the fraction of the seconds
        // field.
        if (!value.isValid())
            return;
        const QDate d = value.date();
        const QTime t = value.time();
        lxw_datetime dt{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
        check(worksheet_write_datetime(m_ws, lxw_row_t(row - 1), lxw_col_t(col - 1), &dt, format));
    }
    lxw_error error() const { return m_error; }

private:
    void check(lxw_error e)
    {
        // Only the first failure is kept, so the error reported later is the original cause and
        // not one that followed from it.
        if (e != LXW_NO_ERROR && m_error == LXW_NO_ERROR)
            m_error = e;
    }
    lxw_worksheet *m_ws;
    lxw_error m_error = LXW_NO_ERROR;
};

struct Formats
{
    lxw_format *bold, *header, *date, *wholeNumber, *oneDecimal, *twoDecimals, *fourDecimals, *upTo1, *upTo2, *upTo3,
        *duration;

    // Every format is added to the workbook before any cell is written; the pointers stay valid
    // until the workbook is closed or freed.
    explicit Formats(lxw_workbook *wb)
    {
        bold = workbook_add_format(wb);
        format_set_bold(bold);
        header = workbook_add_format(wb);
        format_set_bold(header);
        format_set_text_wrap(header);
        format_set_align(header, LXW_ALIGN_VERTICAL_BOTTOM);
        date = numberFormat(wb, "yyyy-mm-dd hh:mm:ss");
        wholeNumber = numberFormat(wb, "0");
        oneDecimal = numberFormat(wb, "0.0");
        twoDecimals = numberFormat(wb, "0.00");
        fourDecimals = numberFormat(wb, "0.0000");
        // The "#" patterns show no zero digits that are not needed, so whole values keep the
        // decimal point.
        upTo1 = numberFormat(wb, "#.#");
        upTo2 = numberFormat(wb, "#.##");
        upTo3 = numberFormat(wb, "#.###");
        // The bracketed hours let a duration exceed 24 hours without wrapping back to zero.
        duration = numberFormat(wb, "[h]:mm:ss");
    }
    static lxw_format *numberFormat(lxw_workbook *wb, const char *pattern)
    {
        lxw_format *f = workbook_add_format(wb);
        format_set_num_format(f, pattern);
        return f;
    }
};

// Eleven texts, matching the count passed to writeHeaderRow by writeResults.
const char *const kResultsHeader[] = {
    "Shear Ramp",     "Time (Min)",      "Temp (°F)",       "n'", "K'", "Coef Detn. (R^2)", "Kv", "K' Slot",
    "Calc. 40 (1/S)", "Calc. 100 (1/S)", "Calc. 170 (1/S)",
};

// Ten texts, matching the count used by writeSampleHeader.
const char *const kSampleHeader[] = {
    "Ramp NO",          "Ramp Step No",           "Time (Min)",  "Sample Temp(°F)",
    "Shear Rate (1/S)", "Shear Stress (dyn/cm2)", "Result Type", "pH",
    "Viscosity (cP)",   "Fann35 Dial (degree)",
};

void setColumns(lxw_worksheet *ws, bool clockTimes = false)
{
    // B holds the test time; the column headers wrap onto two lines.
    worksheet_set_column(ws, 0, 0, 18, nullptr);
    worksheet_set_column(ws, 1, 1, 20, nullptr);
    if (!clockTimes) {
        // Without clock times, C to K all share one width.
        worksheet_set_column(ws, 2, 10, 13, nullptr);
        return;
    }
    // E and F hold the clock times of the interruptions.
    worksheet_set_column(ws, 2, 3, 13, nullptr);
    worksheet_set_column(ws, 4, 5, 20, nullptr);
    worksheet_set_column(ws, 6, 10, 13, nullptr);
}

// A two-line header row (its height must be set before the row is written).
void writeHeaderRow(Sheet &sheet, int row, const char *const *texts, int count, const Formats &f)
{
    // The row index is 0-based, and texts must hold at least count entries.
    worksheet_set_row(sheet.ws(), lxw_row_t(row - 1), 30, nullptr);
    for (int c = 0; c < count; ++c)
        sheet.text(row, c + 1, QString::fromUtf8(texts[c]), f.header);
}

void writeSampleHeader(Sheet &sheet, int row, const Formats &f)
{
    writeHeaderRow(sheet, row, kSampleHeader, 10, f);
}

// Repeat the sample header on every printed page; landscape, one page wide.
void setPageSetup(lxw_worksheet *ws, int sampleHeaderRow)
{
    // Repeated rows take a 0-based index; the fit is one page wide and at most ten pages tall.
    worksheet_repeat_rows(ws, lxw_row_t(sampleHeaderRow - 1), lxw_row_t(sampleHeaderRow - 1));
    worksheet_set_landscape(ws);
    worksheet_fit_to_pages(ws, 1, 10);
}

void writeInformation(Sheet &sheet, const TestReportData &data, const ExcelLayout &layout, const Formats &f)
{
    const TestInfoRow &info = data.info;
    // Beside the information (columns D and E, free there): the approval and
    // the digest, so that the rows below keep their places. Rows are written
    // in order (the workbook streams them), so each goes with its row.
    const QVector<LabelledValue> seal = data.seal ? sealBlock(*data.seal) : QVector<LabelledValue>();
    const auto sealRow = [&](int row) {
        // Only rows 3 to 7 call this, so seal entries 0 to 4 are shown and any further ones are
        // not written.
        if (row - 3 < seal.size()) {
            sheet.text(row, 4, seal.at(row - 3).label, f.bold);
            sheet.text(row, 5, seal.at(row - 3).value);
        }
    };
    sheet.text(1, 1, QStringLiteral("KX720ph Test Report"), f.bold);
    sheet.text(3, 1, QStringLiteral("Test Name:"));
    sheet.text(3, 2, info.testName);
    sealRow(3);
    sheet.text(4, 1, QStringLiteral("Fluid ID:"));
    sheet.text(4, 2, info.fluidId);
    sealRow(4);
    sheet.text(5, 1, QStringLiteral("Test Time:"));
    // Written as a date value with the date format; an invalid test time leaves the cell empty.
    sheet.date(5, 2, info.testTime, f.date);
    sealRow(5);
    sheet.text(6, 1, QStringLiteral("Researcher Name:"));
    sheet.text(6, 2, info.researcherName);
    sealRow(6);
    sheet.text(7, 1, QStringLiteral("Rotor Number:"));
    sheet.text(7, 2, info.rotorNo);
    sealRow(7);
    sheet.text(8, 1, QStringLiteral("Bob Number:"));
    sheet.text(8, 2, info.bobNo);
    sheet.text(9, 1, QStringLiteral("Pre-Test pH:"));
    sheet.number(9, 2, info.pretestPH);
    sheet.text(10, 1, QStringLiteral("Post-Test pH:"));
    sheet.number(10, 2, info.posttestPH);
    sheet.text(11, 1, QStringLiteral("Description:"));
    sheet.text(11, 2, info.safety);
    // The interruptions block appears only for a test with gaps; the layout has already reserved
    // its rows.
    if (!data.gaps.isEmpty()) {
        // Test time in minutes as the samples give it, the duration as a
        // time value, the clock times as the test time above.
        const int header = layout.interruptionsHeaderRow();
        const char *const titles[] = {"Interruptions", "From (Min)", "To (Min)", "Duration", "From", "To"};
        for (int c = 0; c < 6; ++c)
            sheet.text(header, c + 1, QString::fromLatin1(titles[c]), f.bold);
        int row = layout.firstInterruptionRow();
        for (qsizetype i = 0; i < data.gaps.size(); ++i, ++row) {
            const RunGap &g = data.gaps.at(i);
            // The first column numbers the gaps from 1.
            sheet.number(row, 1, double(i + 1));
            sheet.number(row, 2, g.from / 60.0, f.twoDecimals);
            sheet.number(row, 3, g.to / 60.0, f.twoDecimals);
            // Excel counts durations in days, so 90.4 s rounds to 90 and 90 / 86400 shows as
            // 0:01:30.
            sheet.number(row, 4, std::round(g.seconds()) / 86400.0, f.duration);
            sheet.date(row, 5, g.fromTime, f.date);
            sheet.date(row, 6, g.toTime, f.date);
        }
    }
    // This row sits below the interruptions when there are any, as the layout computes it.
    const int additives = layout.additivesHeaderRow();
    sheet.text(additives, 1, QStringLiteral("Additives"), f.bold);
    sheet.text(additives, 2, QStringLiteral("Concentration"), f.bold);
    sheet.text(additives, 3, QStringLiteral("Units"), f.bold);
    sheet.text(additives, 4, QStringLiteral("Lot Number"), f.bold);
}

void writeResults(Sheet &sheet, const TestReportData &data, const ExcelLayout &layout, const Formats &f)
{
    // Additive rows follow their header, one per additive in stored order.
    int row = layout.firstAdditiveRow();
    for (const TestAdditiveRow &a : data.additives) {
        sheet.text(row, 1, a.additiveName);
        sheet.number(row, 2, a.concentration);
        sheet.text(row, 3, a.unit);
        sheet.text(row, 4, a.lotNo);
        ++row;
    }
    sheet.text(layout.commentsRow(), 1, QStringLiteral("Comments:"));
    // The comments cell shows the same text as the Description row.
    sheet.text(layout.commentsRow(), 2, data.info.safety);
    sheet.text(layout.resultsTitleRow(), 1, QStringLiteral("Results:"), f.bold);
    writeHeaderRow(sheet, layout.resultsHeaderRow(), kResultsHeader, 11, f);

    row = layout.firstResultRow();
    // Every ramp number from 1 to resultRows gets a row, so the table has no holes in its
    // numbering.
    for (int k = 1; k <= layout.resultRows; ++k, ++row) {
        sheet.number(row, 1, k);
        const rheology::RampResult *r = data.resultForRamp(k);
        if (!r)
            continue; // no result for this ramp: the rest of its row stays empty
        // Closing time is converted from seconds to minutes and shown as a whole number.
        sheet.number(row, 2, r->closingTime / 60.0, f.wholeNumber);
        sheet.number(row, 3, r->temperature, f.wholeNumber);
        sheet.number(row, 4, r->nPrime, f.fourDecimals);
        // A rejected fit has no derived values; the table's "N/A" reads as 0.
        const bool ok = r->accepted;
        // Accepted fits are converted by toLbfPer100SqFt before writing; rejected ones write 0 in
        // all seven derived columns.
        sheet.number(row, 5, ok ? toLbfPer100SqFt(r->kPrime) : 0.0, f.fourDecimals);
        sheet.number(row, 6, ok ? r->rSquared : 0.0, f.fourDecimals);
        sheet.number(row, 7, ok ? toLbfPer100SqFt(r->kv) : 0.0, f.fourDecimals);
        sheet.number(row, 8, ok ? toLbfPer100SqFt(r->kSlot) : 0.0, f.fourDecimals);
        sheet.number(row, 9, ok ? r->visc40 : 0.0, f.wholeNumber);
        sheet.number(row, 10, ok ? r->visc100 : 0.0, f.wholeNumber);
        sheet.number(row, 11, ok ? r->visc170 : 0.0, f.wholeNumber);
    }
}

// One sample row. The derived columns are numbers rounded to their pattern
// and shown with it, so the sheet reads as the report always did (".5",
// "10.") while every cell stays a number.
void writeSample(Sheet &sheet, int row, const TestResultRow &s, const Formats &f)
{
    // Each field is written as a number; rounding only touches the columns that are shown with the
    // "#" patterns.
    sheet.number(row, 1, s.rampNo);
    sheet.number(row, 2, s.rampStepNo);
    sheet.number(row, 3, roundTo(s.resultTime / 60.0, 2), f.upTo2);
    sheet.number(row, 4, s.sampleTemp);
    sheet.number(row, 5, roundTo(s.shearRate, 3), f.upTo3);
    sheet.number(row, 6, s.shearStress);
    sheet.number(row, 7, s.typeId);
    sheet.number(row, 8, roundTo(s.pH, 1), f.upTo1);
    // With a zero shear rate the viscosity cell stays empty rather than dividing by zero.
    if (s.shearRate != 0)
        sheet.number(row, 9, roundTo(s.shearStress / s.shearRate * 100.0, 1), f.upTo1);
    // The dial column is stress divided by 5.11, e.g. 51.1 dyn/cm2 reads 10.
    sheet.number(row, 10, roundTo(s.shearStress / 5.11, 2), f.upTo2);
}

const char *const kFlowModelsHeader[] = {
    "Shear Ramp",
    "Bingham Yield Stress (dyn/cm2)",
    "± 95 %",
    "Plastic Viscosity (cP)",
    "± 95 %",
    "Bingham R^2",
    "Bingham Std. Error (dyn/cm2)",
    "H-B Yield Stress (dyn/cm2)",
    "± 95 %",
    "H-B K (dyn-s^n/cm2)",
    "± 95 %",
    "H-B n",
    "± 95 %",
    "H-B R^2",
    "H-B Std. Error (dyn/cm2)",
};
// Must equal the number of texts in kFlowModelsHeader.
constexpr int kFlowModelsColumns = 15;

// The sheet "Flow models": Bingham and Herschel-Bulkley per ramp with a
// result, the ± columns holding the half-width of the 95 % interval. A fit
// that failed says why in its first column.
void writeFlowModels(Sheet &sheet, const TestReportData &data, const Formats &f)
{
    worksheet_set_column(sheet.ws(), 0, 0, 11, nullptr);
    worksheet_set_column(sheet.ws(), 1, kFlowModelsColumns - 1, 14, nullptr);
    sheet.text(1, 1, QStringLiteral("Flow models"), f.bold);
    sheet.text(2, 1,
               QStringLiteral("Each point weighed by 1/stress^2; \"± 95 %\" is the half-width of the "
                              "95 % confidence interval."));
    // Two header lines are not enough for these texts.
    worksheet_set_row(sheet.ws(), 3, 45, nullptr);
    // The row index 3 set just above is 0-based, so it is header row 4, sized before its cells are
    // streamed.
    for (int c = 0; c < kFlowModelsColumns; ++c)
        sheet.text(4, c + 1, QString::fromUtf8(kFlowModelsHeader[c]), f.header);
    int row = 5;
    for (const rheology::RampResult &r : data.ramps.results) {
        // Results past lastRamp are skipped, so rows stay contiguous from row 5.
        if (r.rampNo > data.ramps.lastRamp)
            continue;
        sheet.number(row, 1, r.rampNo);
        const rheology::BinghamFit &b = r.flowModels.bingham;
        if (b.fitted()) {
            sheet.number(row, 2, b.yieldStress.value, f.twoDecimals);
            sheet.number(row, 3, b.yieldStress.ci95, f.twoDecimals);
            // Plastic viscosity and its interval are scaled by 100 for the cP column.
            sheet.number(row, 4, 100 * b.plasticViscosity.value, f.twoDecimals);
            sheet.number(row, 5, 100 * b.plasticViscosity.ci95, f.twoDecimals);
            sheet.number(row, 6, b.rSquared, f.fourDecimals);
            sheet.number(row, 7, b.residualStdError, f.twoDecimals);
        } else {
            // A failed Bingham fit puts its status text in column 2 and leaves columns 3 to 7
            // empty.
            sheet.text(row, 2, QString::fromLatin1(rheology::flowFitStatusText(b.status)));
        }
        const rheology::HerschelBulkleyFit &h = r.flowModels.herschelBulkley;
        if (h.fitted()) {
            sheet.number(row, 8, h.yieldStress.value, f.twoDecimals);
            sheet.number(row, 9, h.yieldStress.ci95, f.twoDecimals);
            sheet.number(row, 10, h.consistency.value, f.fourDecimals);
            sheet.number(row, 11, h.consistency.ci95, f.fourDecimals);
            sheet.number(row, 12, h.flowIndex.value, f.fourDecimals);
            sheet.number(row, 13, h.flowIndex.ci95, f.fourDecimals);
            sheet.number(row, 14, h.rSquared, f.fourDecimals);
            sheet.number(row, 15, h.residualStdError, f.twoDecimals);
        } else {
            // Likewise a failed Herschel-Bulkley fit fills only column 8.
            sheet.text(row, 8, QString::fromLatin1(rheology::flowFitStatusText(h.status)));
        }
        ++row;
    }
}

// The sheet "Qualification": the requirement and the figures of `rovudaze-cli
// qualify` as numbers (cP to one decimal, minutes to two), a figure that
// never came left empty; or that the test has no requirement.
void writeQualification(Sheet &sheet, const std::optional<ReportQualification> &qualification, const Formats &f)
{
    worksheet_set_column(sheet.ws(), 0, 0, 20, nullptr);
    worksheet_set_column(sheet.ws(), 1, 1, 14, nullptr);
    sheet.text(1, 1, kQualificationTitle, f.bold);
    // Without a requirement the sheet holds only the title and this note.
    if (!qualification) {
        sheet.text(3, 1, QStringLiteral("No job requirement is stored with this test."));
        return;
    }
    const qualify::Requirement &r = qualification->requirement;
    const qualify::Qualification &q = qualification->result;
    sheet.text(3, 1, QStringLiteral("Job requirement:"), f.bold);
    sheet.text(3, 2, requirementDescription(r));
    const QStringList header = qualify::tableHeader();
    struct Figure
    {
        std::optional<double> value;
        lxw_format *format;
    };
    // The label of figures[i] is tableHeader() entry i + 1, so this order must follow the header
    // from its second entry.
    const Figure figures[] = {
        {r.rate, nullptr},
        {r.minViscosity, f.oneDecimal},
        {r.requiredMinutes, f.twoDecimals},
        {q.peakViscosity, f.oneDecimal},
        {q.peakMinutes, f.twoDecimals},
        {q.reachedMinutes, f.twoDecimals},
        {q.heldMinutes, f.twoDecimals},
        {q.breakMinutes, f.twoDecimals},
    };
    int row = 5;
    for (const Figure &figure : figures) {
        // Row 5 takes header entry 1, row 12 entry 8.
        sheet.text(row, 1, header.at(row - 4), f.bold);
        // A figure that is absent leaves its value cell empty under its label.
        if (figure.value)
            sheet.number(row, 2, *figure.value, figure.format);
        ++row;
    }
    sheet.text(row, 1, header.last(), f.bold);
    sheet.text(row, 2, qualify::verdictText(q));
    // One blank row separates the verdict from the persistence line.
    sheet.text(row + 2, 1, QStringLiteral("Persistence (min)"), f.bold);
    sheet.number(row + 2, 2, r.persistMinutes, f.twoDecimals);
    // The break level row is written only when the requirement has one.
    if (r.breakViscosity) {
        sheet.text(row + 3, 1, QStringLiteral("Break level (cP)"), f.bold);
        sheet.number(row + 3, 2, *r.breakViscosity, f.oneDecimal);
    }
}

QString errorText(lxw_error e)
{
    return QString::fromUtf8(lxw_strerror(e));
}

} // namespace

QString defaultExcelFileName(const QString &testName)
{
    // Characters in the refused set and control characters become '_', e.g. "a/b: c" gives "a_b_
    // c.xlsx".
    QString name = testName.trimmed();
    static const QString refused = QStringLiteral("<>:\"/\\|?*");
    for (QChar &c : name)
        if (refused.contains(c) || c.unicode() < 32)
            c = QLatin1Char('_');
    // An empty, "." or ".." name falls back to the fixed report name.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("KX720ph Test Report");
    return name + QStringLiteral(".xlsx");
}

ReportStatus writeExcelDetailReport(const QString &fileName, const TestReportData &data, SampleSource &samples,
                                    const ProgressCallback &progress, int sheetRowLimit)
{
    if (const ReportStatus target = checkOutputFile(fileName); !target.ok())
        return target;
    // The limit is clamped to 1 through the sheet maximum, e.g. 0 becomes 1 and 2000000 becomes
    // 1048576.
    const lxw_row_t maxSheetRows = lxw_row_t(std::clamp<int>(sheetRowLimit, 1, int(kMaxSheetRows)));
    const QString partial = fileName + QStringLiteral(".partial");
    // The workbook is made under this name first: it must not land on a station file either.
    if (const ReportStatus beside = checkOutputFile(partial); !beside.ok())
        return beside;
    const QByteArray partialPath = QFile::encodeName(partial);
    // The count drives the progress callback and the zip64 choice.
    const qint64 total = samples.count();
    {
        // Find out now, not after a million rows, that the place is not writable.
        QFile probe(partial);
        // The probe file is created and removed at once; only the ability to open it matters.
        if (!probe.open(QIODevice::WriteOnly))
            return ReportStatus::failure(ReportError::CannotWrite,
                                         QStringLiteral("Cannot write \"%1\": %2").arg(fileName, probe.errorString()));
        probe.close();
        probe.remove();
    }

    lxw_workbook_options options{};
    // Constant memory flushes each row as soon as the next starts, which is why every writer above
    // goes strictly top to bottom.
    options.constant_memory = LXW_TRUE;
    // Zip64 is switched on for more than 4,000,000 samples.
    options.use_zip64 = total > 4000000 ? LXW_TRUE : LXW_FALSE;
    lxw_workbook *wb = workbook_new_opt(partialPath.constData(), &options);
    if (!wb)
        return ReportStatus::failure(ReportError::CannotWrite,
                                     QStringLiteral("Cannot create the workbook \"%1\".").arg(fileName));
    const Formats formats(wb);
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    // Only the first sheet gets the wider clock-time columns; later sample sheets use the plain
    // widths.
    setColumns(ws, !data.gaps.isEmpty());
    Sheet sheet(ws);

    // The counts fix every row position, so they must be set before the first write.
    ExcelLayout layout;
    layout.interruptions = int(data.gaps.size());
    layout.additives = int(data.additives.size());
    layout.resultRows = data.resultRowCount();
    writeInformation(sheet, data, layout, formats);
    writeResults(sheet, data, layout, formats);
    writeSampleHeader(sheet, layout.sampleHeaderRow(), formats);

    // Frees the workbook without writing it and removes the partial file, then passes the status
    // through.
    auto abandon = [&](ReportStatus status) {
        lxw_workbook_free(wb);
        QFile::remove(partial);
        return status;
    };

    // Samples beyond the last row of a worksheet continue on further sheets,
    // each starting with the sample header.
    int headerRow = layout.sampleHeaderRow();
    // writeSample pre-increments row, so the first sample lands just below the header.
    int row = headerRow;
    int sheetNo = 1;
    qint64 done = 0;
    TestResultRow s;
    // A failed read must not leave a workbook that looks complete.
    auto nextSample = [&] {
        try {
            return samples.next(s);
        } catch (...) {
            lxw_workbook_free(wb);
            QFile::remove(partial);
            // The exception is rethrown after the cleanup, so the caller still sees it.
            throw;
        }
    };
    while (nextSample()) {
        // Rows are 1-based, so with the full limit, row 1048576 is the last one written and the
        // next sample opens a new sheet.
        if (lxw_row_t(row) >= maxSheetRows) {
            // On an earlier error no new sheet is started; the error is reported right after the
            // loop.
            if (sheet.error() != LXW_NO_ERROR)
                break;
            // The finished sheet gets its page setup before it is replaced; new sheets are named
            // "Samples 2", "Samples 3" and on.
            setPageSetup(sheet.ws(), headerRow);
            const QByteArray name = QStringLiteral("Samples %1").arg(++sheetNo).toUtf8();
            // The replacement resets the kept error, which is why it was checked just above.
            sheet = Sheet(workbook_add_worksheet(wb, name.constData()));
            setColumns(sheet.ws());
            headerRow = row = 1;
            writeSampleHeader(sheet, headerRow, formats);
        }
        writeSample(sheet, ++row, s, formats);
        if (++done % kProgressEvery == 0 && progress && !progress(done, total))
            return abandon(ReportStatus::failure(ReportError::Cancelled, QStringLiteral("Export cancelled.")));
    }
    // With no samples at all, the first sheet gets no repeated header rows.
    if (done > 0)
        setPageSetup(sheet.ws(), headerRow);
    if (sheet.error() != LXW_NO_ERROR)
        return abandon(ReportStatus::failure(ReportError::CannotWrite, errorText(sheet.error())));
    // After the sample sheets, so that they stay together.
    Sheet flowSheet(workbook_add_worksheet(wb, "Flow models"));
    writeFlowModels(flowSheet, data, formats);
    if (flowSheet.error() != LXW_NO_ERROR)
        return abandon(ReportStatus::failure(ReportError::CannotWrite, errorText(flowSheet.error())));
    Sheet qualificationSheet(workbook_add_worksheet(wb, "Qualification"));
    writeQualification(qualificationSheet, data.qualification, formats);
    if (qualificationSheet.error() != LXW_NO_ERROR)
        return abandon(ReportStatus::failure(ReportError::CannotWrite, errorText(qualificationSheet.error())));
    // A last progress call lets the caller cancel before the file is closed and renamed.
    if (progress && !progress(done, total))
        return abandon(ReportStatus::failure(ReportError::Cancelled, QStringLiteral("Export cancelled.")));

    // Closing writes the file and also frees the workbook, so abandon is not used on this path.
    const lxw_error closed = workbook_close(wb);
    if (closed != LXW_NO_ERROR) {
        QFile::remove(partial);
        return ReportStatus::failure(ReportError::CannotWrite,
                                     QStringLiteral("Cannot write \"%1\": %2").arg(fileName, errorText(closed)));
    }
    // rename() replaces an existing file in one step.
    if (std::rename(partialPath.constData(), QFile::encodeName(fileName).constData()) != 0) {
        // If the rename fails, the partial file is removed and the target is left as it was.
        QFile::remove(partial);
        return ReportStatus::failure(ReportError::CannotWrite, QStringLiteral("Cannot write \"%1\".").arg(fileName));
    }
    // An empty status means success.
    return {};
}

} // namespace reports
