#pragma once
#include "clock.h"
#include "samplesink.h"

#include <QDateTime>
#include <deque>
#include <functional>
#include <memory>

namespace store {
class DatabaseConnection;
class RunRecords;
class StoreError;
class TestResultTable;
}

namespace realtime {

// The station database as a sample sink: samples queued in order, each one
// stored once its insert has committed; while the database refuses them
// only a retry every 2 s tries again (also after the test has ended), so a
// tick never waits on a database known to be away. A heartbeat on the run's
// record every 30 s, written before any backlog. Unsaved samples go to a
// recovery file beside the database on request and when the sink goes.
class StoreSampleSink final : public SampleSink
{
    Q_OBJECT
public:
    StoreSampleSink(int unit, store::DatabaseConnection *connection, Clock &clock, std::function<QDateTime()> wallNow,
                    QObject *parent = nullptr);
    ~StoreSampleSink() override;

    void open() override;
    void beginRun(const QString &testName, qint64 runId) override;
    void endRun() override;
    void put(const store::TestResultRow &sample) override;
    void poll() override;
    int unsaved() const override { return int(m_pending.size()); }
    store::recovery::Outcome saveUnsaved() override;

private:
    void flush();
    bool writeHeartbeat();
    void retryAfter(const store::StoreError &error);

    int m_unit;
    store::DatabaseConnection *m_connection;
    std::function<QDateTime()> m_wallNow;
    ClockTimer m_retryTimer;
    ClockTimer m_heartbeatTimer;
    std::unique_ptr<store::TestResultTable> m_results;
    std::unique_ptr<store::RunRecords> m_runRecords;
    std::deque<store::TestResultRow> m_pending;
    QString m_testName;
    qint64 m_runId = 0;
    bool m_heartbeatDue = false; // written before the next sample
};

} // namespace realtime
