#include "testloader.h"
#include "store/databaseconnection.h"
#include "store/storeerror.h"
#include <QThread>

namespace review {

TestLoader::TestLoader(QObject *parent) : QObject(parent) {}

TestLoader::~TestLoader()
{
    ++m_generation;
    for (const QPointer<QThread> &thread : std::as_const(m_threads)) {
        if (thread) {
            thread->wait();
            delete thread;
        }
    }
}

void TestLoader::start(const DatabaseConfig &config, const QString &name)
{
    const int generation = ++m_generation;
    m_loading = true;
    DatabaseConfig readOnly = config;
    readOnly.readOnly = true;
    QPointer<TestLoader> self(this);
    QThread *thread = QThread::create([self, generation, readOnly, name] {
        auto test = std::make_shared<OpenedTest>();
        ReviewOutcome outcome = ReviewOutcome::success();
        {
            DatabaseConnection connection(readOnly);
            if (!connection.open()) {
                outcome = ReviewOutcome::database(connection.lastError());
            } else {
                try {
                    if (!loadOpenedTest(&connection, name, *test))
                        outcome = ReviewOutcome::nameNotFound();
                } catch (const StoreError &e) {
                    outcome = ReviewOutcome::database(connection.readFailureText(e));
                }
            }
        }
        if (!outcome.ok())
            test.reset();
        // The loader lives on the window's thread; the result goes there.
        if (self)
            QMetaObject::invokeMethod(self, [self, generation, outcome, test] {
                if (self)
                    self->deliver(generation, outcome, test);
            }, Qt::QueuedConnection);
    });
    thread->setObjectName(QStringLiteral("TestLoader"));
    connect(thread, &QThread::finished, this, [this, thread] {
        m_threads.removeAll(thread);
        thread->deleteLater();
    });
    m_threads.append(thread);
    thread->start();
}

void TestLoader::cancel()
{
    ++m_generation;
    m_loading = false;
}

void TestLoader::deliver(int generation, const ReviewOutcome &outcome, std::shared_ptr<OpenedTest> test)
{
    if (generation == m_generation) {
        m_loading = false;
        emit finished(outcome, std::move(test));
    }
    emit readEnded();
}

} // namespace review
