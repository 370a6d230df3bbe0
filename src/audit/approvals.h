#pragma once
#include <QString>
#include <optional>

namespace store {
class DatabaseConnection;
}
namespace audit {

struct Approval
{
    QString by;
    QString at; // ISO 8601 with offset
    QString meaning;

    // "approved by NAME on TIME (MEANING)"
    QString text() const;
};

// Approvals of tests, one at most per test. Throws StoreError.
class Approvals
{
public:
    explicit Approvals(store::DatabaseConnection &connection) : m_connection(connection) {}

    std::optional<Approval> of(qint64 testId);
    // Inside the caller's transaction.
    void set(qint64 testId, const Approval &approval);
    void clear(qint64 testId);

private:
    store::DatabaseConnection &m_connection;
};

} // namespace audit
