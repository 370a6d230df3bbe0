// Soak: eight units with the simulated instrument run a 24-hour sequence in
// virtual time against one SQLite database. Reports wall time, peak memory
// and samples stored, and checks that every sample the engines stored is in
// the database exactly once. With SOAK_AUDIT set, every change is recorded in
// the audit trail and every sample goes into its test's digest, as in the
// programs; the wall time of the two shows the digest's cost per sample, and
// the audited run also times the digest's own work on each stored sample.
#include "audit/auditcheck.h"
#include "audit/auditrecorder.h"
#include "realtime/clock.h"
#include "realtime/instrumentlink.h"
#include "realtime/memorytransport.h"
#include "realtime/runengine.h"
#include "realtime/simulatedinstrument.h"
#include "store/databaseconnection.h"
#include "store/sequenceinfotable.h"
#include "store/sequenceramptable.h"
#include "store/sequencerampdefinetable.h"
#include "store/testinfotable.h"
#include "store/testresulttable.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <memory>

using namespace realtime;
using namespace store;

// The programs' recorder, with the time it spends per stored sample (the
// digest's two statements) and on the few change records counted apart.
class TimedRecorder : public ChangeRecorder
{
public:
    // Wraps the audit recorder and forwards every callback to it. Only changed and sampleStored
    // are timed and counted.
    explicit TimedRecorder(std::shared_ptr<audit::AuditRecorder> inner) : m_inner(std::move(inner)) {}

    void connectionOpened(DatabaseConnection &c) override { m_inner->connectionOpened(c); }
    void changed(DatabaseConnection &c, const StoreChange &change) override
    {
        QElapsedTimer t;
        t.start();
        m_inner->changed(c, change);
        changeNs += t.nsecsElapsed();
        ++changes;
    }
    void testContentWritten(DatabaseConnection &c, qint64 testId) override { m_inner->testContentWritten(c, testId); }
    void sampleStored(DatabaseConnection &c, const TestResultRow &row) override
    {
        QElapsedTimer t;
        t.start();
        m_inner->sampleStored(c, row);
        sampleNs += t.nsecsElapsed();
        ++samples;
    }

    // These nanosecond totals and call counts are public so main can read them after the run.
    qint64 sampleNs = 0, changeNs = 0;
    long samples = 0, changes = 0;

private:
    std::shared_ptr<audit::AuditRecorder> m_inner;
};

// Returns VmHWM in kB, or -1 if the file is unreadable; mid(6) skips the six characters of
// "VmHWM:".
static long peakRssKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    // The first argument is the sequence length in hours, and a non-number gives 0. stepCount
    // truncates, so 2.5 hours gives 2 steps while the time limit below still uses 2.5.
    const double hours = argc > 1 ? atof(argv[1]) : 24.0;
    QTemporaryDir dir;
    // With SOAK_IN_MEMORY set, the database is a ":memory:" SQLite database and no WAL file is
    // watched.
    const bool inMemory = qEnvironmentVariableIsSet("SOAK_IN_MEMORY");
    DatabaseConnection connection(
        DatabaseConfig::sqlite(inMemory ? QStringLiteral(":memory:") : dir.filePath(QStringLiteral("KX720pH.db"))));
    const bool audited = qEnvironmentVariableIsSet("SOAK_AUDIT");
    std::shared_ptr<audit::AuditRecorder> recorder;
    std::shared_ptr<TimedRecorder> timed;
    if (audited) {
        // The recorder keeps its trail in the temporary directory. It is installed on the
        // connection before open().
        recorder = std::make_shared<audit::AuditRecorder>(dir.path());
        timed = std::make_shared<TimedRecorder>(recorder);
        connection.setChangeRecorder(timed);
    }
    if (!connection.open()) {
        out << connection.lastError() << "\n";
        return 1;
    }
    // 24 one-hour steps at 200 °F, a sample a minute, a 5-rate ramp every 4 hours.
    SequenceInfoRow info;
    info.sequenceName = QStringLiteral("Soak");
    info.rampSampleRate = 5;
    info.samplePointsAverage = 3;
    info.timeBeforeRead = 20;
    info.sampleInterval = 60;
    const qint64 sequenceId = SequenceInfoTable(&connection).insert(info);
    SequenceRampTable steps(&connection);
    const int stepCount = int(hours);
    for (int i = 1; i <= stepCount; ++i)
        steps.insert({0, sequenceId, double(i), 60, 200, 5, 100, i % 4 == 0 ? 1.0 : 0.0, 60});
    SequenceRampDefineTable ramp(&connection);
    int no = 0;
    // The five rates are numbered 1 to 5 in descending order of rate.
    for (double rate : {511.0, 340.0, 170.0, 100.0, 40.0})
        ramp.insert({0, sequenceId, double(++no), rate});

    VirtualClock clock;
    struct Unit
    {
        std::unique_ptr<MemoryTransport> device;
        std::unique_ptr<SimulatedInstrument> instrument;
        std::unique_ptr<InstrumentLink> link;
        std::unique_ptr<RunEngine> engine;
        TestInfoRow test;
    };
    // All eight units share one virtual clock and one database connection, so their inserts go
    // through the same connection.
    std::vector<Unit> units(8);
    TestInfoTable tests(&connection);
    for (int u = 0; u < 8; ++u) {
        Unit &unit = units[std::size_t(u)];
        // The device end goes to the simulator and the host end to the link, joining each engine
        // to its own instrument.
        auto pair = MemoryTransport::createPair();
        unit.device = std::move(pair.device);
        SimulatorConfig config;
        config.instrumentNumber = u + 1;
        // Each unit gets its own seed, so the eight units do not all produce the same run.
        config.seed = quint32(u + 1);
        config.heatingTimeConstant = 300;
        unit.instrument = std::make_unique<SimulatedInstrument>(clock, *unit.device, config);
        unit.link = std::make_unique<InstrumentLink>(clock);
        unit.link->attachTransport(std::move(pair.host));
        unit.engine = std::make_unique<RunEngine>(u + 1, &connection, *unit.link, clock);
        unit.test = TestInfoRow{};
        unit.test.testName = QStringLiteral("Soak unit %1").arg(u + 1);
        unit.test.testTime = QDateTime::currentDateTime();
        unit.test.bobRadius = 1.7245;
        unit.test.testId = tests.insert(unit.test);
        // Only audited runs report the newly inserted test to the recorder.
        if (recorder)
            recorder->testContentWritten(connection, qint64(unit.test.testId));
        QString error;
        if (!unit.engine->start(QStringLiteral("Soak"), unit.test, &error)) {
            out << error << "\n";
            return 1;
        }
        // The clock counts milliseconds, as the one-minute step of 60 × 1000 below shows, so each
        // unit starts 137 ms after the one before.
        clock.advance(137); // units start a little apart, as in a lab
    }

    QElapsedTimer wall;
    wall.start();
    // Returns true while any engine is still running.
    auto running = [&units] {
        for (const Unit &u : units)
            if (u.engine->isRunning())
                return true;
        return false;
    };
    // The write-ahead log must stay bounded however long the run: watched
    // every simulated minute.
    const QString walPath = dir.filePath(QStringLiteral("KX720pH.db-wal"));
    qint64 walPeak = 0;
    // The clock moves one simulated minute per pass until every engine stops or it passes hours +
    // 6. For 24 hours that limit is 30 h, or 108,000,000 ms. An engine still running at the cap
    // makes the final check report NO.
    while (running() && clock.nowMs() < qint64((hours + 6) * 3600 * 1000)) {
        clock.advance(60 * 1000);
        if (!inMemory)
            walPeak = std::max(walPeak, QFileInfo(walPath).size());
    }
    const double seconds = wall.nsecsElapsed() / 1e9;

    long engineTotal = 0, dbTotal = 0;
    bool ok = true;
    for (const Unit &u : units) {
        const auto rows = TestResultTable::readSamples(&connection, u.test.testId);
        QSet<double> times;
        for (const TestResultRow &r : rows)
            times.insert(r.resultTime);
        // The QSet keeps one entry per distinct time, so fewer entries than rows means two rows
        // share a resultTime, which is counted as a duplicate.
        const bool unique = times.size() == int(rows.size());
        // Complete means the database has exactly as many rows as the engine says it stored, and
        // the engine holds nothing unsaved.
        const bool complete = int(rows.size()) == u.engine->storedSamples() && u.engine->unsavedSamples() == 0;
        ok = ok && unique && complete && !u.engine->isRunning();
        engineTotal += u.engine->storedSamples();
        dbTotal += long(rows.size());
    }
    out << QStringLiteral("soak: 8 units x %1 h sequence in virtual time%2\n")
               .arg(hours)
               .arg(audited ? QStringLiteral(", audit trail and test digests kept") : QString());
    out << QStringLiteral("  wall time      %1 s\n").arg(seconds, 0, 'f', 2);
    out << QStringLiteral("  peak memory    %1 MiB (VmHWM)\n").arg(peakRssKiB() / 1024.0, 0, 'f', 1);
    out << QStringLiteral("  samples stored %1 (engines report %2)\n").arg(dbTotal).arg(engineTotal);
    if (!inMemory)
        out << QStringLiteral("  WAL peak size  %1 MiB\n").arg(walPeak / (1024.0 * 1024.0), 0, 'f', 2);
    out << QStringLiteral("  every sample present once, all units finished: %1\n").arg(ok ? "yes" : "NO");
    // These lines appear only in audited runs that stored at least one sample, which also keeps
    // the per-sample division away from zero.
    if (timed && timed->samples > 0) {
        out << QStringLiteral("  digest per sample %1 us (%2 samples; %3 % of the wall time)\n")
                   .arg(timed->sampleNs / 1e3 / double(timed->samples), 0, 'f', 1)
                   .arg(timed->samples)
                   .arg(100.0 * timed->sampleNs / 1e9 / seconds, 0, 'f', 2);
        out << QStringLiteral("  trail records  %1, %2 ms in all\n")
                   .arg(timed->changes)
                   .arg(timed->changeNs / 1e6, 0, 'f', 1);
    }
    if (audited) {
        // checkDatabase returns one message per problem found, so an empty list means every test's
        // digest matched.
        const QStringList problems = audit::checkDatabase(connection);
        out << QStringLiteral("  every test's kept digest matches its rows: %1\n")
                   .arg(problems.isEmpty() ? "yes" : "NO");
        ok = ok && problems.isEmpty();
    }
    // Any failed check, counting the digest check in audited runs, makes the exit code 1.
    return ok ? 0 : 1;
}
