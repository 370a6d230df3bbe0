/*
 * Loads every saved test with two queries. The first fills the list newest first and maps each
 * test id to its position. The second walks all additive rows and appends each name to its test
 * through that map. Filtering then happens in memory: filterCandidates keeps the tests, in their
 * order, for which CandidateFilter::matches holds.
 */
#include "candidatetests.h"
#include "store/databaseconnection.h"
#include "store/sqlstatements.h"
#include "store/storeerror.h"
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

using namespace store;

namespace qualify {

namespace {

bool containsText(const QString &field, const QString &wanted)
{
    // Both sides are trimmed and case is ignored, so "  guar " finds "Guar gum"; a blank wanted
    // text matches every field.
    return wanted.trimmed().isEmpty() || field.contains(wanted.trimmed(), Qt::CaseInsensitive);
}

// TEST_TIME may come back as a QDateTime or as text. The space-separated form is tried first, then
// ISO 8601. A null or unreadable value gives an invalid time.
QDateTime timeOf(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    const QString text = v.toString();
    QDateTime parsed = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return parsed.isValid() ? parsed : QDateTime::fromString(text, Qt::ISODate);
}

// next() returns false on a driver error too: only the error tells a short
// read from the end of the rows.
void throwIfFailed(const QSqlQuery &q)
{
    if (q.lastError().isValid())
        throw StoreError::fromDriver(q.lastError());
}

} // namespace

bool CandidateFilter::matches(const CandidateTest &test) const
{
    if (!containsText(test.fluid, fluid) || !containsText(test.researcher, researcher))
        return false;
    if (!additive.trimmed().isEmpty()) {
        bool any = false;
        for (const QString &name : test.additives)
            any = any || containsText(name, additive);
        if (!any)
            return false;
    }
    // Only the date part is compared, so a test at 23:59 on the to day is kept.
    if (from || to) {
        if (!test.testTime.isValid())
            return false;
        const QDate day = test.testTime.date();
        if ((from && day < *from) || (to && day > *to))
            return false;
    }
    return true;
}

QList<CandidateTest> readCandidateTests(DatabaseConnection *connection)
{
    // A null connection throws the same kind of error as a closed one.
    if (!connection)
        throw StoreError(StoreError::Code::NotOpen, -1, QStringLiteral("No database connection."));
    connection->requireOpen();
    QSqlQuery tests =
        sql::prepare(connection,
                     QStringLiteral("SELECT TEST_ID, TEST_NAME, FLUID_ID, TEST_TIME, RESEARCHER_NAME FROM TEST_INFO "
                                    "ORDER BY TEST_TIME DESC NULLS LAST, TEST_ID DESC"));
    tests.setForwardOnly(true);
    sql::exec(tests);
    QList<CandidateTest> list;
    QHash<qint64, qsizetype> byId;
    while (tests.next()) {
        CandidateTest t;
        t.testId = tests.value(0).toLongLong();
        t.name = tests.value(1).toString();
        t.fluid = tests.value(2).toString();
        t.testTime = timeOf(tests.value(3));
        t.researcher = tests.value(4).toString();
        // A repeated TEST_ID maps to its last row, and only that row gets the additives.
        byId.insert(t.testId, list.size());
        list.append(t);
    }
    throwIfFailed(tests);

    QSqlQuery additives = sql::prepare(
        connection, QStringLiteral("SELECT TEST_ID, ADDITIVE_NM FROM TEST_ADDITIVE ORDER BY TEST_ID, TESTADD_ID"));
    additives.setForwardOnly(true);
    sql::exec(additives);
    while (additives.next()) {
        const auto at = byId.constFind(additives.value(0).toLongLong());
        // Rows for ids not in the test list and null names are skipped.
        if (at != byId.constEnd() && !additives.value(1).isNull())
            list[*at].additives.append(additives.value(1).toString());
    }
    throwIfFailed(additives);
    return list;
}

QList<CandidateTest> filterCandidates(const QList<CandidateTest> &tests, const CandidateFilter &filter)
{
    QList<CandidateTest> kept;
    for (const CandidateTest &t : tests)
        if (filter.matches(t))
            kept.append(t);
    return kept;
}

} // namespace qualify
