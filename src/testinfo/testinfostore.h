#pragma once
#include "store/testadditivetable.h"
#include "store/testinfotable.h"
#include "store/records.h"
#include "testinfoentry.h"
#include <QDateTime>
#include <QJsonObject>
#include <QStringList>
#include <QVector>
#include <optional>

namespace store {
class DatabaseConnection;
}

namespace testinfo {

// One line of the saved-test lists.
using SavedTestListing = store::TestListEntry;

// Reads and writes a test's information block with its additives. Every
// write of more than one row runs in one transaction: a test is never left
// half stored. Gateway failures are thrown as StoreError.
class TestInfoStore
{
public:
    explicit TestInfoStore(store::DatabaseConnection *connection);

    // All stored tests, newest first.
    QVector<SavedTestListing> list();
    QStringList usedNames();

    // Stores a new test row (TEST_TIME now unless info.testTime is valid)
    // and its additives; returns the new TEST_ID. On any failure nothing of
    // the test is left in the store. A name already stored is refused with
    // StoreError(Duplicate).
    qint64 createTest(const store::TestInfoRow &info, const QVector<store::TestAdditiveRow> &additives);
    // The same from the dialog texts.
    qint64 createTest(const TestInfoEntry::Texts &texts);

    // Writes the edited fields of a stored test (fluid, researcher, pH before
    // and after, rotor, bob, bob length and radius, notes) and replaces its
    // additives. Name and test time stay as stored. Throws StoreError when
    // the test is no longer stored.
    // The reason, where one was asked, goes into the change's record.
    void saveEdited(qint64 testId, const store::TestInfoRow &edited, const QVector<store::TestAdditiveRow> &additives,
                    const QString &reason = {});
    void saveEdited(qint64 testId, const TestInfoEntry::Texts &texts, const QString &reason = {});

    struct StoredTest
    {
        store::TestInfoRow info;
        QVector<store::TestAdditiveRow> additives; // in the order the store returns them
    };
    std::optional<StoredTest> load(qint64 testId);
    std::optional<StoredTest> load(const QString &name);

    // Deletes the test of that name with its samples and additives; a name
    // not stored removes nothing. Returns whether a test was deleted.
    bool remove(const QString &name, const QString &reason = {});

    // A test's information and additives as they are recorded when changed.
    static QJsonObject recordedValues(const store::TestInfoRow &info, const QVector<store::TestAdditiveRow> &additives);

private:
    void ensureConnected();
    QVector<store::TestAdditiveRow> readAdditives(qint64 testId);
    void writeAdditives(qint64 testId, const QVector<store::TestAdditiveRow> &additives);

    store::DatabaseConnection *m_connection;
    store::TestInfoTable m_info;
    store::TestAdditiveTable m_additives;
    bool m_connected = false;
};

} // namespace testinfo
