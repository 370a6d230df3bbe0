// Time and peak memory of the long reports: the .xlsx detail report and the
// data report PDF of a test with many samples (default 1 000 000), from
// samples generated on the fly (the writers' own cost) and streamed from a
// SQLite database (the command-line path of the data report).
//   bench_reports [samples] [--skip-pdf] [--skip-db]
#include "reports/excelreport.h"
#include "reports/paint/datareportpainter.h"
#include "store/databaseconnection.h"
#include "store/testinfotable.h"
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <ctime>

using namespace store;

using namespace reports;

namespace {

// A test's samples made up as they are asked for: memory stays flat.
class GeneratedSamples : public SampleSource
{
public:
    explicit GeneratedSamples(qint64 count) : m_count(count) {}
    qint64 count() const override { return m_count; }
    bool next(TestResultRow &row) override
    {
        // Once m_next reaches m_count, next returns false and the writer's loop ends; a count of
        // zero or less gives no rows.
        if (m_next >= m_count)
            return false;
        row = make(m_next++);
        return true;
    }
    // Each row depends only on its index, so storeSamples can fill the database with exactly the
    // rows a GeneratedSamples source gives. For example, i = 5000 gives rampNo 1, rampStepNo 0 and
    // resultTime 15000.
    static TestResultRow make(qint64 i)
    {
        TestResultRow s;
        s.testResultId = double(i + 1);
        s.testId = 1;
        s.rampNo = double(i / 5000);
        s.rampStepNo = double(i % 40);
        s.resultTime = 3.0 * double(i);
        // The temperature climbs 0.013 per sample from 75 and wraps after 200, staying in [75,
        // 275).
        s.sampleTemp = 75 + std::fmod(double(i) * 0.013, 200);
        // Every 97th sample, starting with i = 0, has a shear rate of 0. The others range from 20
        // to 20 + 39 × 12.5 = 507.5.
        s.shearRate = i % 97 == 0 ? 0 : 20 + double(i % 40) * 12.5;
        // At a shear rate of 0 this gives 2 × 1^0.6 = 2, so the stress is never zero.
        s.shearStress = 2 * std::pow(s.shearRate + 1, 0.6);
        s.typeId = i % 3 == 0 ? 1 : 0;
        s.pH = 6.5 + double(i % 30) / 10;
        return s;
    }

private:
    qint64 m_count;
    qint64 m_next = 0;
};

// Finds the line of /proc/self/status that starts with key and returns the first number after it,
// in kB; "VmRSS:   12345 kB" gives 12345. The result is -1 if the file cannot be opened or no line
// matches.
qint64 statusKiB(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Resets the peak resident size, so each run reports its own peak.
void resetPeak()
{
    // On Linux, writing "5" here sets VmHWM back to the current resident size. If the file cannot
    // be opened, nothing happens and the peak then covers earlier runs as well.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Gives the report metadata only: one additive and three accepted ramps, with lastRamp matching
// the number of results. The samples come from a separate SampleSource.
TestReportData reportData()
{
    TestReportData data;
    data.info.testId = 1;
    data.info.testName = QStringLiteral("Benchmark");
    data.info.testTime = QDateTime::currentDateTime();
    TestAdditiveRow a;
    a.additiveName = QStringLiteral("KCl");
    a.concentration = 2;
    data.additives << a;
    data.ramps.lastRamp = 3;
    for (int k = 1; k <= 3; ++k) {
        rheology::RampResult r;
        r.rampNo = k;
        r.accepted = true;
        r.nPrime = 0.6;
        data.ramps.results << r;
    }
    return data;
}

// Runs work once, taking wall and CPU time. It reports the peak resident size and how far it rose
// above the size before the run. On failure only the status detail is printed and the file is left
// in place.
template<typename Work>
void measure(const char *what, qint64 samples, const QString &file, Work work)
{
    // The reset has to come before `before` is read and work starts, or the peak could belong to
    // an earlier run.
    resetPeak();
    const qint64 before = statusKiB("VmRSS:");
    QElapsedTimer t;
    t.start();
    // Comparing processor time with wall time shows how much of the run was spent waiting rather
    // than computing.
    const std::clock_t cpuStart = std::clock();
    const ReportStatus status = work();
    const double seconds = t.nsecsElapsed() / 1e9;
    const double cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const qint64 peak = statusKiB("VmHWM:");
    if (!status.ok()) {
        std::printf("%-34s failed: %s\n", what, qPrintable(status.detail));
        return;
    }
    std::printf("%-34s %9lld samples  %7.2f s (CPU %6.2f s)  peak RSS %6.1f MiB (+%5.1f MiB in the run)  "
                "file %6.1f MiB\n",
                what, samples, seconds, cpu, peak / 1024.0, (peak - before) / 1024.0,
                QFileInfo(file).size() / 1048576.0);
    std::fflush(stdout);
    // The output is removed so the next run that writes the same path starts without it.
    QFile::remove(file);
}

// Inserts one test row, then all samples in a single transaction through one prepared statement,
// and returns the new test's id. This filling is done before, not inside, the timed runs.
qint64 storeSamples(DatabaseConnection &connection, qint64 samples)
{
    TestInfoRow info;
    info.testName = QStringLiteral("Benchmark");
    info.testTime = QDateTime::currentDateTime();
    const qint64 id = TestInfoTable(&connection).insert(info);
    const int key = connection.beginTransaction();
    QSqlQuery insert(connection.database());
    insert.prepare(QStringLiteral("INSERT INTO TEST_RESULT (TEST_ID, RAMP_NO, RAMP_STEP_NO, RESULT_TIME, "
                                  "RESULT_SAMPLE_TEMP, RESULT_PRESS, RESULT_SHEAR_RATE, RESULT_SHEAR_STRESS, "
                                  "RESULT_TYPE_ID, RESULT_BATH_TEMP) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (qint64 i = 0; i < samples; ++i) {
        const TestResultRow s = GeneratedSamples::make(i);
        insert.bindValue(0, id);
        // The row's columns from index 2 on fill placeholders 1 on, in order, so the INSERT's
        // column list must follow the row's column order. The test id comes from the inserted row,
        // not from the generated testId of 1.
        for (int c = 2; c < TestResultRow::columnCount; ++c)
            insert.bindValue(c - 1, s[c]);
        insert.exec();
    }
    connection.commitTransaction(key);
    return id;
}

} // namespace

int main(int argc, char **argv)
{
    // QGuiApplication needs a platform plugin even without a display, so offscreen is used unless
    // the caller has chosen one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    qint64 samples = 1000000;
    // Any argument not starting with "--" sets the sample count, and the last one wins; a
    // non-number gives 0.
    for (const QString &a : args)
        if (!a.startsWith(QLatin1String("--")))
            samples = a.toLongLong();
    const bool pdf = !args.contains(QStringLiteral("--skip-pdf"));
    const bool db = !args.contains(QStringLiteral("--skip-db"));

    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("bench.xlsx"));
    const QString pdfFile = dir.filePath(QStringLiteral("bench.pdf"));
    const TestReportData data = reportData();
    std::printf("Report export (target for .xlsx of 1 000 000 samples: at most 10 s and 50 MiB)\n");

    // Each run builds a fresh source, so every writer reads from sample 0.
    measure(".xlsx, generated samples", samples, xlsx, [&] {
        GeneratedSamples source(samples);
        return writeExcelDetailReport(xlsx, data, source);
    });
    if (pdf)
        measure("data report PDF, generated samples", samples, pdfFile, [&] {
            GeneratedSamples source(samples);
            return writeDataReportPdf(pdfFile, data.info, source);
        });

    if (db) {
        // The database lives in the temporary directory and is deleted with it.
        DatabaseConnection connection(DatabaseConfig::sqlite(dir.filePath(QStringLiteral("KX720pH.db"))));
        if (!connection.open()) {
            std::printf("cannot open the benchmark database: %s\n", qPrintable(connection.lastError()));
            return 1;
        }
        const qint64 id = storeSamples(connection, samples);
        measure(".xlsx, streamed from SQLite", samples, xlsx, [&] {
            // The .xlsx reads samples ordered by time, while the PDF reads them by ramp, step and
            // then time.
            DatabaseSampleSource source(&connection, id, DatabaseSampleSource::Order::ByTime);
            return writeExcelDetailReport(xlsx, data, source);
        });
        if (pdf)
            measure("data report PDF, from SQLite", samples, pdfFile, [&] {
                DatabaseSampleSource source(&connection, id, DatabaseSampleSource::Order::ByRampStepTime);
                return writeDataReportPdf(pdfFile, data.info, source);
            });
    }
    return 0;
}
