#pragma once
#include <QObject>

class QSocketNotifier;

namespace monitor {

// SIGINT and SIGTERM turned into a Qt signal: the handler only writes the
// signal's number to a pipe; the event loop reads it and says so.
class SignalPipe : public QObject
{
    Q_OBJECT
public:
    explicit SignalPipe(QObject *parent = nullptr);
    ~SignalPipe() override; // the previous handlers come back

    bool isValid() const { return m_notifier != nullptr; }

signals:
    void stopRequested(int signalNumber);

private:
    void readPipe();
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace monitor
