/*
 * Ties one instrument's link, run engine, calibration check and live-state reporter together, and
 * passes the link's and engine's signals on as the unit's own. Starting a test stores the test row
 * and any requirement first, then sets the rotor/bob and starts the engine, and undoes the
 * requirement, the pair and the row if the engine refuses. Resuming loads the stored test and
 * requirement, replays the samples stored before the interruption into a fresh qualification pass,
 * then hands the run to the engine. Each sample stored after that reaches judgeSample, which feeds
 * the pass. A test and a calibration check exclude each other: each is refused while the other
 * runs.
 */
#include "unit.h"
#include "bytetransport.h"
#include "instrumentlink.h"
#include "livestatereporter.h"
#include "qualify/qualificationtable.h"
#include "qualify/storedtest.h"
#include "store/testresulttable.h"
#include "store/runrecords.h"
#include "store/storeerror.h"
#include "testinfo/rotorbobrules.h"
#include "testinfo/testinfostore.h"

#include <exception>
#include <vector>

using namespace sequences;
using namespace store;
using namespace testinfo;

namespace realtime {

// The engine and the calibration check are built on *m_link, which works only because m_link is
// declared, and so initialised, before them.
Unit::Unit(int number, DatabaseConnection *connection, Clock &clock, QObject *parent)
    : QObject(parent),
      m_number(number),
      m_connection(connection),
      m_link(std::make_unique<InstrumentLink>(clock)),
      m_engine(std::make_unique<RunEngine>(number, connection, *m_link, clock)),
      m_calibration(std::make_unique<CalibrationCheck>(*m_link, clock))
{
    m_link->setObjectName(QStringLiteral("MSComm1"));
    connect(m_link.get(), &InstrumentLink::readingReceived, this, &Unit::readingReceived);
    connect(m_engine.get(), &RunEngine::statusChanged, this, &Unit::statusChanged);
    connect(m_engine.get(), &RunEngine::runStateChanged, this, &Unit::runStateChanged);
    connect(m_engine.get(), &RunEngine::progressChanged, this, &Unit::progressChanged);
    // Connected before the forwarding below, so with direct connections the pass has already taken
    // the sample when listeners of sampleStored hear of it.
    connect(m_engine.get(), &RunEngine::sampleStored, this, &Unit::judgeSample);
    connect(m_engine.get(), &RunEngine::sampleStored, this, &Unit::sampleStored);
    connect(m_engine.get(), &RunEngine::resultsChanged, this, &Unit::resultsChanged);
    connect(m_engine.get(), &RunEngine::faultRaised, this, &Unit::faultRaised);
    connect(m_engine.get(), &RunEngine::faultCleared, this, &Unit::faultCleared);
    connect(m_engine.get(), &RunEngine::testEnded, this, &Unit::testEnded);
    connect(m_engine.get(), &RunEngine::shutDownAutomatically, this, &Unit::shutDownAutomatically);
    // Made after every connection, and given the whole unit.
    m_liveState = std::make_unique<LiveStateReporter>(*this, connection, clock);
}

Unit::~Unit()
{
    // The instrument is left stopped, whoever lets the unit go.
    stop();
    // The reporter goes here, while the engine and the link it was given through the unit still
    // exist.
    m_liveState.reset();
}

QString Unit::name() const
{
    return QStringLiteral("Unit %1").arg(m_number);
}

// Turns the link's result into the caller's, filling *error with the link's last error text only
// on failure and only when the caller asked for it.
bool Unit::opened(bool ok, QString *error) const
{
    if (!ok && error)
        *error = m_link->lastErrorString();
    return ok;
}

void Unit::useRotorBobOf(const QString &rotorNo, const QString &bobNo)
{
    // An unknown rotor/bob pair yields no combination, and the link keeps the pair it had.
    if (const auto combination = RotorBobRules::combinationFor(rotorNo, bobNo))
        m_link->setRotorBob(RotorBobPair{combination->combination, combination->factor});
}

bool Unit::openPort(const StationSettings &settings, const PortMap &ports, QString *error)
{
    return opened(m_link->openPort(m_number, settings, ports), error);
}

bool Unit::openDevice(const QString &device, QString *error)
{
    return opened(m_link->openDevice(device), error);
}

bool Unit::openTransport(std::unique_ptr<ByteTransport> transport, QString *error)
{
    return opened(m_link->attachTransport(std::move(transport)), error);
}

QString Unit::deviceName() const
{
    return m_link->deviceName();
}

const InstrumentReading &Unit::latestReading() const
{
    return m_link->latestReading();
}

RotorBobPair Unit::rotorBob() const
{
    return m_link->rotorBob();
}

void Unit::setWallClock(std::function<QDateTime()> wallClock)
{
    // The reporter gets a copy before the engine takes the function by move; in the other order
    // the reporter would get an emptied function.
    m_liveState->setWallClock(wallClock);
    m_engine->setWallClock(std::move(wallClock));
}

Unit::StartOutcome Unit::startTest(const QString &sequenceName, const TestInfoEntry::Texts &texts,
                                   const std::optional<qualify::Requirement> &requirement)
{
    StartOutcome outcome;
    if (m_calibration->isRunning()) {
        outcome.failure = StartOutcome::Failure::Refused;
        outcome.message = QStringLiteral("A calibration check is running on %1.").arg(name());
        return outcome;
    }
    // The test row and its additives go in together or not at all.
    try {
        TestInfoStore store(m_connection);
        // The test is read back after it is created, so that outcome.info carries the key the
        // store gave it; a test that cannot be found again counts as a store failure.
        const qint64 id = store.createTest(texts);
        const std::optional<TestInfoStore::StoredTest> stored = store.load(id);
        if (!stored)
            throw StoreError(StoreError::Code::Statement, 0, QStringLiteral("the new test was not found"));
        outcome.info = stored->info;
    } catch (const StoreError &e) {
        outcome.failure = StartOutcome::Failure::NotStored;
        outcome.message = e.description();
        return outcome;
    } catch (const std::exception &e) {
        outcome.failure = StartOutcome::Failure::NotStored;
        outcome.message = QString::fromUtf8(e.what());
        return outcome;
    }
    // Stored before the first sample: a test never runs without the
    // requirement it was started for.
    try {
        if (requirement)
            qualify::saveRequirement(m_connection, outcome.info.testId, *requirement);
    } catch (const StoreError &e) {
        outcome.failure = StartOutcome::Failure::NotStored;
        outcome.message = QStringLiteral("The job requirement could not be stored: %1").arg(e.description());
        try {
            // Removed by name, so the test row does not outlive a requirement that was never
            // saved; a failed removal is added to the message.
            TestInfoStore(m_connection).remove(outcome.info.testName);
        } catch (const std::exception &r) {
            outcome.message += QStringLiteral("\nThe test record \"%1\" could not be removed: %2")
                                   .arg(outcome.info.testName, QString::fromUtf8(r.what()));
        }
        return outcome;
    }

    // The combination entered belongs to this unit only.
    const RotorBobPair previousPair = m_link->rotorBob();
    useRotorBobOf(texts.rotorNo, texts.bobNo);

    QString error;
    // The pass exists before the engine starts, so every sample stored from then on is judged.
    followRequirement(requirement);
    if (m_engine->start(sequenceName, outcome.info, &error))
        return outcome;
    // A refused start undoes the requirement and the pair, in that order, before the test row is
    // removed.
    followRequirement(std::nullopt);
    m_link->setRotorBob(previousPair);
    outcome.failure = StartOutcome::Failure::Refused;
    outcome.message = error;
    // A test that never started leaves no record behind.
    try {
        TestInfoStore(m_connection).remove(outcome.info.testName);
    } catch (const std::exception &e) {
        outcome.message += QStringLiteral("\nThe test record \"%1\" could not be removed: %2")
                               .arg(outcome.info.testName, QString::fromUtf8(e.what()));
    }
    return outcome;
}

bool Unit::resumeTest(const RunRecordRow &run, QString *error)
{
    // Writes the message only when the caller gave a place for it, and always returns false.
    auto refuse = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (m_calibration->isRunning())
        return refuse(QStringLiteral("A calibration check is running on %1.").arg(name()));
    if (m_engine->isRunning())
        return refuse(QStringLiteral("%1 is running the test \"%2\".").arg(name(), m_engine->testInfo().testName));
    std::optional<TestInfoStore::StoredTest> stored;
    try {
        stored = TestInfoStore(m_connection).load(run.testId);
    } catch (const StoreError &e) {
        return refuse(QStringLiteral("The test \"%1\" could not be read: %2").arg(run.testName, e.description()));
    }
    const RotorBobPair previousPair = m_link->rotorBob();
    // A test that cannot be found is not refused here; the link keeps its pair and the engine
    // decides.
    if (stored)
        useRotorBobOf(stored->info.rotorNo, stored->info.bobNo);
    // The judgement goes on from the samples stored before the interruption.
    std::optional<qualify::Requirement> requirement;
    std::vector<TestResultRow> before;
    try {
        requirement = qualify::storedRequirement(m_connection, run.testId);
        // The earlier samples are read only when there is a requirement to judge them against.
        if (requirement)
            before = TestResultTable::readSamples(m_connection, run.testId);
    } catch (const StoreError &e) {
        return refuse(
            QStringLiteral("The job requirement of \"%1\" could not be read: %2").arg(run.testName, e.description()));
    }
    followRequirement(requirement);
    // The samples go straight into the pass rather than through judgeSample, so no
    // belowRequirement is signalled for a fall that happened before the interruption.
    for (const TestResultRow &sample : before)
        if (m_pass)
            m_pass->add(sample);
    // The engine fills *error itself; the pair and the requirement are undone as in a refused
    // start.
    if (!m_engine->resume(run, error)) {
        m_link->setRotorBob(previousPair);
        followRequirement(std::nullopt);
        return false;
    }
    return true;
}

void Unit::followRequirement(const std::optional<qualify::Requirement> &requirement)
{
    m_requirement = requirement;
    // Each call starts a fresh pass, so any earlier judgement is discarded. m_pass is set exactly
    // when m_requirement holds a value, which lets the methods below dereference m_requirement
    // once m_pass is checked.
    m_pass = requirement ? std::make_unique<qualify::QualificationPass>(*requirement) : nullptr;
    emit requirementProgressChanged();
}

void Unit::judgeSample(const TestResultRow &sample)
{
    // Only samples that count at the requirement's rate move the judgement.
    if (!m_pass || !qualify::counts(sample, m_requirement->rate))
        return;
    const bool wasBelow = m_pass->belowRequirement();
    m_pass->add(sample);
    emit requirementProgressChanged();
    // Signals only on the change from not below to below: if one sample takes the pass below, the
    // signal goes out, and later samples that keep it below send nothing more.
    if (!wasBelow && m_pass->belowRequirement())
        emit belowRequirement(requirementText());
}

std::optional<qualify::Qualification> Unit::qualificationSoFar() const
{
    if (!m_pass)
        return std::nullopt;
    return m_pass->result();
}

QString Unit::requirementText() const
{
    if (!m_pass)
        return {};
    return qualify::progressText(*m_requirement, m_pass->result(), m_pass->belowRequirement());
}

void Unit::stop()
{
    if (m_engine->isRunning())
        m_engine->shutDown();
    if (m_calibration->isRunning())
        m_calibration->cancel();
}

bool Unit::runCalibration(const CalibrationSetup &setup, QString *error)
{
    if (m_engine->isRunning()) {
        if (error)
            *error = QStringLiteral("%1 is running a test.").arg(name());
        return false;
    }
    // The setup is copied so that its unit is always this unit's number, whatever the caller put
    // there.
    CalibrationSetup own = setup;
    own.unit = m_number;
    return m_calibration->start(own, error);
}

void Unit::cancelCalibration()
{
    m_calibration->cancel();
}

Unit::Release Unit::release()
{
    // Stopping comes before closing the port, so a test or check is not left sending commands to a
    // closed link.
    stop();
    m_link->closePort();
    Release release;
    release.unsaved = m_engine->unsavedSamples();
    // With nothing unsaved, no save is tried and saved keeps its default.
    if (release.unsaved > 0)
        release.saved = m_engine->saveUnsavedSamples();
    return release;
}

} // namespace realtime
