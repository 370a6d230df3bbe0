#pragma once
#include "sequencedata.h"
#include "store/sequenceinfotable.h"
#include "store/sequenceramptable.h"
#include "store/sequencerampdefinetable.h"
#include <QStringList>
#include <optional>

namespace store {
class DatabaseConnection;
}

namespace sequences {

// Reads and writes whole test sequences through the three sequence gateways.
// Every write of more than one row runs in one transaction, so a sequence is
// never left half written. Gateway failures are thrown as StoreError.
class SequenceStore
{
public:
    explicit SequenceStore(store::DatabaseConnection *connection);

    // Stored sequence names in name order.
    QStringList names();
    bool exists(const QString &name);

    // The stored sequence of that name, or nothing when there is none.
    std::optional<SequenceData> load(const QString &name);

    // A new sequence with default header values, no steps and no ramp rows.
    // Returns its key.
    double create(const QString &name);
    // Stores a copy of the sequence under a new name (steps and ramp rows
    // written as on save). Returns the new key.
    double copyAs(const SequenceData &source, const QString &newName);
    // Rewrites header, steps and ramp rows of the sequence with source.id.
    void save(const SequenceData &sequence);
    // Deletes the sequence with its steps and ramp rows.
    void remove(const QString &name);

private:
    static store::SequenceInfoRow headerRow(const SequenceData &sequence);
    void writeSteps(double sequenceId, const QVector<SequenceStep> &steps);
    void writeRamp(double sequenceId, const QStringList &cells);

    store::DatabaseConnection *m_connection;
    store::SequenceInfoTable m_info;
    store::SequenceRampTable m_steps;
    store::SequenceRampDefineTable m_ramp;
};

} // namespace sequences
