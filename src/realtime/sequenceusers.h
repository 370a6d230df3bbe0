#pragma once
#include <QList>
#include <QString>

namespace store {
class DatabaseConnection;
}

namespace realtime {

// A test of this station that still needs its sequence: one running now, or
// one interrupted that could be resumed (resuming reads the sequence again).
struct SequenceUser
{
    QString testName;
    int unit = 0;
    bool running = false; // false: interrupted
};

// The tests of this station whose open run uses the sequence, running ones
// first. Throws StoreError when the run records cannot be read.
QList<SequenceUser> testsUsingSequence(store::DatabaseConnection *connection, const QString &sequenceName);

// Why the sequence cannot be deleted, naming every test that uses it; empty
// when none does.
QString sequenceInUseMessage(const QString &sequenceName, const QList<SequenceUser> &users);

} // namespace realtime
