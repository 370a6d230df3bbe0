/*
 * Gathers what the reports show of one stored test from a read-only station database, and formats
 * numbers, dates and durations the way the station shows them. openStationDatabase gives the
 * connection, and loadTestInfo or loadTestReportData then fill their output, turning each
 * StoreError into a Database status. The information row is read first because every later read is
 * keyed by its testId. readQualification and readSeal throw instead; loadQualificationAndSeal
 * catches for them.
 */
#include "reportdata.h"
#include "audit/testdigest.h"
#include "qualify/storedtest.h"
#include "store/runrecords.h"
#include "store/testadditivetable.h"
#include "store/testinfotable.h"
#include "store/testresulttable.h"
#include "store/storeerror.h"
#include "store/databaseconnection.h"
#include "store/outputtargetcheck.h"
#include <QFileInfo>
#include <QLocale>
#include <cmath>

using namespace store;

namespace reports {

int TestReportData::resultRowCount() const
{
    // The table runs from ramp 1 to lastRamp with gaps included: results for ramps 1 and 3 with
    // lastRamp 3 give three rows, and row 2 gets nullptr from resultForRamp.
    return ramps.results.isEmpty() ? 0 : ramps.lastRamp;
}

const rheology::RampResult *TestReportData::resultForRamp(int rampNo) const
{
    for (const rheology::RampResult &r : ramps.results)
        if (r.rampNo == rampNo)
            return &r;
    return nullptr;
}

namespace {
// A missing test is a NoTest status rather than an exception, while a failed query still throws
// StoreError for the caller to catch.
ReportStatus readInfo(DatabaseConnection *connection, const QString &testName, TestInfoRow &out)
{
    std::optional<TestInfoRow> info = TestInfoTable(connection).find(testName);
    if (!info)
        return ReportStatus::failure(ReportError::NoTest,
                                     QStringLiteral("No test named \"%1\" is stored.").arg(testName));
    out = std::move(*info);
    return {};
}
} // namespace

ReportStatus checkOutputFile(const QString &fileName)
{
    const QString refusal = OutputTargetCheck::forCurrentStation().refusal(fileName);
    if (!refusal.isEmpty())
        return ReportStatus::failure(ReportError::CannotWrite, refusal);
    return {};
}

// error must point to a string, since every failure writes it; warnings may be null.
std::unique_ptr<DatabaseConnection> openStationDatabase(QString *error, QStringList *warnings)
{
    QString configError;
    DatabaseConfig config = DatabaseConfig::fromCurrentDirectory(&configError);
    if (!configError.isEmpty()) {
        *error = configError;
        return nullptr;
    }
    if (warnings)
        *warnings = config.warnings;
    // Reports only read: this works on a read-only folder and never
    // removes another process's WAL on closing.
    config.readOnly = true;
    // A server database has no file to check; for a file database, a missing file is refused here
    // rather than opened as a new empty one.
    if (!config.isPostgres() && !QFileInfo::exists(config.file)) {
        *error = QStringLiteral("No database file \"%1\" here.").arg(config.file);
        return nullptr;
    }
    auto connection = std::make_unique<DatabaseConnection>(config);
    if (!connection->open()) {
        *error = connection->lastError();
        return nullptr;
    }
    return connection;
}

ReportStatus loadTestInfo(DatabaseConnection *connection, const QString &testName, TestInfoRow &info)
{
    try {
        return readInfo(connection, testName, info);
    } catch (const StoreError &e) {
        return ReportStatus::failure(ReportError::Database, connection->readFailureText(e));
    }
}

ReportStatus loadTestReportData(DatabaseConnection *connection, const QString &testName, TestReportData &data,
                                std::vector<TestResultRow> *samplesOut)
{
    try {
        const ReportStatus found = readInfo(connection, testName, data.info);
        if (!found.ok())
            return found;

        data.additives = TestAdditiveTable(connection).additivesOf(data.info.testId);

        // The samples are read once and serve both the ramp evaluation and the qualification
        // below; they are moved to samplesOut only after readQualification has used them, since
        // moving earlier would hand it an empty vector.
        std::vector<TestResultRow> samples = TestResultTable::readSamples(connection, data.info.testId);
        data.ramps = rheology::EvaluateRamps(data.info, samples);
        data.gaps = RunRecords(connection).gaps(data.info.testId);
        data.qualification = readQualification(connection, data.info.testId, samples);
        data.seal = readSeal(connection, data.info.testId);
        if (samplesOut)
            *samplesOut = std::move(samples);
    } catch (const StoreError &e) {
        return ReportStatus::failure(ReportError::Database, connection->readFailureText(e));
    }
    return {};
}

std::optional<ReportQualification> readQualification(DatabaseConnection *connection, qint64 testId,
                                                     const std::vector<TestResultRow> &samples)
{
    const std::optional<qualify::Requirement> requirement = qualify::storedRequirement(connection, testId);
    if (!requirement)
        return std::nullopt;
    return ReportQualification{*requirement, qualify::qualifySamples(*requirement, samples)};
}

std::optional<ReportQualification> readQualification(DatabaseConnection *connection, qint64 testId)
{
    const std::optional<qualify::Requirement> requirement = qualify::storedRequirement(connection, testId);
    if (!requirement)
        return std::nullopt;
    // qualifyStoredTest reads the samples itself, so a test without a requirement costs no pass
    // over its samples.
    return ReportQualification{*requirement, qualify::qualifyStoredTest(connection, testId, *requirement)};
}

std::optional<ReportSeal> readSeal(DatabaseConnection *connection, qint64 testId)
{
    // There is no seal when the test has neither an approval nor a stored digest, or when
    // recompute gives nothing. Otherwise the digest comes from the current rows, and
    // changedOutsideProgram is set only when a stored digest exists and differs, so an approved
    // test without one shows no change.
    audit::TestDigests digests(*connection);
    ReportSeal seal;
    seal.approval = audit::Approvals(*connection).of(testId);
    const std::optional<audit::DigestState> kept = digests.stored(testId);
    if (!seal.approval && !kept)
        return std::nullopt;
    const std::optional<audit::DigestState> now = digests.recompute(testId);
    if (!now)
        return std::nullopt;
    seal.digest = now->digestHex();
    seal.changedOutsideProgram = kept && kept->digestHex() != seal.digest;
    return seal;
}

ReportStatus loadQualificationAndSeal(DatabaseConnection *connection, TestReportData &data,
                                      const std::vector<TestResultRow> &samples)
{
    try {
        data.qualification = readQualification(connection, data.info.testId, samples);
        data.seal = readSeal(connection, data.info.testId);
    } catch (const StoreError &e) {
        return ReportStatus::failure(ReportError::Database, connection->readFailureText(e));
    }
    return {};
}

double toLbfPer100SqFt(double dynPerCm2)
{
    // Example: 478.8 gives 100, and 4.788 gives 1.
    return 100.0 * dynPerCm2 / 478.8;
}

QString generalDateTime(const QDateTime &time)
{
    if (!time.isValid())
        return {};
    const QLocale locale;
    // The locale's short formats are widened, not replaced: a date format M/d/yy becomes M/d/yyyy
    // and a time format h:mm AP becomes h:mm:ss AP; a format already holding yyyy or ss is kept.
    QString date = locale.dateFormat(QLocale::ShortFormat);
    if (!date.contains(QLatin1String("yyyy")))
        date.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    QString clock = locale.timeFormat(QLocale::ShortFormat);
    if (!clock.contains(QLatin1String("ss")))
        clock.replace(QLatin1String("mm"), QLatin1String("mm:ss"));
    return locale.toString(time, date + QLatin1Char(' ') + clock);
}

QString shortestNumber(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString elapsedText(double seconds)
{
    // Rounded to whole seconds and clamped at zero; hours do not wrap: 3725.4 gives 01:02:05,
    // 90000 gives 25:00:00 and -3 gives 00:00:00.
    const qint64 whole = std::max<qint64>(0, std::llround(seconds));
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 3600, 2, 10, QLatin1Char('0'))
        .arg((whole / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

} // namespace reports
