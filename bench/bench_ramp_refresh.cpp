// Cost of one live results refresh of a unit (ramp evaluation plus results
// table; storing the sample itself is not included) after 1 000, 100 000 and
// 1 000 000 stored samples: the live evaluator against a full re-evaluation,
// once over samples in memory and once re-reading the test from SQLite as a
// refresh without the live evaluator has to.
//
//   bench_ramp_refresh [--no-db] [--sizes 1000,100000,1000000]
#include "rheology/liverampevaluator.h"
#include "rheology/resultstablemodel.h"
#include "rheology/storedevaluation.h"
#include "store/databaseconnection.h"
#include "store/testinfotable.h"
#include "store/testresulttable.h"
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

using namespace sequences;
using namespace store;

using namespace rheology;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSteps = 40; // sequence steps, each ending in a shear ramp
constexpr int kRampPoints = 12;

// Sample i of a test of `total` samples: steps of ordinary samples, each
// followed by a 12-point shear ramp of a slightly noisy power-law fluid.
TestResultRow sampleAt(qint64 i, qint64 total)
{
    // Each step has at least 20 samples, which is 8 ordinary samples before its 12-point ramp;
    // otherwise a step is total/40. Total 1000 gives 25, and total 1 gives 20.
    const qint64 perStep = std::max<qint64>(kRampPoints + 8, total / kSteps);
    const qint64 step = i / perStep;
    const qint64 inStep = i % perStep;
    TestResultRow s;
    s.testId = 1;
    s.rampNo = double(step + 1);
    s.resultTime = double(i) * 10;
    s.sampleTemp = 150 + double(step);
    s.pH = 7 + 0.01 * double(step % 50);
    // With perStep 25, inStep 13..24 is the ramp. k runs 0..11 and the shear rate is 600/(1+k):
    // 600, 300, 200 … 50.
    const qint64 rampStart = perStep - kRampPoints;
    if (inStep < rampStart) {
        s.shearRate = 100;
        s.shearStress = 40 + double(i % 13);
        s.typeId = 0;
    } else {
        const int k = int(inStep - rampStart);
        s.rampStepNo = k + 1;
        s.shearRate = 600.0 / (1 + k);
        s.shearStress = 8 * std::pow(s.shearRate, 0.55) * (1 + 0.01 * std::sin(double(i)));
        s.typeId = 1;
    }
    return s;
}

struct Stats
{
    double median = 0, p99 = 0, max = 0, mean = 0;
    // Works on its own sorted copy. The median is the upper middle element. p99 is at min(n−1,
    // floor(0.99·n)): n = 1000 gives index 990 and n = 50 gives 49. Empty input leaves every field
    // zero.
    static Stats of(std::vector<double> us)
    {
        Stats st;
        if (us.empty())
            return st;
        std::sort(us.begin(), us.end());
        st.median = us[us.size() / 2];
        st.p99 = us[std::min(us.size() - 1, size_t(double(us.size()) * 0.99))];
        st.max = us.back();
        double sum = 0;
        for (double v : us)
            sum += v;
        st.mean = sum / double(us.size());
        return st;
    }
};

double microseconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::micro>(b - a).count();
}

TestInfoRow benchInfo()
{
    TestInfoRow info;
    // Test id 1 matches the testId that sampleAt gives every sample.
    info.testId = 1;
    info.bobRadius = 1.7245;
    return info;
}

// The samples a unit stores after the first n: further steps of 4 ordinary
// samples and a 12-point ramp, so the refreshes measured cover every kind.
enum class Kind { Ordinary, RampPoint, ClosingRamp };
// Each continuation cycle is 4 ordinary samples followed by a 12-point ramp: 16 samples.
constexpr int kCycle = 4 + kRampPoints;

// Starts from sampleAt(0, 1) for ordinary defaults. Ramp numbers continue after the 40 steps and
// times continue after sample n. The first ordinary sample of a cycle follows a ramp and is
// counted as ClosingRamp. For the default sizes, sample n−1 itself ends a ramp: 1000/25,
// 100000/2500 and 1000000/25000 are each exactly 40 steps.
TestResultRow continuationAt(qint64 j, qint64 n, Kind *kind)
{
    const qint64 cycle = j / kCycle;
    const int inCycle = int(j % kCycle);
    TestResultRow s = sampleAt(0, 1);
    s.rampNo = double(kSteps + 1 + cycle);
    s.resultTime = double(n + j) * 10;
    if (inCycle < 4) {
        *kind = inCycle == 0 ? Kind::ClosingRamp : Kind::Ordinary;
        s.typeId = 0;
        s.shearRate = 100;
        s.shearStress = 45;
    } else {
        *kind = Kind::RampPoint;
        const int k = inCycle - 4;
        s.typeId = 1;
        s.shearRate = 600.0 / (1 + k);
        s.shearStress = 8 * std::pow(s.shearRate, 0.55) * (1 + 0.01 * std::sin(double(j)));
    }
    return s;
}

struct LiveStats
{
    Stats all, ordinary, rampPoint, closing;
};

// Each repetition builds a fresh evaluator and table from n samples without timing. It then times
// 160 continuation samples, each as one append plus showResults. n = 1000 gives 100 × 160 = 16000
// timings.
LiveStats incremental(qint64 n)
{
    const qint64 perRep = 10 * kCycle;
    const int reps = n >= 1000000 ? 10 : 100;
    std::vector<double> all, byKind[3];
    for (int rep = 0; rep < reps; ++rep) {
        LiveRampEvaluator live(benchInfo());
        ResultsTableModel table;
        table.setResultsGridHeader(UnitSystem::CGS);
        for (qint64 i = 0; i < n; ++i)
            live.append(sampleAt(i, n));
        table.showEvaluation(live.evaluation(), UnitSystem::CGS);
        for (qint64 j = 0; j < perRep; ++j) {
            Kind kind;
            const TestResultRow s = continuationAt(j, n, &kind);
            const auto t0 = Clock::now();
            const RampUpdate update = live.append(s);
            table.showResults(update.lastRamp, update.anyResult, update.changed, UnitSystem::CGS);
            const double us = microseconds(t0, Clock::now());
            all.push_back(us);
            byKind[int(kind)].push_back(us);
        }
    }
    return {Stats::of(all), Stats::of(byKind[0]), Stats::of(byKind[1]), Stats::of(byKind[2])};
}

Stats fullInMemory(qint64 n)
{
    const int refreshes = n <= 1000 ? 1000 : n <= 100000 ? 50 : 10;
    const qint64 total = n + refreshes;
    std::vector<TestResultRow> samples;
    samples.reserve(size_t(total));
    // Samples are laid out for the final total, not for n, so the step lengths do not shift as
    // refreshes append.
    for (qint64 i = 0; i < n; ++i)
        samples.push_back(sampleAt(i, total));
    ResultsTableModel table;
    table.setResultsGridHeader(UnitSystem::CGS);
    std::vector<double> us;
    for (qint64 i = n; i < total; ++i) {
        samples.push_back(sampleAt(i, total));
        const auto t0 = Clock::now();
        // Every refresh re-evaluates all samples stored so far, so its cost grows with n.
        table.showEvaluation(EvaluateRamps(benchInfo(), samples), UnitSystem::CGS);
        us.push_back(microseconds(t0, Clock::now()));
    }
    return Stats::of(std::move(us));
}

// Writes n samples to a temporary SQLite file in one transaction. Each timed refresh then reads
// the test back and evaluates it. If opening fails, it returns nullopt with the error text. The
// file goes away with the QTemporaryDir when the function returns.
std::optional<Stats> fullFromSQLite(qint64 n, QString *error)
{
    QTemporaryDir dir;
    DatabaseConnection connection(DatabaseConfig::sqlite(dir.filePath(QStringLiteral("KX720pH.db"))));
    if (!connection.open()) {
        *error = connection.lastError();
        return std::nullopt;
    }
    TestInfoRow info;
    info.testName = QStringLiteral("BENCH");
    info.testTime = QDateTime::currentDateTime();
    info.bobRadius = 1.7245;
    const qint64 testId = TestInfoTable(&connection).insert(info);
    TestResultTable results(&connection);
    const int key = connection.beginTransaction();
    for (qint64 i = 0; i < n; ++i) {
        TestResultRow s = sampleAt(i, n);
        s.testId = double(testId);
        results.insert(s);
    }
    connection.commitTransaction(key);

    // Fewer refreshes are taken at larger sizes, since each one re-reads every sample.
    const int refreshes = n <= 1000 ? 200 : n <= 100000 ? 10 : 3;
    ResultsTableModel table;
    table.setResultsGridHeader(UnitSystem::CGS);
    std::vector<double> us;
    for (int r = 0; r < refreshes; ++r) {
        const auto t0 = Clock::now();
        table.showEvaluation(EvaluateRamps(&connection, testId), UnitSystem::CGS);
        us.push_back(microseconds(t0, Clock::now()));
    }
    return Stats::of(std::move(us));
}

// Values of 100000 µs or more are shown as whole ms, values of 1000 µs or more as ms with two
// decimals, and the rest as µs: 1234.5 gives "1.23 ms".
QString cell(double us)
{
    if (us >= 100000)
        return QStringLiteral("%1 ms").arg(us / 1000, 0, 'f', 0);
    if (us >= 1000)
        return QStringLiteral("%1 ms").arg(us / 1000, 0, 'f', 2);
    return QStringLiteral("%1 µs").arg(us, 0, 'f', 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    bool withDatabase = true;
    QList<qint64> sizes{1000, 100000, 1000000};
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--no-db")) {
            withDatabase = false;
        } else if (args[i] == QLatin1String("--sizes") && i + 1 < args.size()) {
            sizes.clear();
            // Entries that are not positive numbers are skipped; if none remain, no sizes are
            // measured.
            for (const QString &s : args[++i].split(QLatin1Char(',')))
                if (s.toLongLong() > 0)
                    sizes << s.toLongLong();
        } else {
            // Any other argument prints usage and exits with 2.
            out << "usage: bench_ramp_refresh [--no-db] [--sizes N,N,...]\n";
            return 2;
        }
    }

    out << "One live refresh (ramp evaluation + results table), after N stored samples;\n"
           "a test of 40 steps, each ending in a 12-point shear ramp.\n\n";
    // Negative field widths left-align the column headings.
    out << QStringLiteral("%1 | %2 | %3 | %4 | %5\n")
               .arg(QStringLiteral("samples"), 9)
               .arg(QStringLiteral("live: median ordinary / ramp point / closing"), -46)
               .arg(QStringLiteral("live: p99 / max"), -20)
               .arg(QStringLiteral("full, in memory"), -15)
               .arg(QStringLiteral("full, re-read from SQLite"));
    out.flush();
    QMap<qint64, LiveStats> live;
    for (qint64 n : sizes) {
        const LiveStats inc = incremental(n);
        live.insert(n, inc);
        const Stats full = fullInMemory(n);
        QString db = QStringLiteral("skipped");
        if (withDatabase) {
            QString error;
            const std::optional<Stats> s = fullFromSQLite(n, &error);
            db = s ? cell(s->median) : QStringLiteral("failed: ") + error;
        }
        out << QStringLiteral("%1 | %2 | %3 | %4 | %5\n")
                   .arg(n, 9)
                   .arg(QStringLiteral("%1 / %2 / %3")
                            .arg(cell(inc.ordinary.median), cell(inc.rampPoint.median), cell(inc.closing.median)),
                        -46)
                   .arg(QStringLiteral("%1 / %2").arg(cell(inc.all.p99), cell(inc.all.max)), -20)
                   .arg(cell(full.median), -15)
                   .arg(db);
        out.flush();
    }
    out << "\n(full: median of one refresh; live: median by the kind of sample stored)\n";
    // The verdict needs both the 1000 and the 1000000 rows, so a --sizes list without either
    // prints none.
    if (live.contains(1000) && live.contains(1000000)) {
        // Judged on the dearest kind of refresh, whichever it is: since the
        // flow models are refitted on every ramp point, that is a ramp point.
        auto dearest = [](const LiveStats &s) {
            return std::max({s.ordinary.median, s.rampPoint.median, s.closing.median});
        };
        const double big = dearest(live.value(1000000));
        const double ratio = big / dearest(live.value(1000));
        // The live refresh passes when the dearest kind costs under 50 µs at 10^6 samples and its
        // ratio to the cost at 1000 samples is at most 2.
        out << QStringLiteral("live refresh at 1 000 000 samples, dearest kind: %1 (target under 50 µs: %2), "
                              "%3x its cost at 1 000 samples (target at most 2x: %4)\n")
                   .arg(cell(big))
                   .arg(big < 50 ? QStringLiteral("met") : QStringLiteral("NOT met"))
                   .arg(ratio, 0, 'f', 2)
                   .arg(ratio <= 2 ? QStringLiteral("met") : QStringLiteral("NOT met"));
    }
    return 0;
}
