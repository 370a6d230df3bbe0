// One unit on the in-process simulated instrument in virtual time: starting
// a test (and taking it back when the start fails), resuming an interrupted
// one with its own rotor/bob, and a calibration check.
#include "qualify/storedtest.h"
#include "realtime/unit.h"
#include "store/jobrequirements.h"
#include "store/runrecords.h"
#include "support/run/runfixture.h"
#include "testinfo/rotorbobrules.h"
#include "testinfo/testinfostore.h"
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

using namespace realtime;
using namespace store;
using namespace testinfo;

namespace {

// A unit of the station wired to a simulated instrument.
struct SimulatedStationUnit
{
    explicit SimulatedStationUnit(DatabaseConnection *connection, const SimulatorConfig &config = steadyInstrument())
    {
        auto pair = MemoryTransport::createPair(QStringLiteral("unit1"));
        device = std::move(pair.device);
        instrument = std::make_unique<SimulatedInstrument>(clock, *device, config);
        unit = std::make_unique<realtime::Unit>(1, connection, clock);
        opened = unit->openTransport(std::move(pair.host));
    }

    VirtualClock clock;
    std::unique_ptr<MemoryTransport> device;
    std::unique_ptr<SimulatedInstrument> instrument;
    std::unique_ptr<realtime::Unit> unit; // last: goes first
    bool opened = false;
};

TestInfoEntry::Texts entry(const QString &name, const QString &rotor = QStringLiteral("R1"),
                           const QString &bob = QStringLiteral("B1"))
{
    TestInfoEntry::Texts texts = TestInfoEntry::entryDefaults();
    texts.testName = name;
    texts.rotorNo = rotor;
    texts.bobNo = bob;
    return texts;
}

bool testStored(DatabaseConnection *connection, const QString &name)
{
    return TestInfoStore(connection).load(name).has_value();
}

// One 40-minute step at 100 1/s, a sample every 30 s.
TestSequence longStepSequence()
{
    TestSequence sequence;
    sequence.name = QStringLiteral("Hold");
    sequence.steps = {TestSequence::Step{40, 200, 5, 100, 0, 30}};
    return sequence;
}

qualify::Requirement atLeast(double cP, double minutes)
{
    qualify::Requirement r;
    r.minViscosity = cP;
    r.requiredMinutes = minutes;
    return r;
}

} // namespace

class TestUnit : public QObject
{
    Q_OBJECT

private slots:
    // The entered rotor/bob is this unit's from the start on: the first
    // step command asks for the speed of that bob.
    void startStoresTheTestAndRunsItWithItsRotorBob_data()
    {
        QTest::addColumn<QString>("rotor");
        QTest::addColumn<QString>("bob");
        QTest::newRow("R1B1") << QStringLiteral("R1") << QStringLiteral("B1");
        QTest::newRow("R1B4") << QStringLiteral("R1") << QStringLiteral("B4");
        QTest::newRow("R2B1") << QStringLiteral("R2") << QStringLiteral("B1");
    }
    void startStoresTheTestAndRunsItWithItsRotorBob()
    {
        QFETCH(QString, rotor);
        QFETCH(QString, bob);
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.skipReason()));
        storeSequence(db.connection(), twoRampSequence());
        SimulatedStationUnit s(db.connection());
        QVERIFY(s.opened);
        QSignalSpy commands(s.instrument.get(), &SimulatedInstrument::commandReceived);

        const realtime::Unit::StartOutcome started = s.unit->startTest(QStringLiteral("Seq"), entry("Gel", rotor, bob));
        QVERIFY2(started.ok(), qPrintable(started.message));
        QVERIFY(started.info.testId > 0);
        QVERIFY(s.unit->isRunning());
        QCOMPARE(s.unit->engine().testInfo().testId, started.info.testId);
        const auto expected = RotorBobRules::combinationFor(rotor, bob);
        QVERIFY(expected);
        QCOMPARE(s.unit->rotorBob().combination, expected->combination);

        QTRY_VERIFY_WITH_TIMEOUT((s.clock.advance(1000), commands.size() >= 1), 5000);
        QCOMPARE(commands.first().at(2).toInt(), expected->combination);
        const double rate = twoRampSequence().steps.first().shearRate;
        QVERIFY(std::abs(commands.first().at(1).toDouble() - expected->factor * rate) < 0.01);
        s.unit->stop();
        QVERIFY(!s.unit->isRunning());
    }

    // A start that fails leaves nothing behind: no test row when the engine
    // refuses it, the unit's rotor/bob as it was, and a name already stored
    // is neither replaced nor removed.
    void failedStartLeavesNothingBehind_data()
    {
        QTest::addColumn<QString>("sequence");
        QTest::addColumn<QString>("testName");
        QTest::addColumn<int>("failure");
        QTest::newRow("unknown sequence") << QStringLiteral("No such") << QStringLiteral("Fresh")
                                          << int(realtime::Unit::StartOutcome::Failure::Refused);
        QTest::newRow("name taken") << QStringLiteral("Seq") << QStringLiteral("Taken")
                                    << int(realtime::Unit::StartOutcome::Failure::NotStored);
    }
    void failedStartLeavesNothingBehind()
    {
        QFETCH(QString, sequence);
        QFETCH(QString, testName);
        QFETCH(int, failure);
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.skipReason()));
        storeSequence(db.connection(), twoRampSequence());
        const TestInfoRow taken = storeTest(db.connection(), QStringLiteral("Taken"));
        SimulatedStationUnit s(db.connection());
        QVERIFY(s.opened);
        const RotorBobPair before = s.unit->rotorBob();

        const realtime::Unit::StartOutcome started = s.unit->startTest(sequence, entry(testName, "R1", "B4"));
        QCOMPARE(int(started.failure), failure);
        QVERIFY(!started.message.isEmpty());
        QVERIFY(!s.unit->isRunning());
        QCOMPARE(s.unit->rotorBob().combination, before.combination);
        QCOMPARE(s.unit->rotorBob().factor, before.factor);
        QCOMPARE(testStored(db.connection(), QStringLiteral("Fresh")), false);
        const auto stillThere = TestInfoStore(db.connection()).load(QStringLiteral("Taken"));
        QVERIFY(stillThere);
        QCOMPARE(stillThere->info.testId, taken.testId);
    }

    // The resumed test's rotor/bob is on the unit before the schedule is
    // taken up, so the resume command already uses the test's own factor;
    // a refused resume leaves the unit's pair as it was.
    void resumeTakesUpTheTestWithItsOwnRotorBob()
    {
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.skipReason()));
        storeSequence(db.connection(), twoRampSequence());
        TestInfoStore store(db.connection());
        const qint64 id = store.createTest(entry("Cut", "R1", "B4"));
        const TestInfoRow test = store.load(id)->info;
        QVERIFY(runAndDrop(db.connection(), test, QStringLiteral("Seq"), kResumeTestStart, 200500));
        const QList<RunRecordRow> interrupted = RunRecords(db.connection()).interrupted();
        QCOMPARE(interrupted.size(), 1);

        SimulatedStationUnit s(db.connection());
        QVERIFY(s.opened);
        s.unit->setWallClock(wallClockFollowing(s.clock, kResumeTestStart.addSecs(300)));
        QSignalSpy commands(s.instrument.get(), &SimulatedInstrument::commandReceived);
        QString error;
        QVERIFY2(s.unit->resumeTest(interrupted.first(), &error), qPrintable(error));
        QVERIFY(s.unit->isRunning());
        const auto b4 = RotorBobRules::combinationFor(QStringLiteral("R1"), QStringLiteral("B4"));
        QCOMPARE(s.unit->rotorBob().combination, b4->combination);
        QTRY_VERIFY_WITH_TIMEOUT((s.clock.advance(1000), commands.size() >= 1), 5000);
        QCOMPARE(commands.first().at(2).toInt(), b4->combination);

        // The same run again, now taken: refused, and this other unit keeps its pair.
        SimulatedStationUnit other(db.connection());
        QVERIFY(!other.unit->resumeTest(interrupted.first(), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(other.unit->rotorBob().combination, 1);
        QVERIFY(!other.unit->isRunning());
    }

    // A test and a calibration check never share the instrument.
    void calibrationAndTestExcludeEachOther()
    {
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.skipReason()));
        storeSequence(db.connection(), twoRampSequence());
        SimulatorConfig oil = steadyInstrument();
        applySimulatorFluid(QStringLiteral("newtonian:100"), oil.fluid);
        oil.ambientTemperature = 77;
        SimulatedStationUnit s(db.connection(), oil);
        QVERIFY(s.opened);
        CalibrationSetup setup;
        setup.unit = 5; // the unit's own number is recorded, whatever the caller says
        setup.standard = QStringLiteral("N100");
        setup.certified = CertifiedViscosity::parse(QStringLiteral("100@77"));

        QVERIFY(s.unit->startTest(QStringLiteral("Seq"), entry("Running")).ok());
        QString error;
        QVERIFY(!s.unit->runCalibration(setup, &error));
        QVERIFY2(error.contains(QStringLiteral("running a test")), qPrintable(error));
        s.unit->stop();

        QVERIFY2(s.unit->runCalibration(setup, &error), qPrintable(error));
        QVERIFY(s.unit->isBusy());
        const realtime::Unit::StartOutcome refused = s.unit->startTest(QStringLiteral("Seq"), entry("Meanwhile"));
        QCOMPARE(refused.failure, realtime::Unit::StartOutcome::Failure::Refused);
        QVERIFY(!testStored(db.connection(), QStringLiteral("Meanwhile")));

        while (s.unit->calibration().isRunning() && s.clock.runNext()) {}
        const CalibrationOutcome &outcome = s.unit->calibration().outcome();
        QVERIFY2(outcome.completed, qPrintable(outcome.error));
        QCOMPARE(outcome.check.unit, 1);
        QVERIFY(outcome.passed());
        QVERIFY(!s.unit->isBusy());
    }

    // A test started for a job requirement stores it with the test and
    // judges every stored sample as it comes: the state so far is the
    // judgement of the stored samples, and a fall below the minimum that
    // lasts its persistence is signalled once.
    void followsTheRequirementOnStoredSamples_data()
    {
        QTest::addColumn<double>("viscosity");  // cP of the Newtonian fluid at the start
        QTest::addColumn<double>("halfLife");   // minutes; 0: it never breaks
        QTest::addColumn<QString>("text");      // the start of the state once the test has ended
        QTest::addColumn<double>("belowAfter"); // minutes of test time the fall is known by; -1: never
        // 300 cP halving every 20 min is below 200 cP from 11.7 min on; the
        // first sample below it is an average over the 30 s before 12.38 min.
        QTest::newRow("holds") << 300.0 << 0.0 << QString::fromUtf8("≥ 200 cP at 100 1/s: held 3") << -1.0;
        QTest::newRow("breaks") << 300.0 << 20.0
                                << QString::fromUtf8("≥ 200 cP at 100 1/s: held 12 of 20 min, below since 12.") << 17.0;
        QTest::newRow("never reached") << 100.0 << 0.0 << QString::fromUtf8("≥ 200 cP at 100 1/s: not reached") << -1.0;
    }
    void followsTheRequirementOnStoredSamples()
    {
        QFETCH(double, viscosity);
        QFETCH(double, halfLife);
        QFETCH(QString, text);
        QFETCH(double, belowAfter);
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.skipReason()));
        storeSequence(db.connection(), longStepSequence());
        SimulatorConfig gel = steadyInstrument();
        applySimulatorFluid(QStringLiteral("newtonian:%1").arg(viscosity), gel.fluid);
        gel.fluid.breakHalfLifeMinutes = halfLife;
        SimulatedStationUnit s(db.connection(), gel);
        QVERIFY(s.opened);
        QSignalSpy below(s.unit.get(), &realtime::Unit::belowRequirement);
        QList<qint64> belowAtMs;
        connect(s.unit.get(), &realtime::Unit::belowRequirement, this, [&] { belowAtMs << s.clock.nowMs(); });

        const qualify::Requirement required = atLeast(200, 20);
        const realtime::Unit::StartOutcome started = s.unit->startTest(QStringLiteral("Hold"), entry("Gel"), required);
        QVERIFY2(started.ok(), qPrintable(started.message));
        QCOMPARE(qualify::storedRequirement(db.connection(), started.info.testId), required);
        QCOMPARE(s.unit->requirement(), required);
        while (s.unit->isRunning() && s.clock.nowMs() < 50 * 60000 && s.clock.runNext()) {}
        QVERIFY(!s.unit->isRunning());

        const std::vector<TestResultRow> stored = storedSamples(db.connection(), started.info);
        QVERIFY(stored.size() > 60);
        QCOMPARE(s.unit->qualificationSoFar(), qualify::qualifySamples(required, stored));
        QVERIFY2(s.unit->requirementText().startsWith(text), qPrintable(s.unit->requirementText()));
        if (belowAfter < 0) {
            QCOMPARE(below.count(), 0);
            QVERIFY(!s.unit->isBelowRequirement());
            return;
        }
        QCOMPARE(below.count(), 1);
        QCOMPARE(QString(realtime::Unit::kBelowRequirementEvent), QStringLiteral("below-requirement"));
        QVERIFY(s.unit->isBelowRequirement());
        // Known once the persistence has passed, not before and not long after.
        QVERIFY2(belowAtMs.first() >= (11.7 + 5) * 60000 && belowAtMs.first() <= (belowAfter + 2) * 60000,
                 qPrintable(QString::number(belowAtMs.first())));
    }

    // A requirement the database refuses starts nothing and leaves no test behind.
    void refusedRequirementStartsNothing()
    {
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.skipReason()));
        storeSequence(db.connection(), longStepSequence());
        JobRequirements(db.connection()).ensureTable();
        QSqlQuery q(db.connection()->database());
        QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON JOB_REQUIREMENT "
                                      "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        SimulatedStationUnit s(db.connection());
        QVERIFY(s.opened);

        const realtime::Unit::StartOutcome started =
            s.unit->startTest(QStringLiteral("Hold"), entry("Gel"), atLeast(200, 20));
        QCOMPARE(started.failure, realtime::Unit::StartOutcome::Failure::NotStored);
        QVERIFY2(started.message.contains(QStringLiteral("job requirement")), qPrintable(started.message));
        QVERIFY(!s.unit->isRunning());
        QVERIFY(!testStored(db.connection(), QStringLiteral("Gel")));
        QVERIFY(!s.unit->requirement());
    }
};

QTEST_GUILESS_MAIN(TestUnit)
#include "tst_unit.moc"
