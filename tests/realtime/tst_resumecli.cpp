// rovudaze-cli runs and run --resume as programs, on a simulated unit.
#include "support/clirun.h"
#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs the statements on the folder's database; the rows of the last one,
// fields joined by '|'.
QStringList sql(const QString &dir, const QStringList &statements)
{
    // Only the rows of the last statement are returned. An error returns one row with the error
    // text and skips the remaining statements, and a database that will not open gives an empty
    // list.
    QStringList rows;
    {
        // A named connection keeps the default connection free. Adding it and removing it on every
        // call lets the same name be reused.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        // This is the database file that the CLI keeps in its working folder, opened directly to
        // inspect or alter what it stored.
        db.setDatabaseName(QDir(dir).filePath(QStringLiteral("KX720pH.db")));
        if (db.open()) {
            for (const QString &statement : statements) {
                QSqlQuery q(db);
                if (!q.exec(statement)) {
                    rows = QStringList{QStringLiteral("error: ") + q.lastError().text()};
                    break;
                }
                // Clearing here keeps the rows of earlier statements, such as the DELETE and
                // UPDATE, out of the result.
                rows.clear();
                while (q.next()) {
                    QStringList fields;
                    for (int i = 0; i < q.record().count(); ++i)
                        fields << q.value(i).toString();
                    rows << fields.join(QLatin1Char('|'));
                }
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return rows;
}

// This is a local wall-clock time the given number of seconds back, written in the format stored
// as START_TIME, so a run can be dated into the past.
QString timeText(qint64 secondsAgo)
{
    return QDateTime::currentDateTime().addSecs(-secondsAgo).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

// All slots share one folder and run in declaration order. The Crashed test is resumed before
// Overnight is made, so by then Overnight is the only interrupted run listed.
class TestResumeCli : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // A simulated run of the test, then made to look as if its program had
    // died `secondsAgo` after it started, with the samples up to `keptUpTo`
    // test seconds stored.
    bool crashedRun(const QString &test, qint64 secondsAgo, int keptUpTo)
    {
        // A complete simulated run of Quick demo is made first. It is then rewound in SQL: later
        // samples are deleted, the run record is reopened with no end, it gets a fixed PROCESS_ID,
        // and its start is backdated.
        const CliResult run =
            runCli(m_dir.path(), {"run", "--unit", "2", "--sequence", "Quick demo", "--test", test, "--simulate"});
        if (run.exitCode != 0) {
            qWarning() << run.err;
            return false;
        }
        // The test id is spliced in as a subquery. The name is quoted without escaping, so names
        // passed here must not contain a single quote.
        const QString id = QStringLiteral("(SELECT TEST_ID FROM TEST_INFO WHERE TEST_NAME = '%1')").arg(test);
        const QStringList done = sql(
            m_dir.path(),
            {QStringLiteral("DELETE FROM TEST_RESULT WHERE TEST_ID = %1 AND RESULT_TIME > %2").arg(id).arg(keptUpTo),
             QStringLiteral("UPDATE RUN_RECORD SET END_TIME = NULL, END_REASON = NULL, PROCESS_ID = %1, "
                            "START_TIME = '%2' WHERE TEST_ID = %3")
                 .arg(0x3ffffff0)
                 .arg(timeText(secondsAgo), id),
             QStringLiteral("SELECT COUNT(*) FROM RUN_RECORD WHERE TEST_ID = %1 AND END_TIME IS NULL").arg(id)});
        // Success requires exactly one open run record for the test. An SQL error makes the result
        // "error: ..." and so false.
        return done == QStringList{QStringLiteral("1")};
    }

private slots:
    // The examples provide the Quick demo sequence that every run here uses.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const CliResult init = runCli(m_dir.path(), {"init", "--examples"});
        QVERIFY2(init.exitCode == 0, qPrintable(init.err));
    }

    void refusedOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");
        QTest::newRow("resume without a test") << QStringList{"run", "--resume", "--simulate"} << "--test";
        QTest::newRow("resume with a sequence")
            << QStringList{"run", "--resume", "--test", "X", "--sequence", "Quick demo"} << "--sequence";
        QTest::newRow("resume with port and simulate")
            << QStringList{"run", "--resume", "--test", "X", "--simulate", "--port", "/dev/null"} << "not both";
        QTest::newRow("end without a test") << QStringList{"runs", "--end"} << "--test";
        QTest::newRow("test without end") << QStringList{"runs", "--test", "X"} << "--end";
        QTest::newRow("stray argument") << QStringList{"runs", "all"} << "usage";
    }
    // Each refused combination must exit with code 2 and name the offending option, or say
    // "usage", on stderr.
    void refusedOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        const CliResult r = runCli(m_dir.path(), arguments);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
    }

    // A crashed run is listed, resumed on its unit, finished; the test's
    // samples stay in time order and the runs say what happened.
    void crashedRunIsResumed()
    {
        // The run looks as if it was started 25 s ago, with samples kept up to 20 s.
        QVERIFY(crashedRun(QStringLiteral("Crashed"), 25, 20));
        const CliResult listed = runCli(m_dir.path(), {"runs", "--interrupted"});
        QCOMPARE(listed.exitCode, 0);
        const QStringList lines = listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("Crashed | unit 2 | ")), qPrintable(listed.out));
        // The listing line starts with the test name and its unit, and ends marked interrupted.
        QVERIFY2(lines.first().endsWith(QStringLiteral(" | - | interrupted")), qPrintable(listed.out));

        // The last kept sample time is where the resumed run's gap must begin.
        const QStringList kept = sql(
            m_dir.path(),
            {QStringLiteral("SELECT MAX(r.RESULT_TIME) FROM TEST_RESULT r JOIN TEST_INFO t ON t.TEST_ID = r.TEST_ID "
                            "WHERE t.TEST_NAME = 'Crashed'")});
        QCOMPARE(kept.size(), 1);
        const CliResult resumed = runCli(m_dir.path(), {"run", "--resume", "--test", "Crashed", "--simulate"});
        QVERIFY2(resumed.exitCode == 0, qPrintable(resumed.out + resumed.err));
        QVERIFY2(resumed.out.contains(QStringLiteral("Unit 2 on ")), qPrintable(resumed.out));
        QVERIFY2(resumed.out.contains(QStringLiteral("completed")), qPrintable(resumed.out));

        // This self-join counts pairs in which a later-inserted sample has a time no later than an
        // earlier one, across every test in the database. Zero means the times rise strictly
        // across the crash and the resume.
        const QStringList order =
            sql(m_dir.path(),
                {QStringLiteral("SELECT COUNT(*) FROM TEST_RESULT a JOIN TEST_RESULT b ON b.TEST_ID = a.TEST_ID AND "
                                "b.TEST_RESULT_ID > a.TEST_RESULT_ID WHERE b.RESULT_TIME <= a.RESULT_TIME")});
        QCOMPARE(order, QStringList{QStringLiteral("0")});
        // The resumed run records one gap. It starts at the last kept sample and ends no earlier
        // than 35 s: at least 25 s since the start, plus the resume's ten-second wait.
        const QStringList gap = sql(
            m_dir.path(),
            {QStringLiteral("SELECT r.GAP_FROM, r.GAP_TO FROM RUN_RECORD r JOIN TEST_INFO t ON t.TEST_ID = r.TEST_ID "
                            "WHERE t.TEST_NAME = 'Crashed' AND r.GAP_TO IS NOT NULL")});
        QCOMPARE(gap.size(), 1);
        QCOMPARE(gap.first().section(QLatin1Char('|'), 0, 0).toDouble(), kept.first().toDouble());
        QVERIFY(gap.first().section(QLatin1Char('|'), 1, 1).toDouble() >= 35);

        // Both run records stay listed: the first is now marked interrupted and the resumed one
        // completed.
        const CliResult runs = runCli(m_dir.path(), {"runs"});
        QVERIFY(runs.out.contains(QRegularExpression(QStringLiteral("^Crashed \\| unit 2 \\| .* \\| completed$"),
                                                     QRegularExpression::MultilineOption)));
        QVERIFY(runs.out.contains(QRegularExpression(QStringLiteral("^Crashed \\| unit 2 \\| .* \\| interrupted$"),
                                                     QRegularExpression::MultilineOption)));
        // Nothing left to resume.
        const CliResult again = runCli(m_dir.path(), {"run", "--resume", "--test", "Crashed", "--simulate"});
        // Once resumed to the end, the test has no open run, so a second resume fails with exit
        // code 1.
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains(QStringLiteral("no interrupted run")), qPrintable(again.err));
    }

    // Past its sequence's end a run can only be ended; ended, it is no
    // longer offered.
    void pastTheEndIsOnlyEnded()
    {
        // A start twelve hours ago puts the run past the end of Quick demo, with samples still
        // kept up to 20 s.
        QVERIFY(crashedRun(QStringLiteral("Overnight"), 12 * 3600, 20));
        const CliResult refused = runCli(m_dir.path(), {"run", "--resume", "--test", "Overnight", "--simulate"});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("can only be ended")), qPrintable(refused.err));
        // A refused resume leaves the run open and still listed.
        QVERIFY(runCli(m_dir.path(), {"runs", "--interrupted"}).out.startsWith(QStringLiteral("Overnight | ")));

        const CliResult ended = runCli(m_dir.path(), {"runs", "--end", "--test", "Overnight"});
        QVERIFY2(ended.exitCode == 0, qPrintable(ended.err));
        // Empty output means no interrupted run remains; Crashed was already resumed above.
        QCOMPARE(runCli(m_dir.path(), {"runs", "--interrupted"}).out, QString());
        // The second column is an SQLite comparison, 1 or 0. The expected 0 means the end time was
        // set apart from the start.
        const QStringList record =
            sql(m_dir.path(),
                {QStringLiteral("SELECT r.END_REASON, r.END_TIME = r.START_TIME FROM RUN_RECORD r JOIN TEST_INFO t ON "
                                "t.TEST_ID = r.TEST_ID WHERE t.TEST_NAME = 'Overnight'")});
        // Ended as interrupted at its last sample, after its start.
        QCOMPARE(record, QStringList{QStringLiteral("interrupted|0")});
        // Ending again fails with code 1, since no open run is left.
        QCOMPARE(runCli(m_dir.path(), {"runs", "--end", "--test", "Overnight"}).exitCode, 1);
    }
};

QTEST_GUILESS_MAIN(TestResumeCli)
#include "tst_resumecli.moc"
