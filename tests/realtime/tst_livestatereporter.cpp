// A unit keeps its row of the live state fresh while a test runs: its test,
// where the sequence stands, the latest stored sample and any fault, with a
// heartbeat a few seconds old at most; the row says when the test ends. A
// write the database refuses never holds up the samples and is made later.
#include "realtime/livestatereporter.h"
#include "realtime/unit.h"
#include "store/livestate.h"
#include "support/run/runfixture.h"
#include "testinfo/testinfoentry.h"
#include <QDir>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace realtime;
using namespace sequences;
using namespace store;
using namespace testinfo;

namespace {

struct SimulatedStationUnit
{
    explicit SimulatedStationUnit(DatabaseConnection *connection)
    {
        auto pair = MemoryTransport::createPair(QStringLiteral("unit2"));
        device = std::move(pair.device);
        instrument = std::make_unique<SimulatedInstrument>(clock, *device, steadyInstrument());
        unit = std::make_unique<realtime::Unit>(2, connection, clock);
        unit->setWallClock(wallClockFollowing(clock, kResumeTestStart));
        opened = unit->openTransport(std::move(pair.host));
    }

    bool start(const QString &name)
    {
        TestInfoEntry::Texts texts = TestInfoEntry::entryDefaults();
        texts.testName = name;
        texts.rotorNo = QStringLiteral("R1");
        texts.bobNo = QStringLiteral("B1");
        return unit->startTest(QStringLiteral("Seq"), texts).ok();
    }
    QDateTime now() const { return kResumeTestStart.addMSecs(clock.nowMs()); }

    VirtualClock clock;
    std::unique_ptr<MemoryTransport> device;
    std::unique_ptr<SimulatedInstrument> instrument;
    std::unique_ptr<realtime::Unit> unit; // last: goes first
    bool opened = false;
};

// One 30-minute step, a sample every 20 s.
TestSequence halfHourSequence()
{
    TestSequence sequence;
    sequence.rampSampleRate = 2;
    sequence.samplePointsAverage = 5;
    sequence.steps = {SequenceDefinition::Step{30, 200, 5, 100, 0, 20}};
    return sequence;
}

std::optional<LiveStateRow> unitRow(DatabaseConnection *c, int unit)
{
    for (const LiveStateRow &r : LiveStateTable::readAll(c))
        if (r.unit == unit)
            return r;
    return std::nullopt;
}

} // namespace

class TestLiveStateReporter : public QObject
{
    Q_OBJECT

    QTemporaryDir m_station;

private slots:
    void initTestCase()
    {
        // The station folder whose identity the rows carry.
        QVERIFY(QDir::setCurrent(m_station.path()));
    }

    void runningTestKeepsItsRowFresh()
    {
        TestDatabase db;
        storeSequence(db.connection(), halfHourSequence());
        SimulatedStationUnit s(db.connection());
        QVERIFY(s.opened);
        QVERIFY(s.start(QStringLiteral("Fresh")));
        s.clock.advance(0);
        std::optional<LiveStateRow> row = unitRow(db.connection(), 2);
        QVERIFY(row);
        QCOMPARE(row->testName, QStringLiteral("Fresh"));
        QCOMPARE(row->sequenceName, QStringLiteral("Seq"));
        QVERIFY(!row->sampleTime); // nothing measured yet
        QVERIFY(row->plannedEnd.isValid());
        QVERIFY(!row->stationId.isEmpty());

        qint64 oldest = 0;
        for (int s5 = 0; s5 < 10 * 60 / 5; ++s5) {
            s.clock.advance(5000);
            row = unitRow(db.connection(), 2);
            oldest = std::max(oldest, s.now().toMSecsSinceEpoch() - row->heartbeatMs);
        }
        QVERIFY2(oldest <= realtime::LiveStateReporter::kEveryMs, qPrintable(QString::number(oldest)));
        const std::vector<TestResultRow> samples = storedSamples(db.connection(), s.unit->engine().testInfo());
        QVERIFY(samples.size() > 10);
        const TestResultRow &last = samples.back();
        QCOMPARE(row->state, s.unit->engine().statusText());
        QCOMPARE(*row->testId, s.unit->engine().testInfo().testId);
        QCOMPARE(row->stepNo, 1);
        QVERIFY(row->testSeconds >= qint64(last.resultTime));
        QCOMPARE(*row->sampleTime, last.resultTime);
        QCOMPARE(*row->sampleTemp, last.sampleTemp);
        QCOMPARE(*row->shearRate, last.shearRate);
        QCOMPARE(*row->shearStress, last.shearStress);
        QCOMPARE(*row->viscosity, 100 * last.shearStress / last.shearRate);
        QCOMPARE(*row->pH, last.pH);
        QCOMPARE(row->heartbeat.toMSecsSinceEpoch(), row->heartbeatMs);

        // Stopped: the row says so at once, not a round later.
        s.unit->stop();
        s.clock.advance(0);
        row = unitRow(db.connection(), 2);
        QCOMPARE(row->state, QStringLiteral("InActive"));
        QVERIFY(!row->testId);
        QVERIFY(!row->sampleTime);
        QCOMPARE(s.clock.nowMs() + kResumeTestStart.toMSecsSinceEpoch(), row->heartbeatMs);
    }

    void faultShowsUntilCleared()
    {
        TestDatabase db;
        storeSequence(db.connection(), halfHourSequence());
        SimulatedStationUnit s(db.connection());
        QVERIFY(s.start(QStringLiteral("Unplugged")));
        s.clock.advance(2 * 60 * 1000);
        QCOMPARE(unitRow(db.connection(), 2)->faultText, QString());

        s.device->close(); // adapter pulled
        s.clock.advance(30 * 1000);
        const QString fault = unitRow(db.connection(), 2)->faultText;
        QVERIFY2(!fault.isEmpty(), "the port's loss is not in the row");
        QVERIFY(s.unit->isRunning());

        QVERIFY(s.device->open());
        s.clock.advance(3 * 60 * 1000);
        QCOMPARE(unitRow(db.connection(), 2)->faultText, QString());
        s.unit->stop();
    }

    // The live row refused (here by a trigger) while samples go in: the
    // samples are all stored on time, and the row catches up once it can.
    void refusedWriteIsMadeLaterAndHoldsNothingUp()
    {
        TestDatabase db;
        storeSequence(db.connection(), halfHourSequence());
        SimulatedStationUnit s(db.connection());
        QVERIFY(s.start(QStringLiteral("Refused")));
        s.clock.advance(60 * 1000);
        QSqlQuery q(db.connection()->database());
        QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON UNIT_LIVE_STATE "
                                      "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        const qint64 frozenMs = unitRow(db.connection(), 2)->heartbeatMs;
        const int storedBefore = s.unit->engine().storedSamples();
        QSignalSpy faults(s.unit.get(), &realtime::Unit::faultRaised);
        s.clock.advance(5 * 60 * 1000);
        QCOMPARE(unitRow(db.connection(), 2)->heartbeatMs, frozenMs);
        // Every sample of those minutes went in as it came, none waited.
        QVERIFY(s.unit->engine().storedSamples() >= storedBefore + 15);
        QCOMPARE(s.unit->engine().unsavedSamples(), 0);
        QCOMPARE(faults.size(), 0);

        QVERIFY(q.exec(QStringLiteral("DROP TRIGGER refuse")));
        s.clock.advance(realtime::LiveStateReporter::kEveryMs);
        const LiveStateRow row = *unitRow(db.connection(), 2);
        QVERIFY(s.now().toMSecsSinceEpoch() - row.heartbeatMs <= realtime::LiveStateReporter::kEveryMs);
        QCOMPARE(*row.sampleTime, storedSamples(db.connection(), s.unit->engine().testInfo()).back().resultTime);
        s.unit->stop();
    }
};

QTEST_GUILESS_MAIN(TestLiveStateReporter)
#include "tst_livestatereporter.moc"
