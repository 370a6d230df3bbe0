/*
 * Implements the store's change hooks for auditing. Each reported change becomes an AuditRecord,
 * stamped with time, operating-system user and station, and is appended to the trail on the same
 * connection. Content and sample writes are passed on to the test digests. An edit or deletion of
 * an approved test throws StoreError before any trail record is written.
 */
#include "auditrecorder.h"
#include "approvals.h"
#include "audittables.h"
#include "audittrail.h"
#include "testapproval.h"
#include "testdigest.h"
#include "store/databaseconnection.h"
#include "store/sqlstatements.h"
#include "store/stationidentity.h"
#include "store/storeerror.h"
#include <QDir>
#include <QSqlQuery>
#include <pwd.h>
#include <unistd.h>

using namespace store;

namespace audit {

namespace {
QString testName(DatabaseConnection &connection, qint64 testId)
{
    QSqlQuery q = sql::prepare(&connection, QStringLiteral("SELECT TEST_NAME FROM TEST_INFO WHERE TEST_ID = ?"));
    q.bindValue(0, testId);
    sql::exec(q);
    return q.next() ? q.value(0).toString() : QString();
}
} // namespace

AuditRecorder::AuditRecorder(QString stationFolder, Now now)
    : m_stationFolder(std::move(stationFolder)),
      m_now(std::move(now))
{}

void AuditRecorder::connectionOpened(DatabaseConnection &connection)
{
    ensureTables(connection);
}

QString AuditRecorder::timeNow() const
{
    // When a clock was given, it replaces the system clock for every record.
    const QDateTime now = m_now ? m_now() : QDateTime::currentDateTime();
    // The offset in the text itself: the same instant reads the same anywhere.
    return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QString AuditRecorder::operatingSystemUser()
{
    // The effective user's password entry gives the name. Without one, $USER is used, and without
    // that the numeric uid, e.g. "uid 1000".
    if (const passwd *entry = getpwuid(geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER", QStringLiteral("uid %1").arg(geteuid()));
}

void AuditRecorder::changed(DatabaseConnection &connection, const StoreChange &change)
{
    using Action = StoreChange::Action;
    QString subject = change.subject;
    // A change may name its test only by id; the name is then looked up so the record's subject is
    // readable.
    if (subject.isEmpty() && change.testId)
        subject = testName(connection, change.testId);
    // Only edits and deletions of a known test are checked. The refusal is thrown before a record
    // is built, so a refused change leaves nothing in the trail.
    if ((change.action == Action::TestEdited || change.action == Action::TestDeleted) && change.testId) {
        if (const std::optional<Approval> approval = Approvals(connection).of(change.testId))
            throw StoreError(
                StoreError::Code::Constraint, -1,
                approvedRefusal(subject, *approval,
                                change.action == Action::TestEdited ? TestChange::Edit : TestChange::Delete));
    }
    AuditRecord record;
    record.time = timeNow();
    record.user = operatingSystemUser();
    // An empty station folder falls back to the process's current folder as it is at each change.
    record.station = StationIdentity::of(m_stationFolder.isEmpty() ? QDir::currentPath() : m_stationFolder);
    record.action = StoreChange::actionText(change.action);
    record.subject = subject;
    record.oldValues = change.oldValues;
    record.newValues = change.newValues;
    record.reason = change.reason;
    AuditTrail(connection).append(record);
}

void AuditRecorder::testContentWritten(DatabaseConnection &connection, qint64 testId)
{
    TestDigests(connection).contentWritten(testId);
}

void AuditRecorder::sampleStored(DatabaseConnection &connection, const TestResultRow &row)
{
    TestDigests(connection).sampleStored(row);
}

void AuditRecorder::install()
{
    ChangeRecorder::installDefault(std::make_shared<AuditRecorder>());
}

} // namespace audit
