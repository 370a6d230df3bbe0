/*
 * Gateway for TEST_INFO, the header row of each test. Its statements are prepared per connection
 * generation. Reads map columns into TestInfoRow through infoFrom, and writes bind through
 * bindRow, which length-checks the text columns and stores TEST_TIME as text. update() alone turns
 * the nullDate() sentinel into NULL. removeNamed() deletes a test's samples, additives and header
 * row in one transaction on the shared connection.
 */
#include "testinfotable.h"
#include "testresulttable.h"
#include "databaseconnection.h"
#include "storeerror.h"

namespace store {

using gateway::take;

namespace {
const char kColumns[] = "SELECT TEST_ID, TEST_NAME, FLUID_ID, TEST_TIME, RESEARCHER_NAME, ROTOR_NO, BOB_NO, "
                        "BOB_RADIUS, BOB_EFF_LENGTH, PRETEST_PH, POSTTEST_PH, SAFETY";

// The string uses the same format that gateway::take tries first when it reads the value back.
QVariant timeValue(const QDateTime &t)
{
    // One text form on every back end; it sorts chronologically.
    return QVariant(t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

TestInfoRow infoFrom(const QSqlQuery &q)
{
    TestInfoRow r;
    // The default is set before take(), so a NULL TEST_TIME leaves the time of reading in place.
    // storedWithoutTime() tells that case apart.
    r.testTime = QDateTime::currentDateTime();
    take(q.value(0), r.testId);
    take(q.value(1), r.testName);
    take(q.value(2), r.fluidId);
    take(q.value(3), r.testTime);
    take(q.value(4), r.researcherName);
    take(q.value(5), r.rotorNo);
    take(q.value(6), r.bobNo);
    take(q.value(7), r.bobRadius);
    take(q.value(8), r.bobEffLength);
    take(q.value(9), r.pretestPH);
    take(q.value(10), r.posttestPH);
    take(q.value(11), r.safety);
    return r;
}

TestListEntry listEntryFrom(const QSqlQuery &q)
{
    TestListEntry e;
    take(q.value(0), e.name);
    take(q.value(1), e.time);
    take(q.value(2), e.researcher);
    return e;
}
} // namespace

QDateTime TestInfoTable::nullDate()
{
    return QDateTime(QDate(1800, 1, 1), QTime(0, 0));
}

void TestInfoTable::prepareStatements()
{
    m_byName = prepare(QString::fromLatin1(kColumns) + QStringLiteral(" FROM TEST_INFO Where TEST_NAME = ?"));
    m_byId = prepare(QString::fromLatin1(kColumns) + QStringLiteral(" FROM TEST_INFO Where TEST_ID = ?"));
    m_timeById = prepare(QStringLiteral("SELECT TEST_TIME FROM TEST_INFO WHERE TEST_ID = ?"));
    // Rows without a time come last. Rows with equal times are ordered by descending key, so the
    // later insert comes first.
    m_list = prepare(QStringLiteral("SELECT TEST_NAME, TEST_TIME, RESEARCHER_NAME FROM TEST_INFO ORDER BY TEST_TIME "
                                    "DESC NULLS LAST, TEST_ID DESC"));
    m_insert = prepare(QStringLiteral(
        "INSERT INTO TEST_INFO (TEST_NAME, FLUID_ID, TEST_TIME, RESEARCHER_NAME, ROTOR_NO, BOB_NO, BOB_RADIUS, "
        "BOB_EFF_LENGTH, PRETEST_PH, POSTTEST_PH, SAFETY) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING TEST_ID"));
    m_update = prepare(QStringLiteral(
        "UPDATE TEST_INFO SET TEST_NAME = ?, FLUID_ID = ?, TEST_TIME = ?, RESEARCHER_NAME = ?, ROTOR_NO = ?, BOB_NO = "
        "?, "
        "BOB_RADIUS = ?, BOB_EFF_LENGTH = ?, PRETEST_PH = ?, POSTTEST_PH = ?, SAFETY = ? WHERE TEST_ID = ?"));
    m_deleteAdditives = prepare(QStringLiteral(
        "DELETE FROM TEST_ADDITIVE WHERE TEST_ID IN (SELECT TEST_ID FROM TEST_INFO WHERE TEST_NAME = ?)"));
    m_delete = prepare(QStringLiteral("DELETE FROM TEST_INFO WHERE TEST_NAME = ?"));
}

QVector<TestListEntry> TestInfoTable::list()
{
    ensurePrepared();
    return readAll<TestListEntry>(m_list, listEntryFrom);
}

std::optional<TestInfoRow> TestInfoTable::find(const QString &name)
{
    ensurePrepared();
    // Binding through bindText means a name longer than 40 characters throws instead of simply
    // finding nothing.
    bindText(m_byName, 0, name, 40, "TEST_NAME");
    return readOne<TestInfoRow>(m_byName, infoFrom);
}

std::optional<TestInfoRow> TestInfoTable::findById(qint64 id)
{
    ensurePrepared();
    m_byId.bindValue(0, id);
    return readOne<TestInfoRow>(m_byId, infoFrom);
}

bool TestInfoTable::storedWithoutTime(qint64 id)
{
    ensurePrepared();
    m_timeById.bindValue(0, id);
    // Each row maps to whether TEST_TIME is NULL. No row gives nullopt, and value_or(false)
    // reports a missing test as stored with a time.
    const std::optional<bool> isNull =
        readOne<bool>(m_timeById, [](const QSqlQuery &q) { return q.value(0).isNull(); });
    return isNull.value_or(false);
}

void TestInfoTable::bindRow(QSqlQuery &q, const TestInfoRow &row, bool nullForOldDate)
{
    bindText(q, 0, row.testName, 40, "TEST_NAME");
    bindText(q, 1, row.fluidId, 40, "FLUID_ID");
    // Only update() passes true here; insert() stores nullDate() as the text 1800-01-01 00:00:00.
    if (nullForOldDate && row.testTime == nullDate())
        q.bindValue(2, QVariant(QMetaType::fromType<QString>()));
    else
        q.bindValue(2, timeValue(row.testTime));
    bindText(q, 3, row.researcherName, 40, "RESEARCHER_NAME");
    bindText(q, 4, row.rotorNo, 40, "ROTOR_NO");
    bindText(q, 5, row.bobNo, 40, "BOB_NO");
    q.bindValue(6, row.bobRadius);
    q.bindValue(7, row.bobEffLength);
    q.bindValue(8, row.pretestPH);
    q.bindValue(9, row.posttestPH);
    bindText(q, 10, row.safety, 1000, "SAFETY");
}

qint64 TestInfoTable::insert(const TestInfoRow &row)
{
    ensurePrepared();
    bindRow(m_insert, row, false);
    return execReturningKey(m_insert).toLongLong();
}

void TestInfoTable::update(const TestInfoRow &row)
{
    ensurePrepared();
    bindRow(m_update, row, true);
    // The key goes to position 11, after the eleven columns that bindRow() bound at 0 to 10.
    m_update.bindValue(11, QVariant(row.testId));
    exec(m_update);
}

void TestInfoTable::removeNamed(const QString &name)
{
    ensurePrepared();
    // Samples and additives go with their test, all or nothing.
    connection()->runInTransaction([&] {
        TestResultTable::removeOfTestNamed(connection(), name);
        for (QSqlQuery *q : {&m_deleteAdditives, &m_delete}) {
            // The name is bound to each statement separately, since each prepared query has its
            // own bindings.
            bindText(*q, 0, name, 40, "TEST_NAME");
            exec(*q);
        }
    });
}

} // namespace store
