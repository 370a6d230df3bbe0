#include "sequenceusers.h"
#include "store/runrecords.h"
#include <QSet>

using namespace store;

namespace realtime {

QList<SequenceUser> testsUsingSequence(DatabaseConnection *connection, const QString &sequenceName)
{
    RunRecords records(connection);
    // Which open runs count as interrupted is the records' own rule; every
    // other open run of this station is running.
    QSet<qint64> interrupted;
    for (const RunRecordRow &run : records.interrupted())
        interrupted.insert(run.runId);
    QList<SequenceUser> running;
    QList<SequenceUser> stopped;
    for (const RunRecordRow &run : records.runs()) {
        // A run whose test was deleted has nothing left to run or resume.
        if (!run.isOpen() || run.sequenceName != sequenceName || run.testName.isEmpty())
            continue;
        const bool isRunning = !interrupted.contains(run.runId);
        (isRunning ? running : stopped).append(SequenceUser{run.testName, run.unit, isRunning});
    }
    return running + stopped;
}

QString sequenceInUseMessage(const QString &sequenceName, const QList<SequenceUser> &users)
{
    if (users.isEmpty())
        return {};
    QStringList tests;
    for (const SequenceUser &u : users)
        tests << QStringLiteral("\"%1\" (%2 on unit %3)")
                     .arg(u.testName, u.running ? QStringLiteral("running") : QStringLiteral("interrupted"))
                     .arg(u.unit);
    const bool several = users.size() > 1;
    return QStringLiteral("The test sequence \"%1\" cannot be deleted: it is used by the test%2 %3. A running test "
                          "needs it to the end, an interrupted one to be resumed. It can be deleted once %4 ended.")
        .arg(sequenceName, several ? QStringLiteral("s") : QString(), tests.join(QStringLiteral(", ")),
             several ? QStringLiteral("they have") : QStringLiteral("it has"));
}

} // namespace realtime
