/*
 * Answers two integrity questions: one about the whole database and one about a single printed
 * report. The database check joins the trail's chain check with the per-test digest check. A
 * printed digest is judged against a digest recomputed from the test's rows now, not against the
 * one the program stored, and tests are found by name.
 */
#include "auditcheck.h"
#include "audittrail.h"
#include "testdigest.h"
#include "store/databaseconnection.h"
#include "store/sqlstatements.h"
#include <QSqlQuery>

using namespace store;

namespace audit {

namespace {
qint64 testIdOf(DatabaseConnection &connection, const QString &testName)
{
    QSqlQuery q = sql::prepare(&connection, QStringLiteral("SELECT TEST_ID FROM TEST_INFO WHERE TEST_NAME = ?"));
    q.bindValue(0, testName);
    sql::exec(q);
    // Gives 0 when no test has that name; callers take 0 to mean not stored.
    return q.next() ? q.value(0).toLongLong() : 0;
}
} // namespace

QStringList checkDatabase(DatabaseConnection &connection)
{
    return AuditTrail(connection).verify() + TestDigests(connection).verifyAll();
}

QString currentDigest(DatabaseConnection &connection, const QString &testName)
{
    const qint64 testId = testIdOf(connection, testName);
    if (!testId)
        return QString();
    const std::optional<DigestState> now = TestDigests(connection).recompute(testId);
    return now ? now->digestHex() : QString();
}

bool checkPrintedDigest(DatabaseConnection &connection, const QString &testName, const QString &digestHex,
                        QString *detail)
{
    const QString now = currentDigest(connection, testName);
    bool same = false;
    QString text;
    // The printed text is compared without its surrounding spaces and ignoring case, so a digest
    // typed in capitals still matches. An empty current digest means not stored and is never
    // counted as the same.
    if (now.isEmpty())
        text = QStringLiteral("The test \"%1\" is not stored.").arg(testName);
    else if ((same = now.compare(digestHex.trimmed(), Qt::CaseInsensitive) == 0))
        text = QStringLiteral("The test \"%1\" is as printed: its digest is %2.").arg(testName, now);
    else
        text = QStringLiteral("The test \"%1\" is not as printed: its digest is now %2, the report shows %3.")
                   .arg(testName, now, digestHex.trimmed());
    if (detail)
        *detail = text;
    return same;
}

} // namespace audit
