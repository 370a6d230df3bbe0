// Every way a back end can refuse the store reaches the caller as one
// StoreError code, whichever read or write path met it: the run engine
// reconnects on Connection, retries on Locked, and the windows tell a full
// disk or a duplicate name from a broken statement.
#include "store/databaseconnection.h"
#include "store/storeerror.h"
#include "store/testinfotable.h"
#include "store/testresulttable.h"
#include "support/filesizelimit.h"
#include "support/testdatabase.h"
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <functional>
#include <optional>

using namespace store;

namespace {

enum class Failure {
    UniqueName,    // a second test of the same name
    MissingParent, // a sample of a test that is not stored
    WriteLocked,   // another connection holds a write lock on the table
    DiskFull,      // the database file may not grow
    ServerGoneBeforeWrite,
    ServerGoneMidRead,   // the server ends the session while samples are read whole
    ServerGoneMidStream, // ... or while they are streamed one by one (reports)
};

// Runs one statement on the connection's database. If it fails, QVERIFY2 records a test failure
// with the SQL and the driver's message, and returns from this helper only, so the caller keeps
// running.
void exec(DatabaseConnection *c, const QString &sql)
{
    QSqlQuery q(c->database());
    QVERIFY2(q.exec(sql), qPrintable(sql + QStringLiteral(": ") + q.lastError().text()));
}

// Gives the first column of the first row as a 64-bit integer, or -1 when the statement fails or
// returns no row.
qint64 scalar(DatabaseConnection *c, const QString &sql)
{
    QSqlQuery q(c->database());
    if (!q.exec(sql) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

// Reads the new row back by its name, so the returned id is only right while the name is stored
// once.
qint64 addTest(DatabaseConnection *c, const QString &name)
{
    exec(c, QStringLiteral("INSERT INTO TEST_INFO (TEST_NAME) VALUES ('%1')").arg(name));
    return scalar(c, QStringLiteral("SELECT TEST_ID FROM TEST_INFO WHERE TEST_NAME = '%1'").arg(name));
}

// Goes through TestResultTable::insert rather than raw SQL, so any driver error reaches the test
// through the store's own error mapping.
void insertSample(DatabaseConnection *c, qint64 testId, double time)
{
    TestResultRow row;
    row.testId = double(testId);
    row.resultTime = time;
    TestResultTable(c).insert(row);
}

// Uses the PostgreSQL backend process id. Where that function does not exist, the query fails and
// scalar() returns -1.
qint64 sessionOf(DatabaseConnection *c)
{
    return scalar(c, QStringLiteral("SELECT pg_backend_pid()"));
}

// Ends the server side of session `pid` from another one and waits until it is gone.
void terminateSession(TestDatabase &db, qint64 pid)
{
    // A non-positive pid means sessionOf() failed, so there is no session to end.
    QVERIFY(pid > 0);
    auto admin = db.openAnother();
    QVERIFY(admin && admin->isOpen());
    // The second argument makes the server wait up to 10000 ms for the session to end. The cast to
    // int turns a true result into 1.
    QCOMPARE(scalar(admin.get(), QStringLiteral("SELECT pg_terminate_backend(%1, 10000)::int").arg(pid)), 1);
}

// Catches only StoreError. Any other exception thrown by `work` passes on to the caller.
std::optional<StoreError> caught(const std::function<void()> &work)
{
    try {
        work();
    } catch (const StoreError &e) {
        return e;
    }
    return std::nullopt;
}

// Stores the test "Gel A" first, so each case has a parent row. Returns the caught error, or
// nullopt when the failure could not be set up or nothing was thrown.
std::optional<StoreError> provoke(Failure failure, TestDatabase &db)
{
    DatabaseConnection *c = db.connection();
    const qint64 testId = addTest(c, QStringLiteral("Gel A"));
    switch (failure) {
    case Failure::UniqueName:
        return caught([&] {
            TestInfoRow info;
            info.testName = QStringLiteral("Gel A");
            info.testTime = QDateTime::currentDateTime();
            TestInfoTable(c).insert(info);
        });
    case Failure::MissingParent:
        // The fresh database holds one test, so id+1000 has no parent, and the sample should fail
        // as a Constraint error.
        return caught([&] { insertSample(c, testId + 1000, 0); });
    case Failure::WriteLocked: {
        auto holder = db.openAnother();
        if (!holder || !holder->isOpen())
            return std::nullopt;
        // On SQLite, BEGIN IMMEDIATE takes the write lock at once. On PostgreSQL, BEGIN takes no
        // lock, so an explicit table lock follows, which makes the insert wait on it.
        exec(holder.get(), c->isPostgres() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
        if (c->isPostgres())
            exec(holder.get(), QStringLiteral("LOCK TABLE TEST_RESULT IN EXCLUSIVE MODE"));
        auto error = caught([&] { insertSample(c, testId, 0); });
        // Releases the lock only after the error is captured, so the insert meets it.
        exec(holder.get(), QStringLiteral("ROLLBACK"));
        return error;
    }
    case Failure::DiskFull: {
        const QString file = db.config().file;
        // Folds the write-ahead log into the main file and truncates it, so both sizes are settled
        // before the limit is chosen.
        exec(c, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        // Taking the larger size keeps either file from growing further. For example, a 32768-byte
        // main file and an empty log give a limit of 32768.
        const qint64 largest = std::max(QFileInfo(file).size(), QFileInfo(file + QStringLiteral("-wal")).size());
        FileSizeLimit full{rlim_t(largest)};
        // When the limit cannot be applied, nullopt is returned and the test fails as "not
        // reported".
        if (!full.isActive())
            return std::nullopt;
        return caught([&] {
            // Far more rows than fit under the limit. The first insert that cannot grow a file
            // throws and ends the loop.
            for (int i = 0; i < 100000; ++i)
                insertSample(c, testId, i);
        });
    }
    case Failure::ServerGoneBeforeWrite:
        // The session is ended from a second connection, so the next write runs on a connection
        // whose server side is gone.
        terminateSession(db, sessionOf(c));
        return caught([&] { insertSample(c, testId, 0); });
    case Failure::ServerGoneMidRead:
    case Failure::ServerGoneMidStream: {
        // More rows than the socket buffers hold, so that the end of the
        // session reaches the reader part-way.
        exec(c,
             QStringLiteral("INSERT INTO TEST_RESULT (TEST_ID, RESULT_TIME, RESULT_SHEAR_RATE) "
                            "SELECT %1, g, 100 FROM generate_series(1, 200000) g")
                 .arg(testId));
        const qint64 pid = sessionOf(c);
        if (failure == Failure::ServerGoneMidStream)
            return caught([&] {
                TestResultStream stream(c, testId, TestResultStream::Order::ByTime);
                TestResultRow row;
                // Ten rows are taken first, so the stream is part-way through when the session
                // ends.
                for (int i = 0; i < 10; ++i)
                    stream.next(row);
                terminateSession(db, pid);
                // Reads on until the lost session surfaces as an error.
                while (stream.next(row)) {}
            });
        // The flag ends the session only once, on the first progress call that reports rows read.
        bool ended = false;
        return caught([&] {
            TestResultTable::readSamples(c, testId, [&](qint64 rowsRead, qint64) {
                if (rowsRead > 0 && !ended) {
                    ended = true;
                    terminateSession(db, pid);
                }
                return true;
            });
        });
    }
    }
    // Reached only for a value outside the listed cases.
    return std::nullopt;
}

} // namespace

// Lets QTest::addColumn and QFETCH carry these enum types.
Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(StoreError::Code)

class TestStoreErrors : public QObject
{
    Q_OBJECT

private slots:
    // Adds the same three rows for each back end. Disk full is added only for SQLite, and the
    // three server-gone rows only for the other back ends.
    void driverFailures_data()
    {
        QTest::addColumn<TestDatabase::Backend>("backend");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<StoreError::Code>("expected");
        using C = StoreError::Code;
        for (TestDatabase::Backend b : TestDatabase::backends()) {
            const QByteArray n = TestDatabase::name(b).toLatin1();
            QTest::newRow(n + " unique name") << b << Failure::UniqueName << C::Duplicate;
            QTest::newRow(n + " missing parent") << b << Failure::MissingParent << C::Constraint;
            QTest::newRow(n + " write locked") << b << Failure::WriteLocked << C::Locked;
            if (b == TestDatabase::Backend::SQLite) {
                QTest::newRow(n + " disk full") << b << Failure::DiskFull << C::Full;
            } else {
                QTest::newRow(n + " server gone before a write")
                    << b << Failure::ServerGoneBeforeWrite << C::Connection;
                QTest::newRow(n + " server gone mid-read") << b << Failure::ServerGoneMidRead << C::Connection;
                QTest::newRow(n + " server gone mid-stream") << b << Failure::ServerGoneMidStream << C::Connection;
            }
        }
    }

    void driverFailures()
    {
        OPEN_BACKEND_DATABASE(db);
        QFETCH(Failure, failure);
        QFETCH(StoreError::Code, expected);
        const std::optional<StoreError> error = provoke(failure, db);
        QVERIFY2(error.has_value(), "the failure was not reported");
        // Prints both codes as integers together with the error text, so a wrong mapping shows
        // what was thrown.
        QVERIFY2(error->code() == expected,
                 qPrintable(QStringLiteral("code %1 instead of %2: %3")
                                .arg(int(error->code()))
                                .arg(int(expected))
                                .arg(error->text())));
        // isConstraint() must be true for Duplicate and Constraint, and false for every other
        // expected code.
        QCOMPARE(error->isConstraint(),
                 expected == StoreError::Code::Duplicate || expected == StoreError::Code::Constraint);
    }
};

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(TestStoreErrors)
#include "tst_storeerrors.moc"
