#pragma once
#include "audit/approvals.h"
#include "qualify/qualification.h"
#include "qualify/requirement.h"
#include "rheology/rampanalysis.h"
#include "store/records.h"
#include "store/runrecords.h"
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>

namespace store {
class DatabaseConnection;
}
namespace reports {

// Shown when a report is asked for while no test is open.
inline const QString kNoTestMessage =
    QStringLiteral("Currently no valid test selected.  Please first open a saved test.");

// Long report work calls this now and then; returning false cancels it.
using ProgressCallback = std::function<bool(qint64 done, qint64 total)>;

enum class ReportError {
    None,
    NoTest,      // no test open, or the named test is not stored
    Cancelled,   // the user cancelled; nothing was left behind
    CannotWrite, // the output file could not be written
    Database,    // reading the test failed
};

struct ReportStatus
{
    ReportError error = ReportError::None;
    QString detail;

    bool ok() const { return error == ReportError::None; }
    static ReportStatus failure(ReportError error, const QString &detail) { return {error, detail}; }
};

// The test judged against the job requirement stored with it, by the same
// pass as `rovudaze-cli qualify`.
struct ReportQualification
{
    qualify::Requirement requirement;
    qualify::Qualification result;
};

// Whether and how the test was approved, and the digest of its rows as
// `rovudaze-cli check --test NAME --digest HEX` takes it, so that a printed
// report can be checked against the database later.
struct ReportSeal
{
    std::optional<audit::Approval> approval;
    QString digest;
    // The rows no longer give the digest the program kept as it wrote them.
    bool changedOutsideProgram = false;
};

// What the reports take from the open test: its information row, its
// additives and its evaluated ramps. Samples are streamed separately.
struct TestReportData
{
    store::TestInfoRow info;
    QVector<store::TestAdditiveRow> additives;
    rheology::RampEvaluation ramps;
    // Where the test was interrupted and later resumed, in time order.
    QList<store::RunGap> gaps;
    // None when the test has no job requirement.
    std::optional<ReportQualification> qualification;
    // None for a test the program neither keeps a digest of nor approved
    // (stored before digests were kept).
    std::optional<ReportSeal> seal;

    // Rows of the ramp results table: one per ramp 1..lastRamp once any
    // ramp has a result; nullptr for a ramp without one.
    int resultRowCount() const;
    const rheology::RampResult *resultForRamp(int rampNo) const;
};

// Loads everything but the samples of the test called testName, its
// interruptions included (samples are read to evaluate the ramps, then
// dropped unless samplesOut is given).
ReportStatus loadTestReportData(store::DatabaseConnection *connection, const QString &testName, TestReportData &data,
                                std::vector<store::TestResultRow> *samplesOut = nullptr);

// The stored requirement of the test judged over its samples (in time order,
// as stored); none without a requirement. Throws StoreError.
std::optional<ReportQualification> readQualification(store::DatabaseConnection *connection, qint64 testId,
                                                     const std::vector<store::TestResultRow> &samples);
// The same for a report that does not hold the samples: they are streamed
// once, and only when the test has a requirement.
std::optional<ReportQualification> readQualification(store::DatabaseConnection *connection, qint64 testId);
// The approval and digest of the test. Throws StoreError.
std::optional<ReportSeal> readSeal(store::DatabaseConnection *connection, qint64 testId);
// Both of the above into data, for a test whose samples the caller holds;
// a failed read is a Database status, never a report without them.
ReportStatus loadQualificationAndSeal(store::DatabaseConnection *connection, TestReportData &data,
                                      const std::vector<store::TestResultRow> &samples);

// Refuses, before anything is written, an output file that is or leads to
// the station's database, one of its files or a station settings file (see
// OutputTargetCheck): the report would replace it.
ReportStatus checkOutputFile(const QString &fileName);

// Opens the station's database (database.ini or KX720pH.db of the current
// directory) for reading reports. A missing database file is an error here,
// not a new empty database. The connection only reads (read-only folders
// work). Null with *error set on failure; warnings about database.ini (a
// password others can read) go to *warnings.
std::unique_ptr<store::DatabaseConnection> openStationDatabase(QString *error, QStringList *warnings = nullptr);

// Loads only the information row of the test called testName.
ReportStatus loadTestInfo(store::DatabaseConnection *connection, const QString &testName, store::TestInfoRow &info);

// 100 · value / 478.8: dyn·s^n/cm² to lbf·s^n/100 ft², as the results table shows it.
double toLbfPer100SqFt(double dynPerCm2);

// The test time as the station shows dates: short date with a four-digit
// year and the time with seconds.
QString generalDateTime(const QDateTime &time);

// Shortest decimal text of a number (7 → "7", 1.7245 → "1.7245").
QString shortestNumber(double value);

// A length of time as the station shows elapsed time: hours (two digits at
// least, on past a day), minutes and seconds, to the nearest second.
QString elapsedText(double seconds);

} // namespace reports
