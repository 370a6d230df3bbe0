#pragma once
#include <QByteArray>
#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <optional>

namespace store {
class DatabaseConnection;
struct TestResultRow;
}
namespace audit {

// A test's digest: a SHA-256 over its information, its additives and its
// samples. The samples form a chain in the order they were stored (each
// link a hash of the one before and the sample's exact values), so the
// program keeps the digest up to date with constant work per sample, and a
// check recomputes it from the rows.
struct DigestState
{
    QByteArray contentHash; // information and additives
    QByteArray sampleChain; // after the last sample
    qint64 sampleCount = 0;

    QString digestHex() const;
};

// The start of every test's sample chain.
QByteArray emptyChain();
// The link after `previous` for that sample.
QByteArray chainSample(const QByteArray &previous, const store::TestResultRow &row);

class TestDigests
{
public:
    explicit TestDigests(store::DatabaseConnection &connection) : m_connection(connection) {}

    // The digest as recomputed from the rows; nullopt when the test is not
    // stored. Throws StoreError.
    std::optional<DigestState> recompute(qint64 testId);
    // The digest kept by the program; nullopt for a test it never sealed
    // (stored before digests were kept).
    std::optional<DigestState> stored(qint64 testId);

    // After the test's information or additives were written: its content
    // hash again; a test without a digest yet gets one over all its rows.
    void contentWritten(qint64 testId);
    // One stored sample on from the test's kept chain: two statements on
    // the test's key. A test without a digest is left without one.
    void sampleStored(const store::TestResultRow &row);

    // Every test whose rows no longer give its kept digest, one line each.
    QStringList verifyAll();

private:
    QByteArray contentHash(qint64 testId, bool *found);

    store::DatabaseConnection &m_connection;
};

} // namespace audit
