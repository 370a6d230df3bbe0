/*
 * Exports every sample of a test as CSV. It checks the target, opens a QSaveFile and writes a
 * fixed header line. It then writes one line per sample, holding each column of the row separated
 * by commas, and commits the whole file only at the end. Progress is reported every 8192 samples,
 * and a callback returning false cancels the export so that no partial file appears.
 */
#include "csvexport.h"
#include "store/wholefile.h"
#include <QLocale>
#include <QSaveFile>

using namespace store;

namespace reports {

ReportStatus writeSamplesCsv(const QString &fileName, SampleSource &samples, const ProgressCallback &progress)
{
    if (const ReportStatus target = checkOutputFile(fileName); !target.ok())
        return target;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return ReportStatus::failure(ReportError::CannotWrite,
                                     QStringLiteral("Cannot write \"%1\": %2").arg(fileName, file.errorString()));
    file.write("TEST_RESULT_ID,TEST_ID,RAMP_NO,RAMP_STEP_NO,RESULT_TIME,RESULT_SAMPLE_TEMP,RESULT_PRESS,"
               "RESULT_SHEAR_RATE,RESULT_SHEAR_STRESS,RESULT_TYPE_ID,RESULT_BATH_TEMP\n");
    const qint64 total = samples.count();
    qint64 done = 0;
    QByteArray line;
    TestResultRow s;
    while (samples.next(s)) {
        line.clear();
        for (int c = 0; c < TestResultRow::columnCount; ++c) {
            if (c)
                line += ',';
            // Shortest form is the fewest digits that read back as the same double, e.g. 0.1 is
            // written "0.1" and 50 is written "50".
            line += QByteArray::number(s[c], 'g', QLocale::FloatingPointShortest);
        }
        line += '\n';
        file.write(line);
        if (++done % 8192 == 0 && progress && !progress(done, total)) {
            // Discards the temporary file, so an existing file under this name keeps its old
            // contents.
            file.cancelWriting();
            return ReportStatus::failure(ReportError::Cancelled, QStringLiteral("Export cancelled."));
        }
    }
    if (QString why; !commitWholeFile(file, &why))
        return ReportStatus::failure(ReportError::CannotWrite,
                                     QStringLiteral("Cannot write \"%1\": %2").arg(fileName, why));
    return {};
}

} // namespace reports
