#pragma once
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace store {
class DatabaseConnection;
}
namespace qualify {

// A saved test as the comparison lists it.
struct CandidateTest
{
    qint64 testId = 0;
    QString name;
    QString fluid;
    QString researcher;
    QDateTime testTime;    // invalid when the test has none
    QStringList additives; // additive names in stored order
};

// What the list is narrowed to. Texts match anywhere in the field, case
// ignored; an empty text matches everything. The dates are inclusive; a test
// without a date is left out once either date is given.
struct CandidateFilter
{
    QString fluid;
    QString researcher;
    QString additive; // any of the test's additives
    std::optional<QDate> from;
    std::optional<QDate> to;

    bool matches(const CandidateTest &test) const;
};

// Every saved test, newest first, with its additives' names. Throws
// StoreError when the read fails: a partial list is never returned.
QList<CandidateTest> readCandidateTests(store::DatabaseConnection *connection);
QList<CandidateTest> filterCandidates(const QList<CandidateTest> &tests, const CandidateFilter &filter);

} // namespace qualify
