// rovudaze-cli qualify's work on one long test (a stored test's samples read
// once, then one pass) against the bare read of the same samples.
//
//   bench_qualify [samples]        (default 1000000; SQLite in a temporary folder)
#include "qualify/storedtest.h"
#include "store/databaseconnection.h"
#include "store/testinfotable.h"
#include "store/testresulttable.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <vector>

using namespace store;

namespace {

// Steps of ordinary samples at 100 1/s every 10 s, each closed by a
// 10-point shear ramp; the viscosity builds, holds and breaks with noise,
// so every definition has work to do.
qint64 storeTest(DatabaseConnection &c, int samples)
{
    TestInfoRow info;
    info.testName = QStringLiteral("Bench qualify");
    info.testTime = QDateTime::currentDateTime();
    const qint64 testId = TestInfoTable(&c).insert(info);
    const int key = c.beginTransaction();
    TestResultTable results(&c);
    TestResultRow r;
    const int perStep = 990, rampPoints = 10;
    for (int i = 0; i < samples; ++i) {
        const int within = i % (perStep + rampPoints);
        const bool ramp = within >= perStep;
        const double x = double(i) / samples;
        r.testId = double(testId);
        r.rampNo = i / (perStep + rampPoints) + 1;
        r.rampStepNo = ramp ? within - perStep + 1 : 0;
        r.typeId = ramp ? 1 : 0;
        r.resultTime = 10.0 * i;
        r.shearRate = ramp ? 300 - 25 * (within - perStep) : 100;
        r.shearStress = ramp ? 4.788 * std::pow(r.shearRate, 0.55) : 400 * std::sin(3.1 * x) + 3 * std::sin(i * 0.37);
        results.insert(r);
    }
    c.commitTransaction(key);
    return testId;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int samples = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    QTemporaryDir dir;
    DatabaseConnection c(DatabaseConfig::sqlite(dir.filePath(QStringLiteral("KX720pH.db"))));
    if (samples <= 0 || !dir.isValid() || !c.open()) {
        out << "cannot set up: " << c.lastError() << "\n";
        return 2;
    }
    const qint64 testId = storeTest(c, samples);
    qualify::Requirement requirement;
    requirement.minViscosity = 200;
    requirement.requiredMinutes = 120;
    requirement.breakViscosity = 100;

    // Alternating, so both see the same file cache and machine load.
    std::vector<double> bare, qualified, passOnly;
    qualify::Qualification q;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        const std::vector<TestResultRow> rows = TestResultTable::readSamples(&c, testId);
        bare.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        q = qualify::qualifySamples(requirement, rows);
        passOnly.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        q = qualify::qualifyStoredTest(&c, testId, requirement);
        qualified.push_back(t.nsecsElapsed() / 1e6);
    }
    out << samples << " samples (" << q.countedSamples << " counted), median of 5:\n"
        << "  bare read of the samples: " << median(bare) << " ms\n"
        << "  qualify (read + one pass): " << median(qualified) << " ms, " << median(qualified) / median(bare)
        << " x the bare read\n"
        << "  the pass alone: " << median(passOnly) << " ms\n"
        << "  verdict " << (q.passed ? "PASS" : "FAIL") << ", held " << q.heldMinutes << " min\n";
    return 0;
}
