#include "testinfostore.h"
#include "store/changerecorder.h"
#include "store/databaseconnection.h"
#include <QJsonArray>
#include <QJsonDocument>
#include "store/storeerror.h"
#include <QSqlError>
#include <QSqlQuery>

TestInfoStore::TestInfoStore(DatabaseConnection *connection) : m_connection(connection) {}

void TestInfoStore::ensureConnected()
{
    if (m_connected)
        return;
    if (!m_connection)
        throw StoreError(StoreError::Code::NotOpen, -1, QStringLiteral("No database connection."));
    m_info.connectTo(m_connection);
    m_additives.connectTo(m_connection);
    m_connected = true;
}

QVector<SavedTestListing> TestInfoStore::list()
{
    if (!m_connection)
        throw StoreError(StoreError::Code::NotOpen, -1, QStringLiteral("No database connection."));
    // connectTo() is what reloads the list.
    m_info.connectTo(m_connection);
    const RowsArray &rows = m_info.testList();
    QVector<SavedTestListing> out;
    out.reserve(rows.rowCount());
    for (int i = 0; i < rows.rowCount(); ++i) {
        SavedTestListing item;
        gateway::take(rows.at(0, i), item.name);
        item.time = QDateTime();
        gateway::take(rows.at(1, i), item.time);
        gateway::take(rows.at(2, i), item.researcher);
        out.append(item);
    }
    return out;
}

QStringList TestInfoStore::usedNames()
{
    QStringList names;
    for (const SavedTestListing &item : list())
        names.append(item.name);
    return names;
}

qint64 TestInfoStore::createTest(const TestInfoRow &info, const QVector<TestAdditiveRow> &additives)
{
    ensureConnected();
    qint64 testId = 0;
    m_connection->runInTransaction([&] {
        m_info.setDefaults();
        const QDateTime now = m_info.testTime();
        m_info.setRow(info);
        m_info.setTestId(0);
        if (!info.testTime.isValid())
            m_info.setTestTime(now);
        m_info.insert();
        testId = qint64(m_info.testId());
        if (testId == 0)
            throw StoreError(StoreError::Code::Statement, -1,
                             QStringLiteral("The database gave no key for the test \"%1\".").arg(info.testName));
        writeAdditives(testId, additives);
        if (ChangeRecorder *recorder = m_connection->changeRecorder()) {
            StoreChange change;
            change.action = StoreChange::Action::TestCreated;
            change.subject = info.testName;
            change.testId = testId;
            change.setNewValues(recordedValues(info, additives));
            recorder->changed(*m_connection, change);
            recorder->testContentWritten(*m_connection, testId);
        }
    });
    return testId;
}

QJsonObject TestInfoStore::recordedValues(const TestInfoRow &info, const QVector<TestAdditiveRow> &additives)
{
    QJsonArray added;
    for (const TestAdditiveRow &a : additives)
        added.append(QJsonArray{a.additiveName, a.concentration, a.unit, a.lotNo});
    return QJsonObject{{QStringLiteral("fluid"), info.fluidId},
                       {QStringLiteral("researcher"), info.researcherName},
                       {QStringLiteral("rotor"), info.rotorNo},
                       {QStringLiteral("bob"), info.bobNo},
                       {QStringLiteral("bobRadius"), info.bobRadius},
                       {QStringLiteral("bobLength"), info.bobEffLength},
                       {QStringLiteral("pHBefore"), info.pretestPH},
                       {QStringLiteral("pHAfter"), info.posttestPH},
                       {QStringLiteral("notes"), info.safety},
                       {QStringLiteral("additives"), added}};
}

qint64 TestInfoStore::createTest(const TestInfoEntry::Texts &texts)
{
    return createTest(TestInfoEntry::infoRow(texts), TestInfoEntry::additiveRows(texts.additives));
}

void TestInfoStore::writeAdditives(qint64 testId, const QVector<TestAdditiveRow> &additives)
{
    for (const TestAdditiveRow &row : additives) {
        m_additives.setDefaults();
        m_additives.setTestId(double(testId));
        m_additives.setAdditiveName(row.additiveName);
        m_additives.setConcentration(row.concentration);
        m_additives.setUnit(row.unit);
        m_additives.setLotNo(row.lotNo);
        m_additives.insert();
    }
}

bool TestInfoStore::storedTimeIsNull(qint64 testId)
{
    QSqlQuery q(m_connection->database());
    q.prepare(QStringLiteral("SELECT TEST_TIME FROM TEST_INFO WHERE TEST_ID = ?"));
    q.addBindValue(testId);
    if (!q.exec() || (!q.next() && q.lastError().isValid()))
        throw StoreError::fromDriver(q.lastError());
    return q.isValid() && q.value(0).isNull();
}

void TestInfoStore::saveEdited(qint64 testId, const TestInfoRow &edited, const QVector<TestAdditiveRow> &additives,
                               const QString &reason)
{
    ensureConnected();
    m_connection->runInTransaction([&] {
        m_info.readDetailById(testId);
        if (m_info.isEmpty())
            throw StoreError(StoreError::Code::Statement, -1,
                             QStringLiteral("The test is no longer stored (TEST_ID %1).").arg(testId));
        ChangeRecorder *recorder = m_connection->changeRecorder();
        StoreChange change;
        if (recorder) {
            // Recorded first: a recorder that refuses the change (an approved
            // test) stops it before anything is written.
            const TestInfoRow before = m_info.row();
            change.action = StoreChange::Action::TestEdited;
            change.subject = before.testName;
            change.testId = testId;
            change.reason = reason;
            change.setChangedFields(recordedValues(before, readAdditives(testId)), recordedValues(edited, additives));
            recorder->changed(*m_connection, change);
        }
        // A test stored without a time keeps none.
        if (storedTimeIsNull(testId))
            m_info.setTestTime(TestInfoTable::nullDate());
        m_info.setFluidId(edited.fluidId);
        m_info.setResearcherName(edited.researcherName);
        m_info.setPretestPH(edited.pretestPH);
        m_info.setPosttestPH(edited.posttestPH);
        m_info.setRotorNo(edited.rotorNo);
        m_info.setBobNo(edited.bobNo);
        m_info.setBobEffLength(edited.bobEffLength);
        m_info.setBobRadius(edited.bobRadius);
        m_info.setSafety(edited.safety);
        m_info.update();
        m_additives.setTestId(double(testId));
        m_additives.remove();
        writeAdditives(testId, additives);
        if (recorder)
            recorder->testContentWritten(*m_connection, testId);
    });
}

void TestInfoStore::saveEdited(qint64 testId, const TestInfoEntry::Texts &texts, const QString &reason)
{
    saveEdited(testId, TestInfoEntry::infoRow(texts), TestInfoEntry::additiveRows(texts.additives), reason);
}

QVector<TestAdditiveRow> TestInfoStore::readAdditives(qint64 testId)
{
    m_additives.setTestId(double(testId));
    m_additives.readDetail();
    QVector<TestAdditiveRow> rows;
    if (m_additives.isEmpty())
        return rows;
    for (m_additives.moveFirst(); !m_additives.isEOF(); m_additives.moveNext())
        rows.append(m_additives.row());
    return rows;
}

std::optional<TestInfoStore::StoredTest> TestInfoStore::load(qint64 testId)
{
    ensureConnected();
    m_info.readDetailById(testId);
    if (m_info.isEmpty())
        return std::nullopt;
    StoredTest test;
    test.info = m_info.row();
    test.additives = readAdditives(testId);
    return test;
}

std::optional<TestInfoStore::StoredTest> TestInfoStore::load(const QString &name)
{
    // A name longer than the column cannot be stored.
    if (name.size() > TestInfoEntry::TextColumnWidth)
        return std::nullopt;
    ensureConnected();
    m_info.setDefaults();
    m_info.setTestName(name);
    m_info.readDetail();
    if (m_info.isEmpty())
        return std::nullopt;
    StoredTest test;
    test.info = m_info.row();
    test.additives = readAdditives(test.info.testId);
    return test;
}

bool TestInfoStore::remove(const QString &name, const QString &reason)
{
    if (name.size() > TestInfoEntry::TextColumnWidth)
        return false;
    ensureConnected();
    m_info.setDefaults();
    m_info.setTestName(name);
    m_info.readDetail();
    if (m_info.isEmpty())
        return false;
    // Removes the samples and the additives with the header, in one transaction.
    ChangeRecorder *recorder = m_connection->changeRecorder();
    if (!recorder) {
        m_info.remove();
        return true;
    }
    m_connection->runInTransaction([&] {
        const TestInfoRow info = m_info.row();
        StoreChange change;
        change.action = StoreChange::Action::TestDeleted;
        change.subject = info.testName;
        change.testId = info.testId;
        change.reason = reason;
        change.oldValues = QString::fromUtf8(
            QJsonDocument(recordedValues(info, readAdditives(info.testId))).toJson(QJsonDocument::Compact));
        recorder->changed(*m_connection, change);
        m_info.setDefaults();
        m_info.setTestName(name);
        m_info.remove();
    });
    return true;
}
