#pragma once
#include <QtGlobal>
#include <optional>

namespace store {

class DatabaseConnection;

// The job a test is run for: at least MIN_VISC cP at SHEAR_RATE for
// REQUIRED_MIN minutes, drops judged over PERSIST_MIN minutes, and an
// optional break level.
struct JobRequirementRow
{
    qint64 testId = 0;
    double shearRate = 100;  // 1/s
    double minViscosity = 0; // cP
    double requiredMinutes = 0;
    std::optional<double> breakViscosity; // cP
    double persistMinutes = 5;

    bool operator==(const JobRequirementRow &) const = default;
};

// JOB_REQUIREMENT: at most one row per test, created when missing beside
// (and independent of) the test tables, and gone with its test. Every call
// throws StoreError on failure; a write is committed when it returns.
class JobRequirements
{
public:
    explicit JobRequirements(DatabaseConnection *connection);

    void ensureTable();
    // Stores the requirement of row.testId, replacing the one stored before.
    void save(const JobRequirementRow &row);
    // The requirement of the test; none when it has none. Never creates the
    // table: reports and the command line read on read-only connections.
    std::optional<JobRequirementRow> read(qint64 testId);

private:
    bool hasTable();

    DatabaseConnection *m_connection;
    int m_tableGeneration = -1;
};

} // namespace store
