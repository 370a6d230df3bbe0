#pragma once
#include <QJsonObject>
#include <QString>
#include <memory>

namespace store {

class DatabaseConnection;
struct TestResultRow;

// What one store write changed, as the write knows it. Text values are small
// JSON objects of the changed fields; the subject is a test or sequence name
// (or "unit N" for a calibration).
struct StoreChange
{
    enum class Action {
        TestCreated,
        RunStarted,
        RunEnded,
        RunResumed,
        RunInterrupted,
        TestEdited,
        TestDeleted,
        SequenceCreated,
        SequenceSaved,
        SequenceDeleted,
        CalibrationRecorded,
        Approved,
        ApprovalWithdrawn,
    };

    Action action = Action::TestCreated;
    QString subject;
    qint64 testId = 0; // the test the change is about, 0 when none
    QString oldValues;
    QString newValues;
    QString reason;

    static QString actionText(Action action);
    // Sets oldValues and newValues to the fields that differ between the two
    // (a field only on one side is shown on that side alone).
    void setChangedFields(const QJsonObject &before, const QJsonObject &after);
    void setNewValues(const QJsonObject &after);
};

// Records a change through the connection's recorder, when it has one. Call
// it inside the write's transaction; it throws what the recorder throws.
void recordChange(DatabaseConnection *connection, const StoreChange &change);

// Keeps the record of every change beside the rows themselves. The store
// calls it inside the transaction of the write it records, so a recorder
// that throws (StoreError) fails the write: nothing is changed unrecorded.
class ChangeRecorder
{
public:
    virtual ~ChangeRecorder() = default;
    // The connection was opened for writing (its tables are there), outside
    // any transaction: where the recorder's own tables are made.
    virtual void connectionOpened(DatabaseConnection &connection) = 0;
    virtual void changed(DatabaseConnection &connection, const StoreChange &change) = 0;
    // A test's information or additives were written (created or edited).
    virtual void testContentWritten(DatabaseConnection &connection, qint64 testId) = 0;
    // One sample stored, its key set; called for every sample, so the work
    // done here must not grow with the test.
    virtual void sampleStored(DatabaseConnection &connection, const TestResultRow &row) = 0;

    // The recorder of connections that were given none; the programs
    // install theirs at start. Null keeps the store as it was without one.
    static void installDefault(std::shared_ptr<ChangeRecorder> recorder);
    static ChangeRecorder *installedDefault();
};

} // namespace store
