/*
 * Moves whole sequences between the editor's SequenceData and three tables: sequence headers,
 * steps and shear-ramp rates. Loading turns each stored number into text with numberText. Saving
 * and copying turn the texts back with leadingNumber and the SequenceRules conversions, replacing
 * every step and ramp row of the sequence. Each write runs in one transaction, together with its
 * change record when one is made.
 */
#include "sequencestore.h"
#include "leadingnumber.h"
#include "sequencerules.h"
#include "store/changerecorder.h"
#include "store/databaseconnection.h"
#include <QJsonArray>

using namespace store;

namespace sequences {

SequenceStore::SequenceStore(DatabaseConnection *connection) : m_connection(connection)
{
    // The three tables share one connection, so each transaction below covers all of them.
    m_info.connectTo(connection);
    m_steps.connectTo(connection);
    m_ramp.connectTo(connection);
}

QStringList SequenceStore::names()
{
    return m_info.sequenceNames();
}

bool SequenceStore::exists(const QString &name)
{
    return m_info.exists(name);
}

std::optional<SequenceData> SequenceStore::load(const QString &name)
{
    const std::optional<SequenceInfoRow> info = m_info.find(name);
    // An unknown name gives nullopt rather than an empty sequence.
    if (!info)
        return std::nullopt;

    SequenceData d;
    // SequenceData holds the id as a double; headerRow, writeSteps and writeRamp turn it back into
    // qint64.
    d.id = double(info->sequenceId);
    d.name = info->sequenceName;
    d.header.timeBeforeRead = numberText(info->timeBeforeRead);
    d.header.sampleInterval = numberText(info->sampleInterval);
    d.header.sampleRate = numberText(info->rampSampleRate);
    d.header.samplePointsAverage = numberText(info->samplePointsAverage);
    d.header.shutDownATime = numberText(info->shutDownTime);
    d.header.shutDownVisc = numberText(info->shutDownViscosity);

    // Steps are appended in the order stepsOf returns them. Their stored numbers are not kept,
    // because the editor numbers steps by position.
    for (const SequenceStepRow &row : m_steps.stepsOf(info->sequenceId)) {
        SequenceStep s;
        s.elapseTime = numberText(row.rampElapseTime);
        s.temp = numberText(row.rampTemp);
        s.tempError = numberText(row.rampStartError);
        s.shearRate = numberText(row.shearRate);
        s.runRamp = numberText(row.runRamp);
        s.recordRate = numberText(row.recordRate);
        d.steps.append(s);
    }
    for (const SequenceRampRateRow &row : m_ramp.rampRatesOf(info->sequenceId))
        d.rampCells.append(numberText(row.rampShearRate));
    return d;
}

namespace {

// A sequence as it is recorded when created or changed: the header and
// the steps as typed.
QJsonObject recordedValues(const SequenceData &d)
{
    const SequenceHeader &h = d.header;
    QJsonArray steps;
    for (const SequenceStep &step : d.steps) {
        QJsonArray cells;
        // The columns start at ElapseTimeColumn, so each step is recorded as six texts without its
        // step number.
        for (int c = ElapseTimeColumn; c < StepColumnCount; ++c)
            cells.append(step.cell(c));
        steps.append(cells);
    }
    // The change record holds the texts as typed, not the stored numbers, so "12abc" is recorded
    // as it stands.
    return QJsonObject{{QStringLiteral("timeBeforeRead"), h.timeBeforeRead},
                       {QStringLiteral("sampleInterval"), h.sampleInterval},
                       {QStringLiteral("sampleRate"), h.sampleRate},
                       {QStringLiteral("samplePointsAverage"), h.samplePointsAverage},
                       {QStringLiteral("shutDownATime"), h.shutDownATime},
                       {QStringLiteral("shutDownVisc"), h.shutDownVisc},
                       {QStringLiteral("steps"), steps},
                       {QStringLiteral("ramp"), QJsonArray::fromStringList(d.rampCells)}};
}

// Fills in only the action and the subject; callers attach any values.
StoreChange sequenceChange(StoreChange::Action action, const QString &name)
{
    StoreChange change;
    change.action = action;
    change.subject = name;
    return change;
}

} // namespace

double SequenceStore::create(const QString &name)
{
    SequenceInfoRow row;
    row.sequenceName = name;
    qint64 id = 0;
    // The insert and its change record share one transaction, and the new id leaves the lambda
    // through the reference capture.
    m_connection->runInTransaction([&] {
        id = m_info.insert(row);
        recordChange(m_connection, sequenceChange(StoreChange::Action::SequenceCreated, name));
    });
    // The qint64 id is returned as a double to match SequenceData::id.
    return double(id);
}

double SequenceStore::copyAs(const SequenceData &source, const QString &newName)
{
    // The copy differs from the source only in its name. Its steps and ramp are written under the
    // id that the insert returns.
    SequenceData copy = source;
    copy.name = newName;
    double newId = 0;
    m_connection->runInTransaction([&] {
        newId = double(m_info.insert(headerRow(copy)));
        writeSteps(newId, copy.steps);
        writeRamp(newId, copy.rampCells);
        StoreChange change = sequenceChange(StoreChange::Action::SequenceCreated, newName);
        change.setNewValues(recordedValues(copy));
        recordChange(m_connection, change);
    });
    return newId;
}

void SequenceStore::save(const SequenceData &sequence)
{
    m_connection->runInTransaction([&] {
        // What it was, for the record; only read when there is one to keep.
        std::optional<SequenceData> before;
        // The previous version is loaded only when a change recorder exists. Otherwise before
        // stays empty, and an empty object is passed for the old values.
        if (m_connection->changeRecorder())
            before = load(sequence.name);
        m_info.update(headerRow(sequence));
        writeSteps(sequence.id, sequence.steps);
        writeRamp(sequence.id, sequence.rampCells);
        StoreChange change = sequenceChange(StoreChange::Action::SequenceSaved, sequence.name);
        // Both the old and the new recorded values go to the change, inside the same transaction
        // as the row updates.
        change.setChangedFields(before ? recordedValues(*before) : QJsonObject(), recordedValues(sequence));
        recordChange(m_connection, change);
    });
}

void SequenceStore::remove(const QString &name)
{
    m_connection->runInTransaction([&] {
        // Existence is tested before the delete, because removeNamed removes the name. No change
        // is recorded for a name that was not stored, or when there is no recorder.
        const bool recorded = m_connection->changeRecorder() && m_info.exists(name);
        m_info.removeNamed(name);
        if (recorded)
            recordChange(m_connection, sequenceChange(StoreChange::Action::SequenceDeleted, name));
    });
}

SequenceInfoRow SequenceStore::headerRow(const SequenceData &sequence)
{
    const SequenceHeader &h = sequence.header;
    SequenceInfoRow row;
    row.sequenceId = qint64(sequence.id);
    row.sequenceName = sequence.name;
    row.timeBeforeRead = leadingNumber(h.timeBeforeRead);
    row.rampSampleRate = leadingNumber(h.sampleRate);
    row.samplePointsAverage = leadingNumber(h.samplePointsAverage);
    row.shutDownTime = leadingNumber(h.shutDownATime);
    row.shutDownViscosity = leadingNumber(h.shutDownVisc);
    // Only sampleInterval goes through wholeSeconds; the other header numbers are stored as
    // leadingNumber reads them.
    row.sampleInterval = SequenceInfoTable::wholeSeconds(leadingNumber(h.sampleInterval));
    return row;
}

void SequenceStore::writeSteps(double sequenceId, const QVector<SequenceStep> &steps)
{
    const qint64 id = qint64(sequenceId);
    // All old steps of the sequence are deleted first, so the table ends up holding exactly the
    // new list, numbered 1 to n.
    m_steps.removeOfSequence(id);
    for (const SequenceRules::StepRow &step : SequenceRules::stepRowsToStore(steps)) {
        SequenceStepRow row;
        row.sequenceId = id;
        row.rampNo = step.rampNo;
        row.rampElapseTime = step.elapseTime;
        row.rampTemp = step.temp;
        row.rampStartError = step.tempError;
        row.shearRate = step.shearRate;
        row.runRamp = step.runRamp;
        row.recordRate = step.recordRate;
        m_steps.insert(row);
    }
}

void SequenceStore::writeRamp(double sequenceId, const QStringList &cells)
{
    const qint64 id = qint64(sequenceId);
    // The ramp rows are replaced the same way. A blank first cell still writes one step of 100
    // 1/s, through rampRowsToStore.
    m_ramp.removeOfSequence(id);
    for (const SequenceRules::RampRow &step : SequenceRules::rampRowsToStore(cells)) {
        SequenceRampRateRow row;
        row.sequenceId = id;
        row.rampStepNo = step.stepNo;
        row.rampShearRate = step.shearRate;
        m_ramp.insert(row);
    }
}

} // namespace sequences
