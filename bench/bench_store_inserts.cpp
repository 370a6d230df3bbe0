// Sample inserts per second, one transaction each (as a running test stores
// them), on SQLite and, when ROVUDAZE_TEST_PG_HOST is set, PostgreSQL.
#include "store/databaseconnection.h"
#include "store/testinfotable.h"
#include "store/testresulttable.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUuid>
#include <cstdio>

using namespace store;

// Stores samples into a fresh test and returns inserts per second over the whole loop. The random
// 12-character name suffix gives each run its own test name, even on a database that is reused.
static double run(DatabaseConnection &c, int samples)
{
    TestInfoRow info;
    info.testName = QStringLiteral("bench-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    info.testTime = QDateTime::currentDateTime();
    const qint64 testId = TestInfoTable(&c).insert(info);
    TestResultTable results(&c);
    TestResultRow r;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < samples; ++i) {
        r.testId = double(testId);
        r.resultTime = i;
        r.shearRate = 100;
        r.shearStress = 50 + i % 7;
        // Each sample commits alone, so the rate includes one commit per sample, as a running test
        // does.
        const int key = c.beginTransaction();
        results.insert(r);
        c.commitTransaction(key);
    }
    return samples / (t.nsecsElapsed() / 1e9);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The default is 2000 samples, and a non-numeric argument gives 0.
    const int samples = argc > 1 ? atoi(argv[1]) : 2000;
    QTextStream out(stdout);
    QTemporaryDir dir;
    {
        DatabaseConnection c(DatabaseConfig::sqlite(dir.filePath(QStringLiteral("KX720pH.db"))));
        if (!c.open()) {
            out << "sqlite: " << c.lastError() << "\n";
            return 1;
        }
        out << QStringLiteral(
                   "sqlite (WAL, synchronous=FULL): %1 sample inserts/s, one transaction each (%2 samples)\n")
                   .arg(run(c, samples), 0, 'f', 0)
                   .arg(samples);
    }
    if (!qEnvironmentVariableIsEmpty("ROVUDAZE_TEST_PG_HOST")) {
        DatabaseConfig cfg;
        cfg.backend = DatabaseConfig::Backend::PostgreSQL;
        cfg.host = qEnvironmentVariable("ROVUDAZE_TEST_PG_HOST");
        // An unset or non-numeric port gives 0. The user defaults to "postgres", and the database
        // name is always "postgres".
        cfg.port = qEnvironmentVariableIntValue("ROVUDAZE_TEST_PG_PORT");
        cfg.user = qEnvironmentVariable("ROVUDAZE_TEST_PG_USER", QStringLiteral("postgres"));
        cfg.name = QStringLiteral("postgres");
        DatabaseConnection c(cfg);
        if (!c.open()) {
            out << "postgresql: " << c.lastError() << "\n";
            return 1;
        }
        out << QStringLiteral("postgresql (unix socket): %1 sample inserts/s, one transaction each (%2 samples)\n")
                   .arg(run(c, samples), 0, 'f', 0)
                   .arg(samples);
    } else {
        // Skipping is not an error, so the exit code stays 0.
        out << "postgresql: skipped (set ROVUDAZE_TEST_PG_HOST, or use scripts/run-benchmarks.sh)\n";
    }
    return 0;
}
