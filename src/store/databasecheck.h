#pragma once
#include <QStringList>

namespace store {

class DatabaseConnection;

// Verifies a station database: the engine's own integrity check (SQLite),
// a full read of every table, and that every step, ramp step, sample and
// additive belongs to a stored sequence or test. Each problem is one line.
namespace databasecheck {

struct Report
{
    QStringList problems;
    bool ok() const { return problems.isEmpty(); }
};

// Never throws: a check that cannot run is itself a problem.
Report run(DatabaseConnection *connection);

} // namespace databasecheck

} // namespace store
