#pragma once
#include "chartdrawing.h"
#include "openedtest.h"
#include "reviewoutcome.h"
#include "store/databaseconfig.h"
#include <QObject>
#include <QPointer>
#include <atomic>
#include <memory>

class QThread;

namespace review {

// A test as the worker hands it over: its data and its first charts.
struct LoadedTest
{
    OpenedTest test;
    FirstCharts charts;
};

// Reads a saved test on a worker thread, on a read-only connection of its
// own (a connection belongs to the thread that opened it), and builds its
// first charts there, so that the window stays responsive while a long
// test comes in. One read at a time; a new start or cancel() stops the
// read under way between two batches of rows: its result is never
// delivered.
class TestLoader : public QObject
{
    Q_OBJECT
public:
    explicit TestLoader(QObject *parent = nullptr);
    ~TestLoader() override; // stops a read still running and waits for it

    void start(const store::DatabaseConfig &config, const QString &name, const ChartRequest &charts = {});
    void cancel();
    bool isLoading() const { return m_loading; }

signals:
    // The test is in (outcome ok, test filled) or could not be read (the
    // outcome says why; test empty). Not emitted for a cancelled read.
    void finished(const review::ReviewOutcome &outcome, std::shared_ptr<review::LoadedTest> test);
    // Percentage of the test's samples read so far, for the read under way
    // only; -1 while the count is not known.
    void progressChanged(int percent);
    // Every read's end, a dropped one's too (its worker is done with the
    // database): the rows it had read of the rows counted.
    void readEnded(qint64 rowsRead, qint64 rowCount);

private:
    void deliver(int generation, const ReviewOutcome &outcome, std::shared_ptr<LoadedTest> test, qint64 rowsRead,
                 qint64 rowCount);
    void showProgress(int generation, int percent);

    int m_generation = 0;
    bool m_loading = false;
    std::shared_ptr<std::atomic_bool> m_stop; // of the read under way
    QList<QPointer<QThread>> m_threads;
};

} // namespace review
