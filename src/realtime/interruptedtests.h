#pragma once
#include "store/runrecords.h"
#include <QDateTime>
#include <QList>
#include <QString>

namespace store {
class DatabaseConnection;
}

namespace realtime {

// An interrupted test of this station as the console offers it: where it
// stopped, how long ago, and whether it can be taken up on schedule.
struct InterruptedTest
{
    store::RunRecordRow run;
    bool hasSamples = false;
    int step = 1;          // of its last stored sample
    int rampStep = 0;      // 0 outside a shear ramp
    double stoppedAt = 0;  // test seconds of its last stored sample
    QDateTime stoppedTime; // date and time of that sample (the run's start without one)
    qint64 agoSeconds = 0; // from then until the list was read
    // Why it can only be ended (its schedule is past the sequence's end, or
    // the sequence cannot run); empty when it could be resumed.
    QString onlyEndReason;
    // What keeps its unit busy now (e.g. another test running on it); empty
    // when the unit is free. Set by whoever knows the units.
    QString unitBusy;

    bool canResume() const { return onlyEndReason.isEmpty() && unitBusy.isEmpty(); }
    // "step 2, ramp step 3, at 00:12:35"
    QString whereText() const;
    // "2 h 05 min ago"
    QString agoText() const;
    // Why only End is offered, or empty.
    QString noteText() const;
};

// Every interrupted test of this station, newest first, as it stands at
// `now`. Throws StoreError when the records, samples or sequences cannot
// be read.
QList<InterruptedTest> readInterruptedTests(store::DatabaseConnection *connection, const QDateTime &now);

// "less than a minute ago", "12 min ago", "3 h 05 min ago", "2 d 4 h ago"
QString agoText(qint64 seconds);

} // namespace realtime
