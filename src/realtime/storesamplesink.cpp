#include "storesamplesink.h"
#include "store/databaseconnection.h"
#include "store/runrecords.h"
#include "store/storeerror.h"
#include "store/testresulttable.h"

using namespace store;

namespace realtime {

namespace {
constexpr int kRetryMs = 2000; // database retries while it refuses samples
// How often a running test tells the database it goes on; a run whose
// heartbeat is older than RunRecords::kHeartbeatTimeoutMs may be taken up.
constexpr int kHeartbeatMs = 30000;
}

StoreSampleSink::StoreSampleSink(int unit, DatabaseConnection *connection, Clock &clock,
                                 std::function<QDateTime()> wallNow, QObject *parent)
    : SampleSink(parent),
      m_unit(unit),
      m_connection(connection),
      m_wallNow(std::move(wallNow)),
      m_retryTimer(clock, this),
      m_heartbeatTimer(clock, this)
{
    m_retryTimer.setInterval(kRetryMs);
    connect(&m_retryTimer, &ClockTimer::timeout, this, &StoreSampleSink::flush);
    // Queued like a sample: written by the same path, never in a tick's way.
    m_heartbeatTimer.setInterval(kHeartbeatMs);
    connect(&m_heartbeatTimer, &ClockTimer::timeout, this, [this] {
        m_heartbeatDue = true;
        if (!m_retryTimer.isActive())
            flush();
    });
}

StoreSampleSink::~StoreSampleSink()
{
    if (!m_pending.empty())
        saveUnsaved();
}

void StoreSampleSink::open()
{
    m_results = std::make_unique<TestResultTable>(m_connection);
}

void StoreSampleSink::beginRun(const QString &testName, qint64 runId)
{
    m_testName = testName;
    m_runId = runId;
    m_heartbeatDue = false;
    if (m_runId)
        m_heartbeatTimer.start();
}

void StoreSampleSink::endRun()
{
    m_runId = 0;
    m_heartbeatTimer.stop();
    m_heartbeatDue = false;
    if (!m_pending.empty())
        m_retryTimer.start();
}

void StoreSampleSink::put(const TestResultRow &sample)
{
    // Queued first: a sample the database refuses now is stored, in order,
    // as soon as it is back.
    m_pending.push_back(sample);
    if (!m_retryTimer.isActive())
        flush();
}

void StoreSampleSink::poll()
{
    if (!m_pending.empty() && !m_retryTimer.isActive())
        flush();
}

recovery::Outcome StoreSampleSink::saveUnsaved()
{
    if (m_pending.empty())
        return {};
    m_retryTimer.stop();
    const recovery::Outcome outcome =
        recovery::writeUnsavedSamples(recovery::folderFor(m_connection->config()), m_testName, m_pending);
    if (outcome.ok())
        m_pending.clear();
    return outcome;
}

void StoreSampleSink::retryAfter(const StoreError &error)
{
    if (error.code() == StoreError::Code::Connection || error.code() == StoreError::Code::NotOpen)
        m_connection->reconnect();
    if (!m_retryTimer.isActive())
        m_retryTimer.start();
}

bool StoreSampleSink::writeHeartbeat()
{
    if (!m_heartbeatDue || !m_runId)
        return true;
    try {
        if (!m_runRecords)
            m_runRecords = std::make_unique<RunRecords>(m_connection);
        if (!m_runRecords->heartbeat(m_runId, m_wallNow())) {
            m_runId = 0;
            m_heartbeatDue = false;
            emit runTakenElsewhere();
            return false;
        }
    } catch (const StoreError &e) {
        emit faultRaised(QStringLiteral("Unit %1: the run's sign of life could not be recorded (%2); it is "
                                        "tried again.")
                             .arg(m_unit)
                             .arg(e.description()));
        retryAfter(e);
        return false;
    }
    m_heartbeatDue = false;
    return true;
}

void StoreSampleSink::flush()
{
    // After a time away from the database the run first makes sure it is
    // still its own before its backlog goes in.
    if (!writeHeartbeat())
        return;
    while (!m_pending.empty()) {
        TestResultRow row = m_pending.front();
        try {
            row.testResultId = double(m_results->insert(row));
        } catch (const StoreError &e) {
            emit faultRaised(QStringLiteral("Unit %1: a sample could not be stored (%2). %3 sample(s) are kept "
                                            "and will be stored when the database is back.")
                                 .arg(m_unit)
                                 .arg(e.description())
                                 .arg(m_pending.size()));
            retryAfter(e);
            if (m_runId)
                m_heartbeatDue = true;
            return;
        }
        m_pending.pop_front();
        emit stored(row);
    }
    m_retryTimer.stop();
    emit faultCleared();
}

} // namespace realtime
