// Run engine in virtual time against the in-process simulated instrument.
#include "app/errorlog.h"
#include "realtime/runsequence.h"
#include "store/storeerror.h"
#include "support/run/runfixture.h"
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlError>
#include <QtTest>

namespace {

using Step = TestSequence::Step;

QList<double> timesOf(const std::vector<TestResultRow> &rows, int typeId = -1)
{
    QList<double> out;
    for (const TestResultRow &r : rows)
        if (typeId < 0 || int(r.typeId) == typeId)
            out << r.resultTime;
    return out;
}


// The virtual clock as a busy event loop shows it to a one-second timer:
// while lateMs is set, every task due in a second runs that much later.
class LateTickClock final : public Clock
{
public:
    explicit LateTickClock(VirtualClock &clock) : m_clock(clock) {}
    qint64 nowMs() const override { return m_clock.nowMs(); }
    TaskId schedule(qint64 delayMs, std::function<void()> task) override
    {
        return m_clock.schedule(delayMs == 1000 ? delayMs + lateMs : delayMs, std::move(task));
    }
    void cancel(TaskId id) override { m_clock.cancel(id); }

    qint64 lateMs = 0;

private:
    VirtualClock &m_clock;
};

} // namespace

class TestRunEngine : public QObject
{
    Q_OBJECT

    QTemporaryDir m_cwd;
    QString m_oldCwd;

private slots:
    void initTestCase()
    {
        // The shut-down rule writes CorvaErr.log into the current directory.
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(m_cwd.path());
    }
    void cleanupTestCase() { QDir::setCurrent(m_oldCwd); }

    void readingSchedule_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("average");
        QTest::addColumn<double>("recordRate");
        QTest::addColumn<double>("interval");
        QTest::addColumn<QList<double>>("times");
        // The command tick adds 10 s; tick c then stores at elapsed c + 8.
        QTest::newRow("one sample a minute (c = 15, 75, 135)") << 5.0 << 3.0 << 60.0 << 60.0 << QList<double>{23, 83, 143};
        // Record rate 0: the interval with a slack of 5, so m = 20 is read too.
        QTest::newRow("record rate 0 uses the interval") << 5.0 << 3.0 << 0.0 << 60.0 << QList<double>{23, 78, 133, 148};
        QTest::newRow("slack 2 stops at m = 17") << 5.0 << 3.0 << 24.0 << 60.0 << QList<double>{23, 47, 71, 95, 119, 143};
        QTest::newRow("slack 5 reads at m = 20 too") << 5.0 << 3.0 << 0.0 << 24.0 << QList<double>{23, 42, 61, 76, 95, 114, 133, 148};
    }
    void readingSchedule()
    {
        QFETCH(double, rate);
        QFETCH(double, average);
        QFETCH(double, recordRate);
        QFETCH(double, interval);
        QFETCH(QList<double>, times);
        TestSequence sequence;
        sequence.rampSampleRate = rate;
        sequence.samplePointsAverage = average;
        sequence.sampleInterval = interval;
        sequence.steps = {Step{2.5, 200, 5, 100, 0, recordRate}};
        StoredRun run(sequence, "Schedule");
        SimulatedUnit unit(run.connection(), 1, steadyInstrument());
        QString error;
        QVERIFY2(unit.engine->start("Seq", run.test, &error), qPrintable(error));
        unit.runUntilIdle(3600);
        QVERIFY(!unit.engine->isRunning());
        QCOMPARE(timesOf(run.samples()), times);
        for (const TestResultRow &r : run.samples()) {
            QCOMPARE(r.typeId, 0.0);
            QCOMPARE(r.rampStepNo, 0.0);
            QCOMPARE(r.rampNo, 1.0);
            QCOMPARE(r.press, 0.0);
            QVERIFY(r.shearRate > 99 && r.shearRate < 101);
        }
    }

    // Sample times worked out by hand, for the step end and the ramp settle.
    void stepAndRampTiming_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("firstMinutes");
        QTest::addColumn<bool>("ramp");
        QTest::addColumn<QList<double>>("times");
        // Step 1 stores at c + 8 (c = 15) and ends at tick 53 (61 s > 60 s),
        // elapsed then 62; step 2's command adds 10, so its tick c stores at
        // c + 70 (c = 15) and it ends at tick 52 (122 - 61 > 60).
        QTest::newRow("two one-minute steps") << 5.0 << 1.0 << false << QList<double>{23, 85};
        // Readings at m = 2, 4, 6 of each minute, but not at tick 2 itself:
        // samples at c = 8 and 66 (c + 8); the 2-minute step ends at tick 113
        // (121 s), elapsed 122. Each ramp step: its command tick (1 s) and the
        // command (10 s), then readings at ramp ticks 12, 14, 16: stored 25 s
        // after the step began and 26 s apart = 10 + 10 + 2 x 3.
        QTest::newRow("two-minute step, then a ramp") << 2.0 << 2.0 << true << QList<double>{16, 74, 147, 173, 199};
    }
    void stepAndRampTiming()
    {
        QFETCH(double, rate);
        QFETCH(double, firstMinutes);
        QFETCH(bool, ramp);
        QFETCH(QList<double>, times);
        TestDatabase db;
        TestSequence sequence;
        sequence.timeBeforeRead = 10;
        sequence.rampSampleRate = rate;
        sequence.samplePointsAverage = 3;
        sequence.sampleInterval = 60;
        if (ramp) {
            sequence.steps = {Step{firstMinutes, 200, 5, 100, 1, 60}};
            sequence.rampRates = {170, 100, 40};
        } else {
            sequence.steps = {Step{firstMinutes, 200, 5, 100, 0, 60}, Step{1, 200, 5, 100, 0, 60}};
        }
        storeSequence(db.connection(), sequence);
        const TestInfoRow test = storeTest(db.connection(), "Timing");
        SimulatedUnit unit(db.connection(), 1, steadyInstrument());
        QVERIFY(unit.engine->start("Seq", test));
        unit.runUntilIdle(3600);
        QVERIFY(!unit.engine->isRunning());
        QCOMPARE(timesOf(storedSamples(db.connection(), test)), times);
    }

    void stepWaitsForTemperatureBand()
    {
        TestSequence sequence;
        sequence.steps = {Step{1, 75, 2, 100, 0, 60}, Step{1, 250, 2, 100, 0, 60}, Step{1, 250, 2, 100, 0, 60}};
        StoredRun run(sequence, "Heating");
        SimulatorConfig config;
        config.ambientTemperature = 75;
        config.heatingTimeConstant = 600;     // about 40 minutes from 75 to 248 °F
        SimulatedUnit unit(run.connection(), 1, config);
        QVERIFY(unit.engine->start("Seq", run.test));
        unit.runUntilIdle(6 * 3600);
        QVERIFY(!unit.engine->isRunning());
        const auto rows = run.samples();
        double step3Start = -1;
        for (const TestResultRow &r : rows)
            if (r.rampNo == 3 && step3Start < 0)
                step3Start = r.resultTime;
        // Step 2 is one minute long but cannot end before the sample is within 2 °F of 250.
        QVERIFY2(step3Start > 30 * 60, qPrintable(QString::number(step3Start)));
        for (const TestResultRow &r : rows)
            if (r.rampNo == 3)
                QVERIFY(std::abs(r.sampleTemp - 250) <= 3);
    }

    // The band includes its edges: a sample read exactly at set point ±
    // tolerance lets the step end when its time is up; a degree further
    // out holds it.
    void stepEndsOnTheEdgeOfItsBand_data()
    {
        QTest::addColumn<double>("sampleF");
        QTest::addColumn<bool>("advances");
        QTest::newRow("upper edge") << 205.0 << true;
        QTest::newRow("lower edge") << 195.0 << true;
        QTest::newRow("a degree above") << 206.0 << false;
        QTest::newRow("a degree below") << 194.0 << false;
    }
    void stepEndsOnTheEdgeOfItsBand()
    {
        QFETCH(double, sampleF);
        QFETCH(bool, advances);
        TestSequence sequence;
        sequence.steps = {Step{1, 200, 5, 100, 0, 60}, Step{1, 200, 5, 100, 0, 60}};
        StoredRun run(sequence, "Edge");
        SimulatorConfig config = steadyInstrument();
        config.ambientTemperature = sampleF;
        config.heatingTimeConstant = 1e12;   // the sample stays where it is
        SimulatedUnit unit(run.connection(), 1, config);
        QVERIFY(unit.engine->start("Seq", run.test));
        unit.runUntilIdle(600);
        QCOMPARE(!unit.engine->isRunning(), advances);
        unit.engine->shutDown();
        const auto rows = run.samples();
        QVERIFY(!rows.empty());
        bool secondStep = false;
        for (const TestResultRow &r : rows) {
            QCOMPARE(r.sampleTemp, sampleF);
            secondStep = secondStep || r.rampNo == 2;
        }
        QCOMPARE(secondStep, advances);
    }

    void lastStepRampEndsTheTest()
    {
        TestSequence sequence;
        sequence.timeBeforeRead = 10;
        sequence.rampSampleRate = 2;
        sequence.samplePointsAverage = 3;
        sequence.steps = {Step{2, 200, 5, 100, 1, 60}};
        sequence.rampRates = {170, 100, 40};
        StoredRun run(sequence, "Ramp at the end");
        SimulatedUnit unit(run.connection(), 1, steadyInstrument());
        QSignalSpy stops(unit.instrument.get(), &SimulatedInstrument::stopReceived);
        QSignalSpy ended(unit.engine.get(), &RunEngine::testEnded);
        QVERIFY(unit.engine->start("Seq", run.test));
        unit.runUntilIdle(3600);
        QVERIFY(!unit.engine->isRunning());
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.at(0).at(0).value<RunEngine::EndReason>(), RunEngine::EndReason::Completed);
        QVERIFY(stops.size() >= 1);
        const auto rows = run.samples();
        QVector<const TestResultRow *> ramp;
        for (const TestResultRow &r : rows)
            if (r.typeId == 1)
                ramp << &r;
        QCOMPARE(ramp.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(ramp[i]->rampNo, 1.0);
            QCOMPARE(ramp[i]->rampStepNo, double(i + 1));
        }
        QCOMPARE(rows.back().typeId, 1.0);                      // nothing after the last ramp sample
        QVERIFY(std::abs(ramp[0]->shearRate - 170) < 2);
        QVERIFY(std::abs(ramp[2]->shearRate - 40) < 2);
        // The live results saw the ramp.
        QCOMPARE(unit.engine->results().lastRamp(), 1);
        QCOMPARE(unit.engine->storedSamples(), int(rows.size()));
    }

    void shutDownWindow()
    {
        TestSequence sequence;
        sequence.shutDownMinutes = 10;
        sequence.sampleInterval = 60;
        sequence.shutDownViscosity = 30;
        sequence.steps = {Step{600, 200, 5, 100, 0, 0}};
        StoredRun run(sequence, "Breaking gel");
        SimulatorConfig config = steadyInstrument();
        config.fluid.consistency = 40;
        config.fluid.flowIndex = 0.5;
        config.fluid.thinningPerDegree = 0;
        config.fluid.breakHalfLifeMinutes = 30;    // viscosity halves every half hour
        SimulatedUnit unit(run.connection(), 4, config);
        QSignalSpy ended(unit.engine.get(), &RunEngine::testEnded);
        QFile::remove(errorlog::fileName());
        QVERIFY(unit.engine->start("Seq", run.test));
        unit.runUntilIdle(600 * 60);
        QVERIFY(!unit.engine->isRunning());
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.at(0).at(0).value<RunEngine::EndReason>(), RunEngine::EndReason::AutoShutDown);
        const auto rows = run.samples();
        // Checks fall after every 10 samples; at least one passed and restarted the window.
        QVERIFY(rows.size() > 10);
        QCOMPARE(int(rows.size()) % 10, 0);
        QFile log(errorlog::fileName());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = log.readAll().split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].endsWith("Cause:  Shut down due to viscosity average below preset shut down viscosity. Instrument No. 4\r"));
    }

    void silentInstrumentResendsTheCommand()
    {
        TestSequence sequence;
        sequence.steps = {Step{30, 200, 5, 100, 0, 60}};
        StoredRun run(sequence, "Silent");
        const TestInfoRow test = run.test;
        SimulatorConfig config = steadyInstrument();
        config.faults.silent = true;
        SimulatedUnit unit(run.connection(), 1, config);
        QList<qint64> commandTimes;
        connect(unit.instrument.get(), &SimulatedInstrument::commandReceived, this,
                [&] { commandTimes << unit.clock.nowMs(); });
        QVERIFY(unit.engine->start("Seq", test));
        unit.clock.advance(300 * 1000);
        QVERIFY(unit.engine->isRunning());
        // Sent on the ticks at 1, 24, 62, 130 and 198 s: the first resend 15 s
        // after the command ended (8.3 s), then 30 s and 60 s, and a minute
        // from then on; the command text arrives 4 s after its stop byte.
        QCOMPARE(commandTimes, (QList<qint64>{5000, 28000, 66000, 134000, 202000, 270000}));
        QVERIFY(unit.engine->stepTicks() <= 1);                  // still in its command phase
        QCOMPARE(unit.engine->storedSamples(), 0);
        QCOMPARE(unit.engine->statusText(), QString("No Response"));
        // The instrument comes back: the next command is answered and the step runs.
        SimulatorFaults faults;
        unit.instrument->setFaults(faults);
        unit.clock.advance(180 * 1000);
        QVERIFY(unit.engine->stepTicks() > 2);
        QCOMPARE(unit.engine->statusText(), QString("Running Test"));
        unit.engine->shutDown();
        QCOMPARE(unit.engine->statusText(), QString("InActive"));
    }

    // An instrument that needs seconds after ENQ before its first frame is
    // waited for, not restarted by a resend whose stop byte cancels its start.
    void slowStartIsWaitedFor_data()
    {
        QTest::addColumn<int>("slowStartSeconds");
        QTest::addColumn<QList<double>>("times");
        // As in readingSchedule: the first frame is due 1 s after ENQ (5.3 s), so
        // the tick at 9 s reads it and tick c stores at elapsed c + 8.
        QTest::newRow("prompt") << 0 << QList<double>{23, 83, 143};
        // First frame at 10.3 s: the ticks at 9 and 10 s wait, each a second of test time.
        QTest::newRow("5 s") << 5 << QList<double>{25, 85, 145};
        // First frame at 17.3 s: nine ticks wait; the 150 s step ends at c = 134,
        // before the third sample (c = 135) is due.
        QTest::newRow("12 s") << 12 << QList<double>{32, 92};
    }
    void slowStartIsWaitedFor()
    {
        QFETCH(int, slowStartSeconds);
        QFETCH(QList<double>, times);
        TestDatabase db;
        TestSequence sequence;
        sequence.sampleInterval = 60;
        sequence.steps = {Step{2.5, 200, 5, 100, 0, 60}};
        storeSequence(db.connection(), sequence);
        const TestInfoRow test = storeTest(db.connection(), "Slow start");
        SimulatorConfig config = steadyInstrument();
        config.faults.slowStartSeconds = slowStartSeconds;
        SimulatedUnit unit(db.connection(), 1, config);
        QVERIFY(unit.engine->start("Seq", test));
        unit.runUntilIdle(3600);
        QVERIFY(!unit.engine->isRunning());
        QCOMPARE(unit.instrument->commandsReceived(), 1);
        QCOMPARE(timesOf(storedSamples(db.connection(), test)), times);
    }

    // Silent from the first ramp command on: the ramp step is commanded again
    // on the resend schedule and no ramp sample comes from the last normal
    // reading; once the instrument answers, the ramp runs from its first step.
    void silentDuringRampIsRecommanded()
    {
        TestDatabase db;
        TestSequence sequence;
        sequence.timeBeforeRead = 10;
        sequence.rampSampleRate = 2;
        sequence.samplePointsAverage = 3;
        sequence.steps = {Step{1, 200, 5, 100, 1, 60}};
        sequence.rampRates = {170, 100, 40};
        storeSequence(db.connection(), sequence);
        const TestInfoRow test = storeTest(db.connection(), "Silent ramp");
        SimulatedUnit unit(db.connection(), 1, steadyInstrument());
        connect(unit.engine.get(), &RunEngine::runStateChanged, this, [&](RunEngine::RunState state) {
            if (state == RunEngine::RunState::Ramped) {
                SimulatorFaults silent;
                silent.silent = true;
                unit.instrument->setFaults(silent);
            }
        });
        QVERIFY(unit.engine->start("Seq", test));
        for (int i = 0; i < 600 && unit.engine->runState() != RunEngine::RunState::Ramped; ++i)
            unit.clock.advance(1000);
        QCOMPARE(unit.engine->runState(), RunEngine::RunState::Ramped);
        const int commands = unit.instrument->commandsReceived();
        const int stored = unit.engine->storedSamples();
        // The first ramp command (its text arrives 4 s after the tick that sent
        // it), then resends 22 s and 60 s after that tick, not one a tick.
        unit.clock.advance(70 * 1000);
        QCOMPARE(unit.instrument->commandsReceived(), commands + 3);
        QCOMPARE(unit.engine->storedSamples(), stored);
        QCOMPARE(unit.engine->rampStep(), 1);
        QVERIFY(unit.engine->rampTicks() <= 1);
        QCOMPARE(unit.engine->statusText(), QString("No Response"));

        unit.instrument->setFaults(SimulatorFaults{});
        unit.runUntilIdle(3600);
        QVERIFY(!unit.engine->isRunning());
        QList<double> rampSteps;
        for (const TestResultRow &r : storedSamples(db.connection(), test))
            if (r.typeId == 1)
                rampSteps << r.rampStepNo;
        QCOMPARE(rampSteps, (QList<double>{1, 2, 3}));
    }

    void databaseFailureLosesNothing()
    {
        TestSequence sequence;
        sequence.rampSampleRate = 2;
        sequence.samplePointsAverage = 5;
        sequence.steps = {Step{30, 200, 5, 100, 0, 20}};
        StoredRun run(sequence, "Flaky database");
        // The engine's own connection gives up on a lock at once.
        DatabaseConfig config = run.db.config();
        config.busyTimeoutMs = 0;
        DatabaseConnection connection(config);
        QVERIFY(connection.open());
        SimulatedUnit unit(&connection, 2, steadyInstrument());
        QSignalSpy raised(unit.engine.get(), &RunEngine::faultRaised);
        QSignalSpy cleared(unit.engine.get(), &RunEngine::faultCleared);
        QVERIFY(unit.engine->start("Seq", run.test));
        unit.clock.advance(5 * 60 * 1000);
        const int before = unit.engine->storedSamples();
        QVERIFY(before > 5);

        // Another station holds the write lock: every insert is refused.
        auto other = run.db.openAnother();
        QSqlQuery lock(other->database());
        QVERIFY(lock.exec("BEGIN IMMEDIATE"));
        unit.clock.advance(5 * 60 * 1000);
        QCOMPARE(unit.engine->storedSamples(), before);
        QVERIFY(unit.engine->unsavedSamples() >= 10);
        QCOMPARE(raised.size(), 1);                           // reported once, not every tick
        QCOMPARE(raised.at(0).at(0).value<RunEngine::Fault>(), RunEngine::Fault::Database);
        QVERIFY(unit.engine->isRunning());

        QVERIFY(lock.exec("ROLLBACK"));
        unit.clock.advance(2000);
        QCOMPARE(unit.engine->unsavedSamples(), 0);
        QCOMPARE(cleared.size(), 1);
        unit.engine->shutDown();

        // Exactly the samples of the same run on a database that never failed.
        StoredRun steady(sequence, "Steady database");
        SimulatedUnit reference(steady.connection(), 2, steadyInstrument());
        QVERIFY(reference.engine->start("Seq", steady.test));
        reference.clock.advance(10 * 60 * 1000 + 2000);
        reference.engine->shutDown();
        const auto got = storedSamples(&connection, run.test);
        const auto want = steady.samples();
        QCOMPARE(timesOf(got), timesOf(want));
        for (std::size_t i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].shearStress, want[i].shearStress);
            QCOMPARE(got[i].sampleTemp, want[i].sampleTemp);
        }
    }

    void unplugAndReplugResumes()
    {
        TestSequence sequence;
        sequence.rampSampleRate = 2;
        sequence.samplePointsAverage = 5;
        sequence.steps = {Step{30, 200, 5, 100, 0, 20}};
        StoredRun run(sequence, "Unplugged");
        SimulatedUnit unit(run.connection(), 3, steadyInstrument());
        QSignalSpy raised(unit.engine.get(), &RunEngine::faultRaised);
        QSignalSpy cleared(unit.engine.get(), &RunEngine::faultCleared);
        QVERIFY(unit.engine->start("Seq", run.test));
        unit.clock.advance(3 * 60 * 1000);
        const int commands = unit.instrument->commandsReceived();
        const int before = unit.engine->storedSamples();

        unit.device->close();                                  // adapter pulled
        unit.clock.advance(60 * 1000);
        QVERIFY(unit.engine->isRunning());
        QCOMPARE(raised.size(), 1);
        QCOMPARE(raised.at(0).at(0).value<RunEngine::Fault>(), RunEngine::Fault::Port);
        QCOMPARE(unit.engine->storedSamples(), before);        // no samples from stale readings
        QCOMPARE(unit.engine->statusText(), QString("No Response"));

        QVERIFY(unit.device->open());                          // plugged back in
        unit.clock.advance(3 * 60 * 1000);
        QCOMPARE(cleared.size(), 1);
        QVERIFY(unit.instrument->commandsReceived() > commands);   // the step was commanded again
        QVERIFY(unit.engine->storedSamples() > before + 3);
        QCOMPARE(unit.engine->statusText(), QString("Running Test"));
        unit.engine->shutDown();
    }

    // The port goes away in the middle of a step command, whose long tick
    // must not stay behind: test time keeps pace with the clock, reopening is
    // tried every 5 s, and the fault stays up while nothing is there.
    void lostPortKeepsTestTimeAndRetries()
    {
        TestDatabase db;
        TestSequence sequence;
        sequence.steps = {Step{30, 200, 5, 100, 0, 60}};
        storeSequence(db.connection(), sequence);
        const TestInfoRow test = storeTest(db.connection(), "Lost mid-command");
        SimulatedUnit unit(db.connection(), 1, steadyInstrument());
        QSignalSpy raised(unit.engine.get(), &RunEngine::faultRaised);
        QSignalSpy cleared(unit.engine.get(), &RunEngine::faultCleared);
        QList<qint64> reopenTries;
        connect(unit.link.get(), &InstrumentLink::errorOccurred, this, [&](LinkError error) {
            if (error == LinkError::DeviceNotFound)
                reopenTries << unit.clock.nowMs();
        });
        QVERIFY(unit.engine->start("Seq", test));
        unit.clock.advance(3000);                       // the command went out at 1 s
        QVERIFY(unit.link->isCommandRunning());
        unit.device->close();
        unit.clock.advance(60 * 1000);
        QVERIFY(unit.engine->isRunning());
        // 2 s of the cut command, then one second a tick from 4 s to 63 s.
        QCOMPARE(unit.engine->elapsedSeconds(), qint64(62));
        QCOMPARE(reopenTries, (QList<qint64>{8000, 13000, 18000, 23000, 28000, 33000, 38000, 43000, 48000, 53000,
                                             58000, 63000}));
        QCOMPARE(raised.size(), 1);
        QCOMPARE(cleared.size(), 0);
        QCOMPARE(unit.engine->statusText(), QString("No Response"));
        QCOMPARE(unit.engine->storedSamples(), 0);
        unit.engine->shutDown();
        unit.clock.advance(10 * 1000);
        QCOMPARE(reopenTries.size(), 12);               // none after the test ended
    }

    // The port goes away mid-second and the ticks that follow come late:
    // the test time counts every second begun since the loss, as the clock
    // says, not the ticks.
    void lostPortCountsSecondsBegunSinceTheLoss()
    {
        TestDatabase db;
        TestSequence sequence;
        sequence.steps = {Step{30, 200, 5, 100, 0, 60}};
        storeSequence(db.connection(), sequence);
        const TestInfoRow test = storeTest(db.connection(), "Lost mid-second");
        VirtualClock clock;
        LateTickClock engineClock(clock);
        auto pair = MemoryTransport::createPair(QStringLiteral("unit1"));
        SimulatedInstrument instrument(clock, *pair.device, steadyInstrument());
        InstrumentLink link(clock);
        link.attachTransport(std::move(pair.host));
        RunEngine engine(1, db.connection(), link, engineClock);
        QVERIFY(engine.start("Seq", test));
        clock.advance(60300);
        QVERIFY(!link.isCommandRunning());
        const qint64 atLoss = engine.elapsedSeconds();
        QList<qint64> seen;   // test seconds after each tick, counted from the loss
        connect(&engine, &RunEngine::progressChanged, this, [&] { seen << engine.elapsedSeconds() - atLoss; });

        engineClock.lateMs = 400;
        pair.device->close();   // at 60.3 s
        clock.advance(7000);
        QVERIFY(engine.isRunning());
        // Ticks 1.4, 2.8, 4.2, 5.6 and 7.0 s after the loss.
        QCOMPARE(seen, (QList<qint64>{2, 3, 5, 6, 7}));
        engine.shutDown();
    }

    // Reopening the device is not enough to call the fault cleared: the
    // instrument must be heard again.
    void portFaultClearsOnlyWithAFrame()
    {
        TestDatabase db;
        TestSequence sequence;
        sequence.steps = {Step{30, 200, 5, 100, 0, 60}};
        storeSequence(db.connection(), sequence);
        const TestInfoRow test = storeTest(db.connection(), "Reopened");
        SimulatedUnit unit(db.connection(), 1, steadyInstrument());
        QSignalSpy cleared(unit.engine.get(), &RunEngine::faultCleared);
        QVERIFY(unit.engine->start("Seq", test));
        unit.clock.advance(60 * 1000);
        const int stored = unit.engine->storedSamples();
        QVERIFY(stored > 0);
        unit.device->close();
        unit.clock.advance(20 * 1000);
        SimulatorFaults silent;
        silent.silent = true;
        unit.instrument->setFaults(silent);
        const int commands = unit.instrument->commandsReceived();
        QVERIFY(unit.device->open());
        unit.clock.advance(60 * 1000);
        QVERIFY(unit.link->isOpen());
        QVERIFY(unit.instrument->commandsReceived() > commands);   // commanded again
        QCOMPARE(cleared.size(), 0);
        QCOMPARE(unit.engine->storedSamples(), stored);
        QCOMPARE(unit.engine->statusText(), QString("No Response"));

        unit.instrument->setFaults(SimulatorFaults{});
        unit.clock.advance(90 * 1000);
        QCOMPARE(cleared.size(), 1);
        QCOMPARE(cleared.at(0).at(0).value<RunEngine::Fault>(), RunEngine::Fault::Port);
        QCOMPARE(unit.engine->statusText(), QString("Running Test"));
        QVERIFY(unit.engine->storedSamples() > stored);
        unit.engine->shutDown();
    }

    void unrunnableSequencesAreRefused_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("recordRate");
        QTest::addColumn<double>("interval");
        QTest::addColumn<bool>("withSteps");
        QTest::addColumn<bool>("withRamp");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("zero sample rate") << 0.0 << 60.0 << 60.0 << true << true << "sampling rate";
        QTest::newRow("record period rounds to 0") << 2.0 << 0.4 << 60.0 << true << true << "recording rate";
        QTest::newRow("no steps") << 2.0 << 60.0 << 60.0 << false << true << "no steps";
        QTest::newRow("ramp without rates") << 2.0 << 60.0 << 60.0 << true << false << "ramp";
    }
    void unrunnableSequencesAreRefused()
    {
        QFETCH(double, rate);
        QFETCH(double, recordRate);
        QFETCH(double, interval);
        QFETCH(bool, withSteps);
        QFETCH(bool, withRamp);
        QFETCH(QString, mentions);
        TestSequence sequence;
        sequence.rampSampleRate = rate;
        sequence.samplePointsAverage = rate == 0 ? 5 : 3;
        sequence.sampleInterval = interval;
        if (withSteps)
            sequence.steps = {Step{1, 200, 5, 100, 1, recordRate}};
        if (withRamp)
            sequence.rampRates = {100};
        StoredRun run(sequence, "Refused");
        SimulatedUnit unit(run.connection());
        QString error;
        QVERIFY(!unit.engine->start("Seq", run.test, &error));
        QVERIFY2(error.contains(mentions), qPrintable(error));
        QVERIFY(!unit.engine->isRunning());
        QVERIFY(!unit.engine->start("No such sequence", run.test, &error));
        QVERIFY(error.contains("not stored"));
    }

    void elapsedText_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << qint64(0) << "00:00:00";
        QTest::newRow("minutes") << qint64(754) << "00:12:34";
        QTest::newRow("past a day") << qint64(90061) << "25:01:01";
    }
    void elapsedText()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(RunEngine::elapsedTextFor(seconds), text);
    }
};

QTEST_GUILESS_MAIN(TestRunEngine)
#include "tst_runengine.moc"
