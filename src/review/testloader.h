#pragma once
#include "openedtest.h"
#include "reviewoutcome.h"
#include "store/databaseconfig.h"
#include <QObject>
#include <QPointer>
#include <memory>

class QThread;

namespace review {

// Reads a saved test on a worker thread, on a read-only connection of its
// own (a connection belongs to the thread that opened it), so that the
// window stays responsive while a long test comes in. One read at a time;
// a new start or cancel() drops the read under way: its result is never
// delivered.
class TestLoader : public QObject
{
    Q_OBJECT
public:
    explicit TestLoader(QObject *parent = nullptr);
    ~TestLoader() override;   // waits for a read still running

    void start(const DatabaseConfig &config, const QString &name);
    void cancel();
    bool isLoading() const { return m_loading; }

signals:
    // The test is in (outcome ok, test filled) or could not be read (the
    // outcome says why; test empty). Not emitted for a cancelled read.
    void finished(const review::ReviewOutcome &outcome, std::shared_ptr<review::OpenedTest> test);
    // Every read's end, a dropped one's too (its worker is done with the
    // database).
    void readEnded();

private:
    void deliver(int generation, const ReviewOutcome &outcome, std::shared_ptr<OpenedTest> test);

    int m_generation = 0;
    bool m_loading = false;
    QList<QPointer<QThread>> m_threads;
};

} // namespace review
