/*
 * Approves a test, or withdraws its approval, by name. Each is one transaction that changes
 * TEST_APPROVAL and reports the change to the connection's change recorder, which writes the trail
 * record. A constraint StoreError refuses blank input, a connection without a recorder, a test not
 * stored, or a test already in the other approval state. The refusal texts for approved tests are
 * built here, so every caller shows the same words.
 */
#include "testapproval.h"
#include "auditrecorder.h"
#include "store/changerecorder.h"
#include "store/databaseconnection.h"
#include "store/sqlstatements.h"
#include "store/storeerror.h"
#include <QJsonObject>
#include <QSqlQuery>

using namespace store;

namespace audit {

namespace {

StoreError refused(const QString &text)
{
    return StoreError(StoreError::Code::Constraint, -1, text);
}

qint64 testIdOf(DatabaseConnection &connection, const QString &testName)
{
    QSqlQuery q = sql::prepare(&connection, QStringLiteral("SELECT TEST_ID FROM TEST_INFO WHERE TEST_NAME = ?"));
    q.bindValue(0, testName);
    sql::exec(q);
    return q.next() ? q.value(0).toLongLong() : 0;
}

qint64 requireTest(DatabaseConnection &connection, const QString &testName)
{
    const qint64 id = testIdOf(connection, testName);
    if (!id)
        throw refused(QStringLiteral("The test \"%1\" is not stored.").arg(testName));
    return id;
}

// A change nobody records is not made: approvals exist for the trail.
ChangeRecorder &recorderOf(DatabaseConnection &connection)
{
    ChangeRecorder *recorder = connection.changeRecorder();
    if (!recorder)
        throw refused(QStringLiteral("No audit trail is kept on this connection."));
    return *recorder;
}

} // namespace

void approve(DatabaseConnection &connection, const QString &testName, const QString &by, const QString &meaning)
{
    // The inputs are checked before any database work, so blank input never opens a transaction.
    if (by.trimmed().isEmpty())
        throw refused(QStringLiteral("Approved by: a name is needed."));
    if (meaning.trimmed().isEmpty())
        throw refused(QStringLiteral("Meaning: the meaning of the approval is needed (for example \"reviewed\")."));
    // The recorder is fetched before the transaction, so a connection without one is refused
    // before anything is written.
    ChangeRecorder &recorder = recorderOf(connection);
    connection.runInTransaction([&] {
        // The test lookup and the existing-approval check run inside the same transaction that
        // writes the row.
        const qint64 testId = requireTest(connection, testName);
        Approvals approvals(connection);
        if (const std::optional<Approval> existing = approvals.of(testId))
            throw refused(QStringLiteral("The test \"%1\" is already %2.").arg(testName, existing->text()));
        // The approval's time is the time of its record.
        const auto *audit = dynamic_cast<const AuditRecorder *>(&recorder);
        const Approval approval{by.trimmed(), audit ? audit->timeNow() : AuditRecorder().timeNow(), meaning.trimmed()};
        approvals.set(testId, approval);
        StoreChange change;
        change.action = StoreChange::Action::Approved;
        change.subject = testName;
        change.testId = testId;
        change.setNewValues(QJsonObject{{QStringLiteral("by"), approval.by},
                                        {QStringLiteral("at"), approval.at},
                                        {QStringLiteral("meaning"), approval.meaning}});
        // AuditRecorder checks approvals only for edits and deletions, so this change is not
        // refused even though the approval row already exists.
        recorder.changed(connection, change);
    });
}

void withdrawApproval(DatabaseConnection &connection, const QString &testName, const QString &reason)
{
    if (reason.trimmed().isEmpty())
        throw refused(QStringLiteral("Reason: withdrawing an approval needs a reason."));
    ChangeRecorder &recorder = recorderOf(connection);
    connection.runInTransaction([&] {
        const qint64 testId = requireTest(connection, testName);
        Approvals approvals(connection);
        // The approval is read before it is cleared, so the record can still say who approved it,
        // when, and with what meaning.
        const std::optional<Approval> existing = approvals.of(testId);
        if (!existing)
            throw refused(QStringLiteral("The test \"%1\" is not approved.").arg(testName));
        approvals.clear(testId);
        StoreChange change;
        change.action = StoreChange::Action::ApprovalWithdrawn;
        change.subject = testName;
        change.testId = testId;
        change.reason = reason.trimmed();
        // The withdrawn approval becomes the old fields, and an empty object the new ones.
        change.setChangedFields(QJsonObject{{QStringLiteral("by"), existing->by},
                                            {QStringLiteral("at"), existing->at},
                                            {QStringLiteral("meaning"), existing->meaning}},
                                QJsonObject());
        recorder.changed(connection, change);
    });
}

std::optional<Approval> approvalOf(DatabaseConnection &connection, const QString &testName)
{
    const qint64 testId = testIdOf(connection, testName);
    // An unknown name gives nullopt without querying the approval table.
    return testId ? Approvals(connection).of(testId) : std::nullopt;
}

QString approvedRefusal(const QString &testName, const Approval &approval, TestChange change)
{
    return QStringLiteral("The test \"%1\" is %2: withdraw its approval, with a reason, before %3 it.")
        .arg(testName, approval.text(),
             change == TestChange::Edit ? QStringLiteral("editing") : QStringLiteral("deleting"));
}

QString changeRefusal(DatabaseConnection &connection, const QString &testName, TestChange change)
{
    const std::optional<Approval> approval = approvalOf(connection, testName);
    // The text is empty when the test is not approved, so callers decide on isEmpty() whether to
    // allow the change.
    return approval ? approvedRefusal(testName, *approval, change) : QString();
}

} // namespace audit
