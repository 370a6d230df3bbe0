// Run engine in virtual time against the in-process simulated instrument.
#include "app/errorlog.h"
#include "realtime/runsequence.h"
#include "store/runrecords.h"
#include "store/storeerror.h"
#include "support/run/runfixture.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlError>
#include <QtTest>

using namespace realtime;
using namespace store;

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
        QTest::newRow("one sample a minute (c = 15, 75, 135)")
            << 5.0 << 3.0 << 60.0 << 60.0 << QList<double>{23, 83, 143};
        // Record rate 0: the interval with a slack of 5, so m = 20 is read too.
        QTest::newRow("record rate 0 uses the interval")
            << 5.0 << 3.0 << 0.0 << 60.0 << QList<double>{23, 78, 133, 148};
        QTest::newRow("slack 2 stops at m = 17")
            << 5.0 << 3.0 << 24.0 << 60.0 << QList<double>{23, 47, 71, 95, 119, 143};
        QTest::newRow("slack 5 reads at m = 20 too")
            << 5.0 << 3.0 << 0.0 << 24.0 << QList<double>{23, 42, 61, 76, 95, 114, 133, 148};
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
        config.heatingTimeConstant = 600; // about 40 minutes from 75 to 248 °F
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
        config.heatingTimeConstant = 1e12; // the sample stays where it is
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
        QCOMPARE(rows.back().typeId, 1.0); // nothing after the last ramp sample
        QVERIFY(std::abs(ramp[0]->shearRate - 170) < 2);
        QVERIFY(std::abs(ramp[2]->shearRate - 40) < 2);
        // The live results saw the ramp.
        QCOMPARE(unit.engine->results().lastRamp(), 1);
        QCOMPARE(unit.engine->storedSamples(), int(rows.size()));
    }

    // The apparent viscosity the unit window shows, averaged over the
    // sequence's minutes of test time, whatever rate the step records at.
    void automaticShutDown_data()
    {
        QTest::addColumn<double>("viscosity"); // cP of the Newtonian fluid at the start
        QTest::addColumn<double>("halfLife");  // minutes; 0: it does not break
        QTest::addColumn<double>("minutes");
        QTest::addColumn<double>("limit");
        QTest::addColumn<double>("recordRate");
        QTest::addColumn<bool>("shutDown");
        QTest::addColumn<double>("earliest"); // last sample of a shut-down test, s
        QTest::addColumn<double>("latest");
        QTest::newRow("57 cP under a 50 cP limit runs to its end")
            << 57.0 << 0.0 << 20.0 << 50.0 << 0.0 << false << 0.0 << 0.0;
        QTest::newRow("recording every 10 s, judged after 20 min of test time")
            << 30.0 << 0.0 << 20.0 << 50.0 << 10.0 << true << 1200.0 << 1240.0;
        // 100 cP halving every 30 min: the window over 20 to 30 min averages
        // about 56 cP, the one over 30 to 40 min about 44 cP.
        QTest::newRow("a breaking gel, shut down once a window averages below")
            << 100.0 << 30.0 << 10.0 << 50.0 << 0.0 << true << 2350.0 << 2500.0;
    }
    void automaticShutDown()
    {
        QFETCH(double, viscosity);
        QFETCH(double, halfLife);
        QFETCH(double, minutes);
        QFETCH(double, limit);
        QFETCH(double, recordRate);
        QFETCH(bool, shutDown);
        QFETCH(double, earliest);
        QFETCH(double, latest);
        TestSequence sequence;
        sequence.shutDownMinutes = minutes;
        sequence.shutDownViscosity = limit;
        sequence.sampleInterval = 60;
        sequence.steps = {Step{60, 200, 5, 100, 0, recordRate}};
        StoredRun run(sequence, "Gel");
        SimulatorConfig config = steadyInstrument();
        config.fluid.consistency = viscosity / 100;
        config.fluid.flowIndex = 1;
        config.fluid.thinningPerDegree = 0;
        config.fluid.breakHalfLifeMinutes = halfLife;
        SimulatedUnit unit(run.connection(), 4, config);
        const auto wall = wallClockFollowing(unit.clock, kResumeTestStart);
        unit.engine->setWallClock(wall);
        QSignalSpy ended(unit.engine.get(), &RunEngine::testEnded);
        QSignalSpy told(unit.engine.get(), &RunEngine::shutDownAutomatically);
        QFile::remove(errorlog::fileName());
        QVERIFY(unit.engine->start("Seq", run.test));
        unit.runUntilIdle(2 * 3600);
        QVERIFY(!unit.engine->isRunning());
        QCOMPARE(ended.size(), 1);
        const RunRecordRow record = RunRecords(run.connection()).runs().first();
        const auto rows = run.samples();
        if (!shutDown) {
            QCOMPARE(ended.at(0).at(0).value<RunEngine::EndReason>(), RunEngine::EndReason::Completed);
            QVERIFY(unit.engine->elapsedSeconds() > 3600); // the whole hour
            QVERIFY(!QFile::exists(errorlog::fileName()));
            QCOMPARE(told.size(), 0);
            QCOMPARE(unit.engine->shutDownReason(), QString());
            QCOMPARE(record.endReason, QStringLiteral("completed"));
            QCOMPARE(record.endDetail, QString());
            return;
        }
        QCOMPARE(ended.at(0).at(0).value<RunEngine::EndReason>(), RunEngine::EndReason::AutoShutDown);
        QVERIFY2(rows.back().resultTime >= earliest && rows.back().resultTime <= latest,
                 qPrintable(QString::number(rows.back().resultTime)));
        // Said on the unit window, in the run record and in the error log.
        const QString reason = unit.engine->shutDownReason();
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.at(0).at(0).toString(), reason);
        const QRegularExpression form(QStringLiteral("^Shut down at (\\d\\d:\\d\\d): (mean viscosity (\\d+\\.\\d) cP "
                                                     "over %1 min below %2 cP)$")
                                          .arg(minutes)
                                          .arg(limit));
        const QRegularExpressionMatch m = form.match(reason);
        QVERIFY2(m.hasMatch(), qPrintable(reason));
        QCOMPARE(m.captured(1), wall().toString(QStringLiteral("HH:mm")));
        QVERIFY2(m.captured(3).toDouble() < limit, qPrintable(reason));
        QCOMPARE(record.endReason, QStringLiteral("shut down"));
        QCOMPARE(record.endDetail, m.captured(2));
        QFile log(errorlog::fileName());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = log.readAll().split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].endsWith(
            "Cause:  Shut down due to viscosity average below preset shut down viscosity. Instrument No. 4\r"));
    }

    // A resumed run judges only what it measured since it took up the
    // schedule: the first sample after the gap closes no window.
    void shutDownWindowOpensAgainAfterResume()
    {
        TestSequence sequence;
        sequence.shutDownMinutes = 10;
        sequence.shutDownViscosity = 50;
        sequence.steps = {Step{120, 200, 5, 100, 0, 0}};
        TestDatabase db;
        storeSequence(db.connection(), sequence);
        const TestInfoRow test = storeTest(db.connection(), "Resumed gel");
        QVERIFY(runAndDrop(db.connection(), test, "Seq", kResumeTestStart, 5 * 60 * 1000));
        RunRecords records(db.connection());
        const QList<RunRecordRow> interrupted = records.interrupted();
        QCOMPARE(interrupted.size(), 1);

        SimulatorConfig thin = steadyInstrument(); // broken meanwhile: 30 cP
        thin.fluid.consistency = 0.3;
        thin.fluid.flowIndex = 1;
        thin.fluid.thinningPerDegree = 0;
        SimulatedUnit unit(db.connection(), 1, thin);
        unit.engine->setWallClock(wallClockFollowing(unit.clock, kResumeTestStart.addSecs(35 * 60)));
        QString error;
        QVERIFY2(unit.engine->resume(interrupted.first(), &error), qPrintable(error));
        unit.runUntilIdle(3600);
        QVERIFY(!unit.engine->isRunning());
        const double resumedAt = double(unit.engine->resumedAt());
        const auto rows = storedSamples(db.connection(), test);
        QVERIFY2(rows.back().resultTime >= resumedAt + 600 && rows.back().resultTime <= resumedAt + 700,
                 qPrintable(QStringLiteral("%1 after %2").arg(rows.back().resultTime).arg(resumedAt)));
        QVERIFY(unit.engine->shutDownReason().contains(QStringLiteral("mean viscosity 30.")));
        QCOMPARE(records.runs().first().endReason, QStringLiteral("shut down"));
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
        QVERIFY(unit.engine->stepTicks() <= 1); // still in its command phase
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

    // Frames that fail their checks (line noise, a wrong baud rate, a loose
    // cable) are no answer and no reading: nothing is stored from them, the
    // status says so and the command is sent again.
    void framesFailingTheirChecks_data()
    {
        QTest::addColumn<int>("malformedEvery");
        QTest::addColumn<int>("garbageEvery");
        QTest::addColumn<int>("minSamples");
        QTest::addColumn<bool>("noResponse");
        QTest::addColumn<bool>("resent");
        QTest::newRow("every frame malformed") << 1 << 0 << 0 << true << true;
        // Now and then the noise is digits that only change field 1: valid.
        QTest::newRow("noise before every frame") << 0 << 1 << 0 << true << false;
        // A valid frame every other second still serves every reading.
        QTest::newRow("every other frame malformed") << 2 << 0 << 9 << false << false;
    }
    void framesFailingTheirChecks()
    {
        QFETCH(int, malformedEvery);
        QFETCH(int, garbageEvery);
        QFETCH(int, minSamples);
        QFETCH(bool, noResponse);
        QFETCH(bool, resent);
        TestSequence sequence;
        sequence.steps = {Step{30, 200, 5, 100, 0, 60}};
        StoredRun run(sequence, "Noisy line");
        SimulatorConfig config = steadyInstrument();
        config.faults.malformedEvery = malformedEvery;
        config.faults.garbageEvery = garbageEvery;
        SimulatedUnit unit(run.connection(), 1, config);
        QStringList statuses;
        connect(unit.engine.get(), &RunEngine::statusChanged, this, [&](const QString &s) { statuses << s; });
        QVERIFY(unit.engine->start("Seq", run.test));
        unit.clock.advance(10 * 60 * 1000);
        QVERIFY(unit.engine->isRunning());
        const auto rows = run.samples();
        QVERIFY2(int(rows.size()) >= minSamples, qPrintable(QString::number(rows.size())));
        if (minSamples == 0)
            QCOMPARE(int(rows.size()), 0);
        for (const TestResultRow &r : rows) {
            QCOMPARE(r.sampleTemp, 200.0);
            QVERIFY(std::abs(r.shearRate - 100) < 1);
            QVERIFY(r.pH > 6);
        }
        QCOMPARE(statuses.contains("No Response"), noResponse);
        if (resent)
            QVERIFY(unit.instrument->commandsReceived() > 1); // sent again, as for silence
        else if (!noResponse)
            QCOMPARE(unit.instrument->commandsReceived(), 1);
        unit.engine->shutDown();
    }

    // Frames fail their checks from the first ramp command on: no ramp
    // sample is made of the last valid (normal step) frame; once frames are
    // valid again, each ramp step is read at its own rate.
    void noRampSampleFromAStaleFrame()
    {
        TestDatabase db;
        TestSequence sequence;
        sequence.timeBeforeRead = 10;
        sequence.rampSampleRate = 2;
        sequence.samplePointsAverage = 3;
        sequence.steps = {Step{1, 200, 5, 100, 1, 60}};
        sequence.rampRates = {170, 100, 40};
        storeSequence(db.connection(), sequence);
        const TestInfoRow test = storeTest(db.connection(), "Stale ramp");
        SimulatedUnit unit(db.connection(), 1, steadyInstrument());
        connect(unit.engine.get(), &RunEngine::runStateChanged, this, [&](RunEngine::RunState state) {
            if (state == RunEngine::RunState::Ramped) {
                SimulatorFaults broken;
                broken.malformedEvery = 1;
                unit.instrument->setFaults(broken);
            }
        });
        QVERIFY(unit.engine->start("Seq", test));
        for (int i = 0; i < 600 && unit.engine->runState() != RunEngine::RunState::Ramped; ++i)
            unit.clock.advance(1000);
        QCOMPARE(unit.engine->runState(), RunEngine::RunState::Ramped);
        const int stored = unit.engine->storedSamples();
        unit.clock.advance(90 * 1000);
        QCOMPARE(unit.engine->storedSamples(), stored);
        QCOMPARE(unit.engine->rampStep(), 1);
        QCOMPARE(unit.engine->statusText(), QString("No Response"));

        unit.instrument->setFaults(SimulatorFaults{});
        unit.runUntilIdle(3600);
        QVERIFY(!unit.engine->isRunning());
        QList<int> rampRates;
        for (const TestResultRow &r : storedSamples(db.connection(), test))
            if (r.typeId == 1)
                rampRates << int(std::lround(r.shearRate));
        QCOMPARE(rampRates, (QList<int>{170, 100, 40}));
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
        QCOMPARE(raised.size(), 1); // reported once, not every tick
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

        unit.device->close(); // adapter pulled
        unit.clock.advance(60 * 1000);
        QVERIFY(unit.engine->isRunning());
        QCOMPARE(raised.size(), 1);
        QCOMPARE(raised.at(0).at(0).value<RunEngine::Fault>(), RunEngine::Fault::Port);
        QCOMPARE(unit.engine->storedSamples(), before); // no samples from stale readings
        QCOMPARE(unit.engine->statusText(), QString("No Response"));

        QVERIFY(unit.device->open()); // plugged back in
        unit.clock.advance(3 * 60 * 1000);
        QCOMPARE(cleared.size(), 1);
        QVERIFY(unit.instrument->commandsReceived() > commands); // the step was commanded again
        QVERIFY(unit.engine->storedSamples() > before + 3);
        QCOMPARE(unit.engine->statusText(), QString("Running Test"));
        unit.engine->shutDown();
    }

    // After a loss, the port's name may lead to another instrument (a USB
    // adapter back under another's number, a re-pointed link): that is a
    // fault, nothing of it is stored, and reopening goes on until the unit's
    // own device is back.
    void anotherDeviceBehindThePortIsRefused()
    {
        TestSequence sequence;
        sequence.rampSampleRate = 2;
        sequence.samplePointsAverage = 5;
        sequence.steps = {Step{30, 200, 5, 100, 0, 20}};
        StoredRun run(sequence, "Swapped adapters");
        const DeviceIdentity own{"/dev/ttyUSB0", 0xbc00, "0403", "6001", "A10K1"};
        DeviceIdentity other = own;
        other.usbSerial = "B77Q2";
        VirtualClock clock;
        auto pair = MemoryTransport::createPair(QStringLiteral("/dev/ttyUSB0"));
        MemoryTransport *host = pair.host.get();
        host->setIdentity(own);
        SimulatedInstrument instrument(clock, *pair.device, steadyInstrument());
        InstrumentLink link(clock);
        QVERIFY(link.attachTransport(std::move(pair.host)));
        RunEngine engine(1, run.connection(), link, clock);
        QStringList raised;
        connect(&engine, &RunEngine::faultRaised, this, [&](RunEngine::Fault, const QString &m) { raised << m; });
        QSignalSpy cleared(&engine, &RunEngine::faultCleared);
        QVERIFY(engine.start("Seq", run.test));
        clock.advance(3 * 60 * 1000);
        const int before = engine.storedSamples();
        QVERIFY(before > 0);

        pair.device->close(); // unplugged ...
        clock.advance(20 * 1000);
        host->setIdentity(other); // ... and another adapter takes its name
        QVERIFY(pair.device->open());
        clock.advance(60 * 1000);
        QCOMPARE(engine.storedSamples(), before);
        QVERIFY(!link.isOpen());
        QCOMPARE(raised.size(), 2);
        QVERIFY2(raised.last().contains("a different device answers on /dev/ttyUSB0"), qPrintable(raised.last()));
        QCOMPARE(cleared.size(), 0);
        QCOMPARE(engine.statusText(), QString("No Response"));

        host->setIdentity(own); // the unit's own adapter is back
        clock.advance(3 * 60 * 1000);
        QVERIFY(link.isOpen());
        QCOMPARE(cleared.size(), 1);
        QVERIFY(engine.storedSamples() > before + 3);
        QCOMPARE(raised.size(), 2);
        engine.shutDown();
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
        unit.clock.advance(3000); // the command went out at 1 s
        QVERIFY(unit.link->isCommandRunning());
        unit.device->close();
        unit.clock.advance(60 * 1000);
        QVERIFY(unit.engine->isRunning());
        // 2 s of the cut command, then one second a tick from 4 s to 63 s.
        QCOMPARE(unit.engine->elapsedSeconds(), qint64(62));
        QCOMPARE(reopenTries,
                 (QList<qint64>{8000, 13000, 18000, 23000, 28000, 33000, 38000, 43000, 48000, 53000, 58000, 63000}));
        QCOMPARE(raised.size(), 1);
        QCOMPARE(cleared.size(), 0);
        QCOMPARE(unit.engine->statusText(), QString("No Response"));
        QCOMPARE(unit.engine->storedSamples(), 0);
        unit.engine->shutDown();
        unit.clock.advance(10 * 1000);
        QCOMPARE(reopenTries.size(), 12); // none after the test ended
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
        QList<qint64> seen; // test seconds after each tick, counted from the loss
        connect(&engine, &RunEngine::progressChanged, this, [&] { seen << engine.elapsedSeconds() - atLoss; });

        engineClock.lateMs = 400;
        pair.device->close(); // at 60.3 s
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
        QVERIFY(unit.instrument->commandsReceived() > commands); // commanded again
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
