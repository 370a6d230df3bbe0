/*
 * Runs each read of a saved test on its own QThread. The worker posts progress and the result back
 * to the loader's thread through queued calls, and the loader drops stale ones by comparing
 * generations. Each start bumps m_generation and gives the new read a fresh stop flag after
 * setting the old read's flag, so the old worker's progress callback starts returning false. Only
 * the current read sets m_loading false and emits finished, but readEnded fires for every read.
 * Threads are kept in m_threads until they finish; the destructor waits for any still running.
 */
#include "testloader.h"
#include "rheology/vectorstate.h"
#include "store/databaseconnection.h"
#include "store/storeerror.h"
#include <QThread>

using namespace store;

namespace review {

namespace {

int percentOf(qint64 rowsRead, qint64 rowCount)
{
    // A zero or unknown count gives -1. Otherwise the result is capped at 100: 250 of 1000 rows
    // gives 25, and 1200 of 1000 gives 100.
    if (rowCount <= 0)
        return -1;
    return int(std::min<qint64>(100, rowsRead * 100 / rowCount));
}

} // namespace

TestLoader::TestLoader(QObject *parent) : QObject(parent) {}

TestLoader::~TestLoader()
{
    // Any result still queued is made stale, and the running read is stopped before the wait.
    ++m_generation;
    if (m_stop)
        m_stop->store(true);
    for (const QPointer<QThread> &thread : std::as_const(m_threads)) {
        if (thread) {
            thread->wait();
            delete thread;
        }
    }
}

void TestLoader::start(const DatabaseConfig &config, const QString &name, const ChartRequest &charts)
{
    // Only the old read's flag is set; the new read gets a flag of its own.
    if (m_stop)
        m_stop->store(true);
    auto stop = std::make_shared<std::atomic_bool>(false);
    m_stop = stop;
    // The worker captures this number to tag its progress and its result.
    const int generation = ++m_generation;
    m_loading = true;
    DatabaseConfig readOnly = config;
    readOnly.readOnly = true;
    // The loader lives on the window's thread; all it is told goes there.
    QPointer<TestLoader> self(this);
    QThread *thread = QThread::create([self, generation, readOnly, name, charts, stop] {
        // A thread starts with its creator's vector state, often dirty.
        rheology::clearUpperVectorState();
        auto loaded = std::make_shared<LoadedTest>();
        ReviewOutcome outcome = ReviewOutcome::success();
        qint64 rowsRead = 0;
        qint64 rowCount = 0;
        // -2 is never a percentOf result, so the first callback always posts.
        int shownPercent = -2;
        const ReadProgress progress = [&](qint64 read, qint64 count) {
            rowsRead = read;
            rowCount = count;
            const int percent = percentOf(read, count);
            // Posting only on a change keeps the window's event queue from filling with one call
            // per batch.
            if (percent != shownPercent) {
                shownPercent = percent;
                QMetaObject::invokeMethod(
                    self,
                    [self, generation, percent] {
                        if (self)
                            self->showProgress(generation, percent);
                    },
                    Qt::QueuedConnection);
            }
            // A false return asks the reader to stop; such a stop surfaces as a StoreError with
            // Code::Cancelled.
            return !stop->load();
        };
        bool cancelled = false;
        {
            // Opened and closed on this thread, the one it belongs to.
            DatabaseConnection connection(readOnly);
            // The connection is closed at the end of this block, before the charts are built, so
            // readEnded follows the worker's release of the database.
            if (!connection.open()) {
                outcome = ReviewOutcome::database(connection.lastError());
            } else {
                try {
                    if (!loadOpenedTest(&connection, name, loaded->test, progress))
                        outcome = ReviewOutcome::nameNotFound();
                } catch (const StoreError &e) {
                    cancelled = e.code() == StoreError::Code::Cancelled;
                    outcome = ReviewOutcome::database(connection.readFailureText(e));
                }
            }
        }
        if (outcome.ok() && !stop->load())
            loaded->charts = buildFirstCharts(loaded->test, charts);
        // Any failure, cancellation or stop hands over a null test, as finished promises for a
        // read that did not succeed.
        if (!outcome.ok() || cancelled || stop->load())
            loaded.reset();
        QMetaObject::invokeMethod(
            self,
            [self, generation, outcome, loaded, rowsRead, rowCount] {
                if (self)
                    self->deliver(generation, outcome, loaded, rowsRead, rowCount);
            },
            Qt::QueuedConnection);
    });
    thread->setObjectName(QStringLiteral("TestLoader"));
    // With this as context, the cleanup runs on the loader's thread and is dropped if the loader
    // goes first. Removing the entry keeps the destructor from waiting on a finished thread.
    connect(thread, &QThread::finished, this, [this, thread] {
        m_threads.removeAll(thread);
        thread->deleteLater();
    });
    m_threads.append(thread);
    thread->start();
}

void TestLoader::cancel()
{
    // The generation bump drops the cancelled read's progress and result, so isLoading() turns
    // false at once rather than on delivery.
    ++m_generation;
    m_loading = false;
    if (m_stop)
        m_stop->store(true);
}

void TestLoader::showProgress(int generation, int percent)
{
    if (generation == m_generation)
        emit progressChanged(percent);
}

void TestLoader::deliver(int generation, const ReviewOutcome &outcome, std::shared_ptr<LoadedTest> test,
                         qint64 rowsRead, qint64 rowCount)
{
    // A stale result is dropped without touching m_loading, but readEnded is still emitted.
    if (generation == m_generation) {
        m_loading = false;
        emit finished(outcome, std::move(test));
    }
    emit readEnded(rowsRead, rowCount);
}

} // namespace review
