#pragma once
#include "reportdata.h"
#include "samplesource.h"

// The spreadsheet detail report: one worksheet with the test information,
// additives, ramp results and every sample (continued on "Samples 2", ...
// beyond a sheet's last row), then the sheet "Flow models", written as an
// .xlsx workbook.
// Rows are streamed to disk as they are written, so memory stays flat
// however many samples the test has.
namespace reports {

// Sheet rows (numbered from 1) of a test with the given number of
// interruptions, additive and ramp-result rows. A test that was interrupted
// lists its interruptions under the information, followed by an empty row;
// the rest moves down by as many rows.
struct ExcelLayout
{
    int interruptions = 0;
    int additives = 0;
    int resultRows = 0;

    int interruptionsHeaderRow() const { return 12; }
    int firstInterruptionRow() const { return 13; }
    int additivesHeaderRow() const { return 12 + shift(); }
    int firstAdditiveRow() const { return 13 + shift(); }
    int commentsRow() const { return 14 + shift() + additives; }
    int resultsTitleRow() const { return 15 + shift() + additives; }
    int resultsHeaderRow() const { return 16 + shift() + additives; }
    int firstResultRow() const { return 17 + shift() + additives; }
    int sampleHeaderRow() const { return 17 + shift() + additives + resultRows; }
    int firstSampleRow() const { return 18 + shift() + additives + resultRows; }

private:
    int shift() const { return interruptions > 0 ? interruptions + 2 : 0; }
};

// A default file name for the workbook of a test: its name with characters
// that file systems refuse replaced, plus ".xlsx".
QString defaultExcelFileName(const QString &testName);

// Writes the workbook to fileName. The file appears only when the whole
// workbook was written; a cancelled or failed export leaves nothing behind
// (and an existing file of that name untouched), also when reading the
// samples fails (the StoreError goes on to the caller).
// sheetRowLimit: rows per worksheet (the spreadsheet's own limit; smaller
// only to try the continuation sheets).
ReportStatus writeExcelDetailReport(const QString &fileName, const TestReportData &data, SampleSource &samples,
                                    const ProgressCallback &progress = {}, int sheetRowLimit = 1048576);

} // namespace reports
