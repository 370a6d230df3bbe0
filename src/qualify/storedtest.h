#pragma once
#include "qualification.h"
#include "requirement.h"
#include <QString>
#include <optional>

namespace store {
class DatabaseConnection;
}
namespace qualify {

// A saved test as qualification sees it: its key and the requirement stored
// with it, if any. Store failures are thrown as StoreError.
struct StoredTest
{
    qint64 testId = 0;
    QString name;
    std::optional<Requirement> requirement;
};

// The test of that name; none when no such test is stored.
std::optional<StoredTest> findStoredTest(store::DatabaseConnection *connection, const QString &name);
// The stored requirement of a test, none when it has none.
std::optional<Requirement> storedRequirement(store::DatabaseConnection *connection, qint64 testId);
// Stores (or replaces) the requirement of a test; committed when it returns.
void saveRequirement(store::DatabaseConnection *connection, qint64 testId, const Requirement &requirement);
// Reads every sample of the test once, in time order, and qualifies it.
Qualification qualifyStoredTest(store::DatabaseConnection *connection, qint64 testId, const Requirement &requirement);

} // namespace qualify
