/*
 * Keeps the unit's live-state database row current, driven by the unit's signals and a clock
 * timer. Each signal updates the cached faults or last sample and marks the row dirty. Run-state
 * and fault changes also schedule a write on the clock at once, while samples and progress wait
 * for the next five-second round. writeNow builds the row with row(), makes sure the table exists
 * and upserts it. A store error leaves the row dirty and the timer running, so the write is
 * retried.
 */
#include "livestatereporter.h"
#include "unit.h"
#include "store/databaseconnection.h"
#include "store/runrecords.h"
#include "store/stationidentity.h"
#include "store/storeerror.h"

using namespace store;

namespace realtime {

LiveStateReporter::LiveStateReporter(const Unit &unit, DatabaseConnection *connection, Clock &clock,
                                     QString stationFolder, QObject *parent)
    : QObject(parent),
      m_unit(unit),
      m_connection(connection),
      m_clock(clock),
      m_stationFolder(std::move(stationFolder)),
      m_timer(clock, this)
{
    m_timer.setInterval(kEveryMs);
    connect(&m_timer, &ClockTimer::timeout, this, [this] { writeNow(); });
    connect(&unit, &Unit::runStateChanged, this, &LiveStateReporter::onRunStateChanged);
    connect(&unit, &Unit::sampleStored, this, [this](const TestResultRow &sample) {
        m_lastSample = sample;
        changed(false);
    });
    connect(&unit, &Unit::faultRaised, this, [this](RunEngine::Fault fault, const QString &message) {
        m_faults[fault] = message;
        changed(true);
    });
    connect(&unit, &Unit::faultCleared, this, [this](RunEngine::Fault fault) {
        // remove returns the number of entries taken out, so clearing a fault that was never
        // raised writes nothing.
        if (m_faults.remove(fault))
            changed(true);
    });
    connect(&unit, &Unit::progressChanged, this, [this] { changed(false); });
}

LiveStateReporter::~LiveStateReporter()
{
    // The pending write captures this object, so it must not run after the reporter is gone.
    if (m_soonTask)
        m_clock.cancel(m_soonTask);
    // The unit goes (its test stopped just now): leave the row saying so.
    if (m_dirty)
        writeNow();
}

void LiveStateReporter::onRunStateChanged()
{
    if (m_unit.isRunning()) {
        // A new run starts without a sample, so the row never shows the previous test's values.
        m_lastSample.reset();
        if (!m_timer.isActive())
            m_timer.start();
    } else {
        m_timer.stop();
    }
    changed(true);
}

void LiveStateReporter::changed(bool soon)
{
    m_dirty = true;
    // Soon, but after the tick that brought it: a write never holds one up.
    if (soon && !m_soonTask)
        m_soonTask = m_clock.schedule(0, [this] {
            m_soonTask = 0;
            writeNow();
        });
}

QDateTime LiveStateReporter::wallNow() const
{
    return m_wallClock ? m_wallClock() : QDateTime::currentDateTime();
}

LiveStateRow LiveStateReporter::row() const
{
    const RunEngine &engine = m_unit.engine();
    LiveStateRow r;
    r.stationId = m_stationId;
    r.stationName = RunRecords::thisHost();
    r.unit = m_unit.number();
    r.state = engine.statusText();
    r.heartbeat = wallNow();
    r.heartbeatMs = r.heartbeat.toMSecsSinceEpoch();
    // QMap iterates in key order, so faults are listed by their Fault value, not by when they were
    // raised.
    QStringList faults(m_faults.begin(), m_faults.end());
    r.faultText = faults.join(QLatin1Char('\n'));
    // An idle unit's row carries only identity, state, heartbeat and faults.
    if (!engine.isRunning())
        return r;
    r.testId = engine.testInfo().testId;
    r.testName = engine.testInfo().testName;
    r.sequenceName = engine.sequence().name;
    r.stepNo = engine.step();
    r.rampStepNo = engine.rampStep();
    r.testSeconds = engine.elapsedSeconds();
    // For example, 3600 planned and 600 elapsed seconds put the planned end 3000 s after the
    // heartbeat.
    if (engine.plannedSeconds() > 0 && !engine.isPastPlannedEnd())
        r.plannedEnd = r.heartbeat.addSecs(engine.plannedSeconds() - engine.elapsedSeconds());
    if (m_lastSample) {
        r.sampleTime = m_lastSample->resultTime;
        r.sampleTemp = m_lastSample->sampleTemp;
        r.shearRate = m_lastSample->shearRate;
        r.shearStress = m_lastSample->shearStress;
        r.viscosity = LiveStateRow::viscosityOf(m_lastSample->shearStress, m_lastSample->shearRate);
        r.pH = m_lastSample->pH;
    }
    return r;
}

bool LiveStateReporter::writeNow()
{
    try {
        // The identity is made by the station's first run, never here.
        if (m_stationId.isEmpty())
            m_stationId = StationIdentity::read(m_stationFolder);
        if (m_stationId.isEmpty())
            return false;
        // The table is ensured once per connection generation, so it is checked again after the
        // connection changes.
        if (m_tableGeneration != m_connection->generation()) {
            LiveStateTable::ensureTable(m_connection);
            m_tableGeneration = m_connection->generation();
        }
        LiveStateTable::upsert(m_connection, row());
    } catch (const StoreError &) {
        // The engine shows the database's trouble; the row is tried again
        // on the next round (or the next change).
        m_dirty = true;
        // The timer is started even for an idle unit, so the retry happens without a new change.
        if (!m_timer.isActive())
            m_timer.start();
        return false;
    }
    m_dirty = false;
    // Once written, an idle unit needs no further rounds.
    if (!m_unit.isRunning())
        m_timer.stop();
    return true;
}

} // namespace realtime
