/*
 * Combines the TEST_INFO and TEST_ADDITIVE gateways to create, edit, load, list and delete tests.
 * The gateways are connected on first use through ensureConnected, which throws when no connection
 * was given. Writes of several rows run through runInTransaction. When the connection has a change
 * recorder, each write reports a StoreChange built from recordedValues inside that same
 * transaction, so an exception from the recorder ends the write with the rest. The overloads that
 * take Texts convert them with TestInfoEntry and then delegate.
 */
#include "testinfostore.h"
#include "store/changerecorder.h"
#include "store/databaseconnection.h"
#include <QJsonArray>
#include <QJsonDocument>
#include "store/storeerror.h"

using namespace store;

namespace testinfo {

TestInfoStore::TestInfoStore(DatabaseConnection *connection) : m_connection(connection) {}

void TestInfoStore::ensureConnected()
{
    // Connects both gateways only once; m_connected is set only after both calls return, so a
    // throw from connectTo makes the next call try again.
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
    ensureConnected();
    return m_info.list();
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
    // testId is captured by reference, so the key assigned inside the transaction is what is
    // returned.
    m_connection->runInTransaction([&] {
        TestInfoRow row = info;
        // The key is always left to the database, whatever the caller put in testId.
        row.testId = 0;
        if (!row.testTime.isValid())
            row.testTime = QDateTime::currentDateTime();
        testId = m_info.insert(row);
        // A zero key throws inside the transaction, before any additive is written under it.
        if (testId == 0)
            throw StoreError(StoreError::Code::Statement, -1,
                             QStringLiteral("The database gave no key for the test \"%1\".").arg(info.testName));
        writeAdditives(testId, additives);
        // Recorded after the rows exist, so the change carries the new TEST_ID.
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
    // Name and time are not among the values; the name goes into the change's subject.
    return QJsonObject{
        {QStringLiteral("fluid"), info.fluidId},       {QStringLiteral("researcher"), info.researcherName},
        {QStringLiteral("rotor"), info.rotorNo},       {QStringLiteral("bob"), info.bobNo},
        {QStringLiteral("bobRadius"), info.bobRadius}, {QStringLiteral("bobLength"), info.bobEffLength},
        {QStringLiteral("pHBefore"), info.pretestPH},  {QStringLiteral("pHAfter"), info.posttestPH},
        {QStringLiteral("notes"), info.safety},        {QStringLiteral("additives"), added}};
}

qint64 TestInfoStore::createTest(const TestInfoEntry::Texts &texts)
{
    return createTest(TestInfoEntry::infoRow(texts), TestInfoEntry::additiveRows(texts.additives));
}

void TestInfoStore::writeAdditives(qint64 testId, const QVector<TestAdditiveRow> &additives)
{
    // Taken by value so that testId can be set on each row without touching the caller's vector.
    for (TestAdditiveRow row : additives) {
        row.testId = testId;
        m_additives.insert(row);
    }
}

void TestInfoStore::saveEdited(qint64 testId, const TestInfoRow &edited, const QVector<TestAdditiveRow> &additives,
                               const QString &reason)
{
    ensureConnected();
    m_connection->runInTransaction([&] {
        // Read inside the transaction, so the edit starts from the row as it is stored at that
        // moment.
        const std::optional<TestInfoRow> stored = m_info.findById(testId);
        if (!stored)
            throw StoreError(StoreError::Code::Statement, -1,
                             QStringLiteral("The test is no longer stored (TEST_ID %1).").arg(testId));
        ChangeRecorder *recorder = m_connection->changeRecorder();
        StoreChange change;
        if (recorder) {
            // Recorded first: a recorder that refuses the change (an approved
            // test) stops it before anything is written.
            const TestInfoRow &before = *stored;
            change.action = StoreChange::Action::TestEdited;
            change.subject = before.testName;
            change.testId = testId;
            change.reason = reason;
            // Compares the stored row and additives with the edited ones, so the record holds both
            // the before and the after values.
            change.setChangedFields(recordedValues(before, readAdditives(testId)), recordedValues(edited, additives));
            recorder->changed(*m_connection, change);
        }
        // Starts from the stored row, so the key and name are kept and only the fields set below
        // come from edited.
        TestInfoRow row = *stored;
        // A test stored without a time keeps none.
        if (m_info.storedWithoutTime(testId))
            row.testTime = TestInfoTable::nullDate();
        row.fluidId = edited.fluidId;
        row.researcherName = edited.researcherName;
        row.pretestPH = edited.pretestPH;
        row.posttestPH = edited.posttestPH;
        row.rotorNo = edited.rotorNo;
        row.bobNo = edited.bobNo;
        row.bobEffLength = edited.bobEffLength;
        row.bobRadius = edited.bobRadius;
        row.safety = edited.safety;
        m_info.update(row);
        // The additives are replaced whole: every stored row is deleted and the edited list
        // written, so an empty list leaves the test with none.
        m_additives.removeOfTest(testId);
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
    return m_additives.additivesOf(testId);
}

std::optional<TestInfoStore::StoredTest> TestInfoStore::load(qint64 testId)
{
    ensureConnected();
    std::optional<TestInfoRow> info = m_info.findById(testId);
    if (!info)
        return std::nullopt;
    StoredTest test;
    test.info = std::move(*info);
    test.additives = readAdditives(testId);
    return test;
}

std::optional<TestInfoStore::StoredTest> TestInfoStore::load(const QString &name)
{
    // A name longer than the column cannot be stored.
    if (name.size() > TestInfoEntry::TextColumnWidth)
        return std::nullopt;
    ensureConnected();
    std::optional<TestInfoRow> info = m_info.find(name);
    if (!info)
        return std::nullopt;
    StoredTest test;
    test.info = std::move(*info);
    // The additives are found by the key of the row found by name.
    test.additives = readAdditives(test.info.testId);
    return test;
}

bool TestInfoStore::remove(const QString &name, const QString &reason)
{
    if (name.size() > TestInfoEntry::TextColumnWidth)
        return false;
    ensureConnected();
    const std::optional<TestInfoRow> stored = m_info.find(name);
    if (!stored)
        return false;
    // Removes the samples and the additives with the header, in one transaction.
    ChangeRecorder *recorder = m_connection->changeRecorder();
    // Without a recorder only removeNamed runs, and there is no change to record.
    if (!recorder) {
        m_info.removeNamed(name);
        return true;
    }
    m_connection->runInTransaction([&] {
        const TestInfoRow &info = *stored;
        StoreChange change;
        change.action = StoreChange::Action::TestDeleted;
        change.subject = info.testName;
        change.testId = info.testId;
        change.reason = reason;
        // The old values are kept as compact JSON text, read before the rows are removed.
        change.oldValues = QString::fromUtf8(
            QJsonDocument(recordedValues(info, readAdditives(info.testId))).toJson(QJsonDocument::Compact));
        recorder->changed(*m_connection, change);
        // Deleted only after the recorder has taken the change, inside the same transaction.
        m_info.removeNamed(name);
    });
    return true;
}

} // namespace testinfo
