#pragma once
#include "clock.h"

#include <QObject>

namespace realtime {

class InstrumentLink;

// Keeps watch over one unit's link while a test runs: whether the
// instrument answers its step commands and when one goes out again, how
// long the port has been gone and when it is tried again, and whether the
// device behind it is still the instrument. The engine keeps the test time
// and the schedule; this tells it what the link did. The port fault is said
// once when it starts and once when it clears.
class LinkSupervisor : public QObject
{
    Q_OBJECT
public:
    // What one tick's read of the line means for the schedule.
    struct Poll
    {
        bool resend = false;         // the step command went unanswered too long: send it again
        bool awaitingAnswer = false; // no answer yet, but the instrument still has time
    };

    LinkSupervisor(int unit, InstrumentLink &link, Clock &clock, QObject *parent = nullptr);
    ~LinkSupervisor() override;

    // A run begins: no command outstanding, the port counted as present.
    void reset();
    // While a run goes on, a reopened port is taken up; after stop() no
    // reopen attempt is made or pending.
    void start() { m_active = true; }
    void stop();

    // Reads the line. commandTick: the first tick after a step command.
    Poll poll(bool commandTick);
    // No valid frame for the watchdog's span; cleared by the next one.
    bool isSilent() const { return m_silent; }

    // A step command goes out now.
    void commandSent();
    // The step command has finished; how long it ran, in ms.
    qint64 commandFinished();

    // A tick without the port: the test time it reaches, from the test time
    // so far (at least a second on, and the seconds begun since the loss).
    // Tries the port again every few seconds.
    qint64 elapsedWithoutPort(qint64 elapsed);
    // A tick with the port open.
    void portPresent();
    // The link reported an error while the test runs.
    void linkFailed();

signals:
    // The port was found gone: tick every second from here.
    void portLost();
    // The port is open again: the step goes out again on the next tick.
    void reopened();
    void faultRaised(const QString &message);
    void faultCleared();

private:
    void tryReopen();
    qint64 resendDelayMs() const;
    void raise(const QString &message);
    void clear();

    int m_unit;
    InstrumentLink &m_link;
    Clock &m_clock;
    bool m_active = false;
    bool m_silent = false;
    int m_unansweredCommands = 0; // step commands sent since the instrument last answered one
    qint64 m_commandStartMs = 0;
    qint64 m_commandDoneMs = 0;      // clock time the last step command finished
    qint64 m_portLostAtMs = -1;      // clock time the port went away, -1 while open
    qint64 m_elapsedAtPortLoss = -1; // test time at the first tick without the port
    qint64 m_nextReopenMs = 0;
    Clock::TaskId m_reopenTask = 0;
    bool m_fault = false;
    bool m_differentDeviceReported = false; // within the port fault now standing
};

} // namespace realtime
