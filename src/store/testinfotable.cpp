#include "testinfotable.h"
#include "testresulttable.h"
#include "databaseconnection.h"
#include "storeerror.h"

using gateway::take;

namespace {
const char kColumns[] = "SELECT TEST_ID, TEST_NAME, FLUID_ID, TEST_TIME, RESEARCHER_NAME, ROTOR_NO, BOB_NO, "
                        "BOB_RADIUS, BOB_EFF_LENGTH, PRETEST_PH, POSTTEST_PH, SAFETY";

QVariant timeValue(const QDateTime &t)
{
    // One text form on every back end; it sorts chronologically.
    return QVariant(t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}
} // namespace

TestInfoTable::TestInfoTable() : TableGateway(12)
{
    setDefaults();
}

QDateTime TestInfoTable::nullDate()
{
    return QDateTime(QDate(1800, 1, 1), QTime(0, 0));
}

void TestInfoTable::setDefaults()
{
    m_testId = 0;
    m_testName.clear();
    m_fluidId.clear();
    m_testTime = QDateTime::currentDateTime();
    m_researcherName = QStringLiteral("UNKOWN");
    m_rotorNo = QStringLiteral("R1");
    m_bobNo = QStringLiteral("B5");
    m_bobRadius = 1.5987;
    m_bobEffLength = 7.62;
    m_pretestPH = 7;
    m_posttestPH = 7;
    m_safety.clear();
}

void TestInfoTable::prepareStatements()
{
    m_byName = prepare(QString::fromLatin1(kColumns) + QStringLiteral(" FROM TEST_INFO Where TEST_NAME = ?"));
    m_byId = prepare(QString::fromLatin1(kColumns) + QStringLiteral(" FROM TEST_INFO Where TEST_ID = ?"));
    m_timeById = prepare(QStringLiteral("SELECT TEST_TIME FROM TEST_INFO WHERE TEST_ID = ?"));
    m_list = prepare(QStringLiteral(
        "SELECT TEST_NAME, TEST_TIME, RESEARCHER_NAME FROM TEST_INFO ORDER BY TEST_TIME DESC NULLS LAST, TEST_ID DESC"));
    m_insert = prepare(QStringLiteral(
        "INSERT INTO TEST_INFO (TEST_NAME, FLUID_ID, TEST_TIME, RESEARCHER_NAME, ROTOR_NO, BOB_NO, BOB_RADIUS, "
        "BOB_EFF_LENGTH, PRETEST_PH, POSTTEST_PH, SAFETY) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING TEST_ID"));
    m_update = prepare(QStringLiteral(
        "UPDATE TEST_INFO SET TEST_NAME = ?, FLUID_ID = ?, TEST_TIME = ?, RESEARCHER_NAME = ?, ROTOR_NO = ?, BOB_NO = ?, "
        "BOB_RADIUS = ?, BOB_EFF_LENGTH = ?, PRETEST_PH = ?, POSTTEST_PH = ?, SAFETY = ? WHERE TEST_ID = ?"));
    m_deleteAdditives = prepare(QStringLiteral(
        "DELETE FROM TEST_ADDITIVE WHERE TEST_ID IN (SELECT TEST_ID FROM TEST_INFO WHERE TEST_NAME = ?)"));
    m_delete = prepare(QStringLiteral("DELETE FROM TEST_INFO WHERE TEST_NAME = ?"));
}

void TestInfoTable::connectTo(DatabaseConnection *connection)
{
    attach(connection);
    readRows(m_list);
    m_current = 0;
    m_eof = m_rowCount == 0;
}

void TestInfoTable::readDetail()
{
    ensurePrepared();
    bindText(m_byName, 0, m_testName, 40, "TEST_NAME");
    readDetailRows(m_byName);
}

void TestInfoTable::readDetailById(qint64 id)
{
    ensurePrepared();
    m_byId.bindValue(0, id);
    readDetailRows(m_byId);
}

bool TestInfoTable::exists(const QString &name)
{
    ensurePrepared();
    bindText(m_byName, 0, name, 40, "TEST_NAME");
    m_byName.setForwardOnly(true);
    exec(m_byName);
    const bool found = m_byName.next();
    if (found)
        m_byName.finish();
    else
        finishRows(m_byName);
    return found;
}

void TestInfoTable::bindFields(QSqlQuery &q, bool nullForOldDate)
{
    bindText(q, 0, m_testName, 40, "TEST_NAME");
    bindText(q, 1, m_fluidId, 40, "FLUID_ID");
    if (nullForOldDate && m_testTime == nullDate())
        q.bindValue(2, QVariant(QMetaType::fromType<QString>()));
    else
        q.bindValue(2, timeValue(m_testTime));
    bindText(q, 3, m_researcherName, 40, "RESEARCHER_NAME");
    bindText(q, 4, m_rotorNo, 40, "ROTOR_NO");
    bindText(q, 5, m_bobNo, 40, "BOB_NO");
    q.bindValue(6, m_bobRadius);
    q.bindValue(7, m_bobEffLength);
    q.bindValue(8, m_pretestPH);
    q.bindValue(9, m_posttestPH);
    bindText(q, 10, m_safety, 1000, "SAFETY");
}

void TestInfoTable::insert()
{
    ensurePrepared();
    bindFields(m_insert, false);
    m_testId = execReturningKey(m_insert).toLongLong();
}

void TestInfoTable::update()
{
    ensurePrepared();
    bindFields(m_update, true);
    m_update.bindValue(11, QVariant(m_testId));
    exec(m_update);
}

void TestInfoTable::remove()
{
    ensurePrepared();
    // Samples and additives go with their test, all or nothing.
    connection()->runInTransaction([&] {
        TestResultTable::removeOfTestNamed(connection(), m_testName);
        for (QSqlQuery *q : {&m_deleteAdditives, &m_delete}) {
            bindText(*q, 0, m_testName, 40, "TEST_NAME");
            exec(*q);
        }
    });
}

void TestInfoTable::loadRow(int i)
{
    setDefaults();
    const QVariantList &r = m_rows.row(i);
    take(r.value(0), m_testId);
    take(r.value(1), m_testName);
    take(r.value(2), m_fluidId);
    take(r.value(3), m_testTime);
    take(r.value(4), m_researcherName);
    take(r.value(5), m_rotorNo);
    take(r.value(6), m_bobNo);
    take(r.value(7), m_bobRadius);
    take(r.value(8), m_bobEffLength);
    take(r.value(9), m_pretestPH);
    take(r.value(10), m_posttestPH);
    take(r.value(11), m_safety);
}

QVariantList TestInfoTable::values()
{
    return {m_testId, m_testName, m_fluidId, m_testTime, m_researcherName, m_rotorNo, m_bobNo,
            m_bobRadius, m_bobEffLength, m_pretestPH, m_posttestPH, m_safety};
}

void TestInfoTable::setValues(const QVariantList &v)
{
    m_testId = v.value(0).toLongLong();
    m_testName = v.value(1).toString();
    m_fluidId = v.value(2).toString();
    m_testTime = v.value(3).toDateTime();
    m_researcherName = v.value(4).toString();
    m_rotorNo = v.value(5).toString();
    m_bobNo = v.value(6).toString();
    m_bobRadius = v.value(7).toDouble();
    m_bobEffLength = v.value(8).toDouble();
    m_pretestPH = v.value(9).toDouble();
    m_posttestPH = v.value(10).toDouble();
    m_safety = v.value(11).toString();
}

TestInfoRow TestInfoTable::row() const
{
    TestInfoRow r;
    r.testId = m_testId;
    r.testName = m_testName;
    r.fluidId = m_fluidId;
    r.testTime = m_testTime;
    r.researcherName = m_researcherName;
    r.rotorNo = m_rotorNo;
    r.bobNo = m_bobNo;
    r.bobRadius = m_bobRadius;
    r.bobEffLength = m_bobEffLength;
    r.pretestPH = m_pretestPH;
    r.posttestPH = m_posttestPH;
    r.safety = m_safety;
    return r;
}

void TestInfoTable::setRow(const TestInfoRow &r)
{
    m_testId = r.testId;
    m_testName = r.testName;
    m_fluidId = r.fluidId;
    m_testTime = r.testTime;
    m_researcherName = r.researcherName;
    m_rotorNo = r.rotorNo;
    m_bobNo = r.bobNo;
    m_bobRadius = r.bobRadius;
    m_bobEffLength = r.bobEffLength;
    m_pretestPH = r.pretestPH;
    m_posttestPH = r.posttestPH;
    m_safety = r.safety;
}

namespace {

TestInfoRow infoFrom(const QSqlQuery &q)
{
    TestInfoRow r;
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

QVector<TestListEntry> TestInfoTable::list()
{
    ensurePrepared();
    return readAll<TestListEntry>(m_list, listEntryFrom);
}

std::optional<TestInfoRow> TestInfoTable::find(const QString &name)
{
    ensurePrepared();
    bindText(m_byName, 0, name, 40, "TEST_NAME");
    return readOne<TestInfoRow>(m_byName, infoFrom);
}

std::optional<TestInfoRow> TestInfoTable::findById(qint64 id)
{
    ensurePrepared();
    m_byId.bindValue(0, id);
    return readOne<TestInfoRow>(m_byId, infoFrom);
}

void TestInfoTable::bindRow(QSqlQuery &q, const TestInfoRow &row, bool nullForOldDate)
{
    bindText(q, 0, row.testName, 40, "TEST_NAME");
    bindText(q, 1, row.fluidId, 40, "FLUID_ID");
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
            bindText(*q, 0, name, 40, "TEST_NAME");
            exec(*q);
        }
    });
}

bool TestInfoTable::storedWithoutTime(qint64 id)
{
    ensurePrepared();
    m_timeById.bindValue(0, id);
    const std::optional<bool> isNull =
        readOne<bool>(m_timeById, [](const QSqlQuery &q) { return q.value(0).isNull(); });
    return isNull.value_or(false);
}
