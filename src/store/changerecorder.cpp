/*
 * Turns change actions into text, builds the small JSON texts of a StoreChange, and holds the
 * process-wide default recorder. setChangedFields keeps only the fields that differ between two
 * versions. recordChange forwards a change to a connection's recorder when it has one and does
 * nothing otherwise.
 */
#include "changerecorder.h"
#include "databaseconnection.h"
#include <QJsonDocument>

namespace store {

namespace {
// Owns the installed default. installDefault replaces it, and installedDefault hands out a raw
// pointer that stays valid only while the recorder is installed or owned elsewhere.
std::shared_ptr<ChangeRecorder> g_default;
}

QString StoreChange::actionText(Action action)
{
    switch (action) {
    case Action::TestCreated:
        return QStringLiteral("test created");
    case Action::RunStarted:
        return QStringLiteral("run started");
    case Action::RunEnded:
        return QStringLiteral("run ended");
    case Action::RunResumed:
        return QStringLiteral("run resumed");
    case Action::RunInterrupted:
        return QStringLiteral("run ended as interrupted");
    case Action::TestEdited:
        return QStringLiteral("test information edited");
    case Action::TestDeleted:
        return QStringLiteral("test deleted");
    case Action::SequenceCreated:
        return QStringLiteral("sequence created");
    case Action::SequenceSaved:
        return QStringLiteral("sequence saved");
    case Action::SequenceDeleted:
        return QStringLiteral("sequence deleted");
    case Action::CalibrationRecorded:
        return QStringLiteral("calibration recorded");
    case Action::Approved:
        return QStringLiteral("approved");
    case Action::ApprovalWithdrawn:
        return QStringLiteral("approval withdrawn");
    }
    // Reached only for a value outside the enum, which gets empty text.
    return QString();
}

void ChangeRecorder::installDefault(std::shared_ptr<ChangeRecorder> recorder)
{
    g_default = std::move(recorder);
}

ChangeRecorder *ChangeRecorder::installedDefault()
{
    return g_default.get();
}

namespace {
QString compact(const QJsonObject &object)
{
    // An empty object gives a null string rather than "{}", so a change with no fields leaves the
    // text empty.
    return object.isEmpty() ? QString() : QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
} // namespace

void StoreChange::setChangedFields(const QJsonObject &before, const QJsonObject &after)
{
    QJsonObject oldOut, newOut;
    // A key missing on the other side reads as undefined, which differs from any value. Before
    // {a:1,b:2} and after {a:1,b:3,c:4} give old {"b":2} and new {"b":3,"c":4}.
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (after.value(it.key()) != it.value())
            oldOut.insert(it.key(), it.value());
    }
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (before.value(it.key()) != it.value())
            newOut.insert(it.key(), it.value());
    }
    oldValues = compact(oldOut);
    newValues = compact(newOut);
}

void StoreChange::setNewValues(const QJsonObject &after)
{
    newValues = compact(after);
}

void recordChange(DatabaseConnection *connection, const StoreChange &change)
{
    // A null connection, or one without a recorder, records nothing and does not throw.
    if (ChangeRecorder *recorder = connection ? connection->changeRecorder() : nullptr)
        recorder->changed(*connection, change);
}

} // namespace store
