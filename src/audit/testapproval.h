#pragma once
#include "approvals.h"
#include <QString>

namespace store {
class DatabaseConnection;
}
namespace audit {

// Approving a test and withdrawing the approval, each recorded in the
// trail in the same transaction. Throw StoreError; a test that is not
// stored, already approved or not approved is refused with a message naming it.
void approve(store::DatabaseConnection &connection, const QString &testName, const QString &by, const QString &meaning);
void withdrawApproval(store::DatabaseConnection &connection, const QString &testName, const QString &reason);
// The test's approval, when it has one; nullopt also for a test not stored.
std::optional<Approval> approvalOf(store::DatabaseConnection &connection, const QString &testName);

enum class TestChange { Edit, Delete };
// What an approved test answers to an edit or a deletion: the one message
// the store's refusal, the command line and the windows all show.
QString approvedRefusal(const QString &testName, const Approval &approval, TestChange change);
// That message when the test is approved now; empty when it may change.
QString changeRefusal(store::DatabaseConnection &connection, const QString &testName, TestChange change);

} // namespace audit
