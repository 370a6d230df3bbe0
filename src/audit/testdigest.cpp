/*
 * Keeps and checks a per-test digest made of three parts. The first is a content hash over the
 * test's information row and its additives. The second is a sample chain, in which each result row
 * is hashed together with the chain value before it. The third is a sample count. contentWritten
 * and sampleStored update the TEST_DIGEST row as the program writes, while recompute rebuilds
 * every part from the rows as they are now. verifyAll compares stored and recomputed parts, and
 * uses the trail's "test created" and "test deleted" records to find tests or digests removed
 * outside the program.
 */
#include "testdigest.h"
#include "audittables.h"
#include "canonical.h"
#include "store/databaseconnection.h"
#include "store/records.h"
#include "store/sqlstatements.h"
#include "store/storeerror.h"
#include <QSet>
#include <QSqlError>
#include <limits>

using namespace store;

namespace audit {

namespace {

void throwIfFailed(const QSqlQuery &q)
{
    if (q.lastError().isValid())
        throw StoreError::fromDriver(q.lastError());
}

Canonical &sampleValues(Canonical &c, const TestResultRow &row)
{
    // The result id and the columns from index 2 on are hashed; index 1, TEST_ID in recompute's
    // query, is not. Every value goes through real(), so a NaN is hashed as null.
    c.integer(qint64(row.testResultId));
    for (int column = 2; column < TestResultRow::columnCount; ++column)
        c.real(row[column]);
    return c;
}

} // namespace

QString DigestState::digestHex() const
{
    // The two hashes are tagged byte fields and the count a tagged integer, so a different count
    // changes the digest even when the chain matches.
    return Canonical("test-digest-1").bytes(contentHash).bytes(sampleChain).integer(sampleCount).sha256Hex();
}

QByteArray emptyChain()
{
    // This is the chain value before the first sample, as many bytes as a SHA-256 result.
    return QByteArray(32, '\0');
}

QByteArray chainSample(const QByteArray &previous, const TestResultRow &row)
{
    Canonical c("sample-1");
    c.bytes(previous);
    // Each link depends on every earlier sample through previous, so changing, removing or
    // reordering any earlier row changes every later link.
    return sampleValues(c, row).sha256();
}

QByteArray TestDigests::contentHash(qint64 testId, bool *found)
{
    Canonical c("test-content-1");
    QSqlQuery info = sql::prepare(
        &m_connection,
        QStringLiteral(
            "SELECT TEST_NAME, FLUID_ID, TEST_TIME, RESEARCHER_NAME, ROTOR_NO, BOB_NO, BOB_RADIUS, BOB_EFF_LENGTH, "
            "PRETEST_PH, POSTTEST_PH, SAFETY FROM TEST_INFO WHERE TEST_ID = ?"));
    info.bindValue(0, testId);
    sql::exec(info);
    *found = info.next();
    throwIfFailed(info);
    if (!*found)
        return QByteArray();
    // Each column is hashed by its kind, so numbers returned as text, or times returned as
    // date-times, give the same bytes. Index 0 is the name, 1 the fluid, 2 the time, 3 to 5 are
    // text, 6 to 9 are numbers and 10 is the safety column.
    c.textColumn(info.value(0)).textColumn(info.value(1)).timeColumn(info.value(2));
    for (int i = 3; i <= 5; ++i)
        c.textColumn(info.value(i));
    for (int i = 6; i <= 9; ++i)
        c.realColumn(info.value(i));
    c.textColumn(info.value(10));
    info.finish();

    // The additives in the order they were written (their keys).
    QSqlQuery additives = sql::prepare(&m_connection,
                                       QStringLiteral("SELECT ADDITIVE_NM, ADD_CONCEN, ADD_UNIT, ADD_LOTNO FROM "
                                                      "TEST_ADDITIVE WHERE TEST_ID = ? ORDER BY TESTADD_ID"));
    additives.setForwardOnly(true);
    additives.bindValue(0, testId);
    sql::exec(additives);
    while (additives.next())
        c.text(QStringLiteral("additive"))
            .textColumn(additives.value(0))
            .realColumn(additives.value(1))
            .textColumn(additives.value(2))
            .textColumn(additives.value(3));
    throwIfFailed(additives);
    return c.sha256();
}

std::optional<DigestState> TestDigests::recompute(qint64 testId)
{
    bool found = false;
    DigestState state;
    // A test that is not stored gives nullopt, so an unknown id is never mistaken for a test
    // without samples.
    state.contentHash = contentHash(testId, &found);
    if (!found)
        return std::nullopt;
    state.sampleChain = emptyChain();
    QSqlQuery samples = sql::prepare(
        &m_connection,
        QStringLiteral(
            "SELECT TEST_RESULT_ID, TEST_ID, RAMP_NO, RAMP_STEP_NO, RESULT_TIME, RESULT_SAMPLE_TEMP, RESULT_PRESS, "
            "RESULT_SHEAR_RATE, RESULT_SHEAR_STRESS, RESULT_TYPE_ID, RESULT_BATH_TEMP FROM TEST_RESULT "
            "WHERE TEST_ID = ? ORDER BY TEST_RESULT_ID"));
    samples.setForwardOnly(true);
    samples.bindValue(0, testId);
    sql::exec(samples);
    while (samples.next()) {
        TestResultRow row;
        for (int column = 0; column < TestResultRow::columnCount; ++column) {
            const QVariant v = samples.value(column);
            // NULL becomes NaN, which real() hashes as null, the same bytes as a NULL column in
            // the content part.
            row[column] = v.isNull() ? std::numeric_limits<double>::quiet_NaN() : v.toDouble();
        }
        state.sampleChain = chainSample(state.sampleChain, row);
        ++state.sampleCount;
    }
    throwIfFailed(samples);
    return state;
}

std::optional<DigestState> TestDigests::stored(qint64 testId)
{
    // Without the audit tables no digest was ever kept, so the missing table is not queried.
    if (!hasTables(m_connection))
        return std::nullopt;
    QSqlQuery q = sql::prepare(
        &m_connection,
        QStringLiteral("SELECT CONTENT_HASH, SAMPLE_CHAIN, SAMPLE_COUNT FROM TEST_DIGEST WHERE TEST_ID = ?"));
    q.bindValue(0, testId);
    sql::exec(q);
    if (!q.next()) {
        throwIfFailed(q);
        return std::nullopt;
    }
    DigestState state;
    // The hashes are kept as hex text and turned back into bytes, so they can be compared with
    // recompute's results.
    state.contentHash = QByteArray::fromHex(q.value(0).toString().toLatin1());
    state.sampleChain = QByteArray::fromHex(q.value(1).toString().toLatin1());
    state.sampleCount = q.value(2).toLongLong();
    return state;
}

void TestDigests::contentWritten(qint64 testId)
{
    ensureTables(m_connection);
    const std::optional<DigestState> kept = stored(testId);
    // A test that already has a digest keeps its sample chain and count; only the content part is
    // replaced.
    if (kept) {
        bool found = false;
        const QByteArray content = contentHash(testId, &found);
        QSqlQuery q =
            sql::prepare(&m_connection, QStringLiteral("UPDATE TEST_DIGEST SET CONTENT_HASH = ? WHERE TEST_ID = ?"));
        q.bindValue(0, QString::fromLatin1(content.toHex()));
        q.bindValue(1, testId);
        sql::exec(q);
        return;
    }
    // On a test's first write, both parts are computed from the rows, so samples already present
    // are counted. A test not stored gets no row.
    const std::optional<DigestState> now = recompute(testId);
    if (!now)
        return;
    QSqlQuery q = sql::prepare(
        &m_connection,
        QStringLiteral(
            "INSERT INTO TEST_DIGEST (TEST_ID, CONTENT_HASH, SAMPLE_CHAIN, SAMPLE_COUNT) VALUES (?, ?, ?, ?)"));
    q.bindValue(0, testId);
    q.bindValue(1, QString::fromLatin1(now->contentHash.toHex()));
    q.bindValue(2, QString::fromLatin1(now->sampleChain.toHex()));
    q.bindValue(3, now->sampleCount);
    sql::exec(q);
}

void TestDigests::sampleStored(const TestResultRow &row)
{
    const qint64 testId = qint64(row.testId);
    QSqlQuery read = sql::prepare(
        &m_connection, QStringLiteral("SELECT SAMPLE_CHAIN, SAMPLE_COUNT FROM TEST_DIGEST WHERE TEST_ID = ?"));
    read.bindValue(0, testId);
    sql::exec(read);
    // A test without a digest row is not chained, and no row is an error only when the read
    // failed.
    if (!read.next()) {
        throwIfFailed(read);
        return;
    }
    const QByteArray previous = QByteArray::fromHex(read.value(0).toString().toLatin1());
    // The new link is built from the stored chain, not from a recompute, so each stored sample
    // costs one hash; a count of 3 becomes 4.
    const qint64 count = read.value(1).toLongLong();
    read.finish();
    QSqlQuery write = sql::prepare(
        &m_connection, QStringLiteral("UPDATE TEST_DIGEST SET SAMPLE_CHAIN = ?, SAMPLE_COUNT = ? WHERE TEST_ID = ?"));
    write.bindValue(0, QString::fromLatin1(chainSample(previous, row).toHex()));
    write.bindValue(1, count + 1);
    write.bindValue(2, testId);
    sql::exec(write);
}

QStringList TestDigests::verifyAll()
{
    QStringList problems;
    if (!hasTables(m_connection))
        return problems;
    // Tests the trail says were created: each must still have its digest.
    QSqlQuery q = sql::prepare(&m_connection,
                               QStringLiteral("SELECT i.TEST_ID, i.TEST_NAME, d.TEST_ID FROM TEST_INFO i LEFT JOIN "
                                              "TEST_DIGEST d ON d.TEST_ID = i.TEST_ID "
                                              "ORDER BY i.TEST_NAME"));
    q.setForwardOnly(true);
    sql::exec(q);
    struct Entry
    {
        qint64 id;
        QString name;
        bool sealed;
    };
    QList<Entry> tests;
    while (q.next())
        tests.append({q.value(0).toLongLong(), q.value(1).toString(), !q.value(2).isNull()});
    throwIfFailed(q);
    q.finish();

    // What the trail says of each test name last: created, or deleted.
    QHash<QString, bool> livesByTrail;
    QSqlQuery trail = sql::prepare(&m_connection,
                                   QStringLiteral("SELECT SUBJECT, ACTION FROM AUDIT_TRAIL WHERE ACTION IN ('test "
                                                  "created', 'test deleted') ORDER BY AUDIT_ID"));
    trail.setForwardOnly(true);
    sql::exec(trail);
    while (trail.next())
        livesByTrail.insert(trail.value(0).toString(), trail.value(1).toString() == QLatin1String("test created"));
    throwIfFailed(trail);
    trail.finish();
    QSet<QString> storedNames;
    for (const Entry &test : tests)
        storedNames.insert(test.name);
    for (auto it = livesByTrail.cbegin(); it != livesByTrail.cend(); ++it) {
        // A name the trail last shows as created, but that no stored test has, was deleted without
        // a trail record.
        if (it.value() && !storedNames.contains(it.key()))
            problems << QStringLiteral("test \"%1\": deleted outside the program (the audit trail has no deletion)")
                            .arg(it.key());
    }
    const QHash<QString, bool> &created = livesByTrail;

    for (const Entry &test : tests) {
        if (!test.sealed) {
            // created holds every name found in the trail's created or deleted records, whatever
            // the last one was. A test without a digest that the trail never mentions is therefore
            // not reported.
            if (created.contains(test.name))
                problems << QStringLiteral("test \"%1\": its digest is missing (removed outside the program)")
                                .arg(test.name);
            continue;
        }
        const std::optional<DigestState> kept = stored(test.id);
        const std::optional<DigestState> now = recompute(test.id);
        if (!kept || !now)
            continue;
        QStringList what;
        if (kept->contentHash != now->contentHash)
            what << QStringLiteral("its information or additives");
        // When the counts differ, a chain difference is not reported separately.
        if (kept->sampleCount != now->sampleCount)
            what << QStringLiteral("its samples (%1 stored by the program, %2 now)")
                        .arg(kept->sampleCount)
                        .arg(now->sampleCount);
        else if (kept->sampleChain != now->sampleChain)
            what << QStringLiteral("its sample values");
        if (!what.isEmpty())
            problems << QStringLiteral("test \"%1\": %2 changed outside the program")
                            .arg(test.name, what.join(QStringLiteral(" and ")));
    }
    return problems;
}

} // namespace audit
