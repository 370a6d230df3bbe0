#pragma once
#include "store/records.h"
#include "store/recoveryfile.h"

#include <QObject>

namespace realtime {

// Where a running test's samples go. A sample counts as stored only once
// stored() has been emitted for it; until then it is unsaved: kept in order
// and tried again, and written to a recovery file when the program has to go.
// The run's heartbeat goes the same way, so that a backlog is written only
// while the run is still this program's own.
class SampleSink : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~SampleSink() override = default;

    // Makes ready for a new test's samples; throws StoreError when the store
    // cannot take samples at all. What is still queued from before stays.
    virtual void open() = 0;
    // A run of the test goes on from now: its samples' recovery file is named
    // after the test, and the run's record (0: none) gets a heartbeat.
    virtual void beginRun(const QString &testName, qint64 runId) = 0;
    // The run is over: no more heartbeats; what is queued is still retried.
    virtual void endRun() = 0;
    // Queues a sample and tries the queue, unless a retry already waits.
    virtual void put(const store::TestResultRow &sample) = 0;
    // Tries a non-empty queue, unless a retry already waits.
    virtual void poll() = 0;
    virtual int unsaved() const = 0;
    // Writes what is unsaved to a recovery file and forgets it; keeps it
    // when the file cannot be written.
    virtual store::recovery::Outcome saveUnsaved() = 0;

signals:
    void stored(const store::TestResultRow &sample);
    // The store refuses samples (or the heartbeat): said once by the engine.
    void faultRaised(const QString &message);
    void faultCleared();
    // The run's record has been ended or taken up by another program.
    void runTakenElsewhere();
};

} // namespace realtime
