#include "sequencestore.h"
#include "leadingnumber.h"
#include "sequencerules.h"
#include "store/changerecorder.h"
#include "store/databaseconnection.h"
#include <QJsonArray>

SequenceStore::SequenceStore(DatabaseConnection *connection)
    : m_connection(connection)
{
    m_info.connectTo(connection);
    m_steps.connectTo(connection);
    m_ramp.connectTo(connection);
}

QStringList SequenceStore::names()
{
    // A freshly connected gateway holds the current name list.
    SequenceInfoTable list;
    list.connectTo(m_connection);
    const RowsArray &rows = list.names();
    QStringList names;
    names.reserve(rows.rowCount());
    for (int i = 0; i < rows.rowCount(); ++i)
        names.append(rows.at(0, i).toString());
    return names;
}

bool SequenceStore::exists(const QString &name)
{
    return m_info.exists(name);
}

std::optional<SequenceData> SequenceStore::load(const QString &name)
{
    m_info.setSequenceName(name);
    m_info.readDetail();
    if (m_info.isEmpty())
        return std::nullopt;

    SequenceData d;
    d.id = m_info.sequenceId();
    d.name = m_info.sequenceName();
    d.header.timeBeforeRead = numberText(m_info.timeBeforeRead());
    d.header.sampleInterval = numberText(m_info.sampleInterval());
    d.header.sampleRate = numberText(m_info.rampSampleRate());
    d.header.samplePointsAverage = numberText(m_info.samplePointsAverage());
    d.header.shutDownATime = numberText(m_info.shutDownTime());
    d.header.shutDownVisc = numberText(m_info.shutDownViscosity());

    m_steps.setSequenceId(d.id);
    m_steps.readDetail();
    while (!m_steps.isEmpty() && !m_steps.isEOF()) {
        SequenceStep s;
        s.elapseTime = numberText(m_steps.rampElapseTime());
        s.temp = numberText(m_steps.rampTemp());
        s.tempError = numberText(m_steps.rampStartError());
        s.shearRate = numberText(m_steps.shearRate());
        s.runRamp = numberText(m_steps.runRamp());
        s.recordRate = numberText(m_steps.recordRate());
        d.steps.append(s);
        m_steps.moveNext();
    }

    m_ramp.setSequenceId(d.id);
    m_ramp.readDetail();
    while (!m_ramp.isEmpty() && !m_ramp.isEOF()) {
        d.rampCells.append(numberText(m_ramp.rampShearRate()));
        m_ramp.moveNext();
    }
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
        for (int c = ElapseTimeColumn; c < StepColumnCount; ++c)
            cells.append(step.cell(c));
        steps.append(cells);
    }
    return QJsonObject{{QStringLiteral("timeBeforeRead"), h.timeBeforeRead},
                       {QStringLiteral("sampleInterval"), h.sampleInterval},
                       {QStringLiteral("sampleRate"), h.sampleRate},
                       {QStringLiteral("samplePointsAverage"), h.samplePointsAverage},
                       {QStringLiteral("shutDownATime"), h.shutDownATime},
                       {QStringLiteral("shutDownVisc"), h.shutDownVisc},
                       {QStringLiteral("steps"), steps},
                       {QStringLiteral("ramp"), QJsonArray::fromStringList(d.rampCells)}};
}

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
    m_connection->runInTransaction([&] {
        m_info.setDefaults();
        m_info.setSequenceName(name);
        m_info.insert();
        recordChange(m_connection, sequenceChange(StoreChange::Action::SequenceCreated, name));
    });
    return m_info.sequenceId();
}

double SequenceStore::copyAs(const SequenceData &source, const QString &newName)
{
    SequenceData copy = source;
    copy.name = newName;
    double newId = 0;
    m_connection->runInTransaction([&] {
        setHeaderFields(copy);
        m_info.insert();
        newId = m_info.sequenceId();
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
        if (m_connection->changeRecorder())
            before = load(sequence.name);
        setHeaderFields(sequence);
        m_info.update();
        writeSteps(sequence.id, sequence.steps);
        writeRamp(sequence.id, sequence.rampCells);
        StoreChange change = sequenceChange(StoreChange::Action::SequenceSaved, sequence.name);
        change.setChangedFields(before ? recordedValues(*before) : QJsonObject(), recordedValues(sequence));
        recordChange(m_connection, change);
    });
}

void SequenceStore::remove(const QString &name)
{
    m_connection->runInTransaction([&] {
        const bool recorded = m_connection->changeRecorder() && m_info.exists(name);
        m_info.setSequenceName(name);
        m_info.remove();
        if (recorded)
            recordChange(m_connection, sequenceChange(StoreChange::Action::SequenceDeleted, name));
    });
}

void SequenceStore::setHeaderFields(const SequenceData &sequence)
{
    const SequenceHeader &h = sequence.header;
    m_info.setDefaults();
    m_info.setSequenceId(sequence.id);
    m_info.setSequenceName(sequence.name);
    m_info.setTimeBeforeRead(leadingNumber(h.timeBeforeRead));
    m_info.setRampSampleRate(leadingNumber(h.sampleRate));
    m_info.setSamplePointsAverage(leadingNumber(h.samplePointsAverage));
    m_info.setShutDownTime(leadingNumber(h.shutDownATime));
    m_info.setShutDownViscosity(leadingNumber(h.shutDownVisc));
    m_info.setSampleInterval(leadingNumber(h.sampleInterval));
}

void SequenceStore::writeSteps(double sequenceId, const QVector<SequenceStep> &steps)
{
    m_steps.setSequenceId(sequenceId);
    m_steps.remove();
    for (const SequenceRules::StepRow &row : SequenceRules::stepRowsToStore(steps)) {
        m_steps.setSequenceRampId(0);
        m_steps.setSequenceId(sequenceId);
        m_steps.setRampNo(row.rampNo);
        m_steps.setRampElapseTime(row.elapseTime);
        m_steps.setRampTemp(row.temp);
        m_steps.setRampStartError(row.tempError);
        m_steps.setShearRate(row.shearRate);
        m_steps.setRunRamp(row.runRamp);
        m_steps.setRecordRate(row.recordRate);
        m_steps.insert();
    }
}

void SequenceStore::writeRamp(double sequenceId, const QStringList &cells)
{
    m_ramp.setSequenceId(sequenceId);
    m_ramp.remove();
    for (const SequenceRules::RampRow &row : SequenceRules::rampRowsToStore(cells)) {
        m_ramp.setSequenceDefId(0);
        m_ramp.setSequenceId(sequenceId);
        m_ramp.setRampStepNo(row.stepNo);
        m_ramp.setRampShearRate(row.shearRate);
        m_ramp.insert();
    }
}
