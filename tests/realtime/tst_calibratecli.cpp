// rovudaze-cli calibrate as a program: a standard or a simulated error it
// cannot judge is refused before the instrument turns and nothing is recorded.
#include "support/clirun.h"
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Recorded checks in the folder's database (0 also when the table is missing).
int recordedChecks(const QString &dir)
{
    // Stays -1 if the database does not open or the count query fails, so a caller comparing with
    // 0 fails then too.
    int n = -1;
    {
        // The connection name is fixed, and the handle lives only in this inner block. It is gone
        // before removeDatabase runs, and the name can be added again on the next call.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(QDir(dir).filePath(QStringLiteral("KX720pH.db")));
        if (db.open()) {
            QSqlQuery q(db);
            // A missing table counts as no checks recorded.
            if (!db.tables().contains(QStringLiteral("CALIBRATION_CHECK"), Qt::CaseInsensitive))
                n = 0;
            else if (q.exec(QStringLiteral("SELECT COUNT(*) FROM CALIBRATION_CHECK")) && q.next())
                n = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return n;
}

// The arguments every run shares. Each test appends the standard's certified value and the mode
// flags.
const QStringList kBase = {"calibrate", "--unit", "1", "--standard", "S60"};

} // namespace

class TestCalibrateCli : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // The refused rows and acceptedErrorIsJudged share this one initialised folder. Slots run in
    // declaration order, so the refused rows see 0 recorded checks before the accepted run adds
    // one.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const CliResult init = runCli(m_dir.path(), {"init"});
        QVERIFY2(init.exitCode == 0, qPrintable(init.err));
    }

    void refusedBeforeAnythingIsRecorded_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");
        // Every row simulates the instrument, so a refusal cannot come from a missing device. The
        // error must name the option at fault.
        const QStringList simulated{"--viscosity", "60@77", "--simulate"};
        QTest::newRow("torque-error nan") << simulated + QStringList{"--torque-error", "nan"} << "--torque-error";
        QTest::newRow("torque-error inf") << simulated + QStringList{"--torque-error", "inf"} << "--torque-error";
        QTest::newRow("torque-error -100") << simulated + QStringList{"--torque-error", "-100"} << "--torque-error";
        QTest::newRow("torque-error 1e9") << simulated + QStringList{"--torque-error", "1e9"} << "--torque-error";
        // A comma as the decimal mark is refused as well.
        QTest::newRow("torque-error 3,5") << simulated + QStringList{"--torque-error", "3,5"} << "--torque-error";
        QTest::newRow("standard of 1e-300 cP")
            << QStringList{"--viscosity", "1e-300@77", "--simulate"} << "--viscosity";
        QTest::newRow("standard of 0.5 cP") << QStringList{"--viscosity", "0.5@77", "--simulate"} << "--viscosity";
        QTest::newRow("standard of 1e300 cP") << QStringList{"--viscosity", "1e300@77", "--simulate"} << "--viscosity";
        QTest::newRow("standard nan") << QStringList{"--viscosity", "nan@77", "--simulate"} << "--viscosity";
    }
    void refusedBeforeAnythingIsRecorded()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        const CliResult r = runCli(m_dir.path(), kBase + arguments);
        // Exit code 2 marks a refused command; a check that runs ends with 0, as
        // acceptedErrorIsJudged expects.
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("rovudaze-cli calibrate: " + says), qPrintable(r.err));
        // No verdict is printed, which shows the check never ran.
        QVERIFY2(!r.out.contains("PASSED") && !r.out.contains("FAILED"), qPrintable(r.out));
        QCOMPARE(recordedChecks(m_dir.path()), 0);
    }

    // The unit's port from the station: an unusable ports.ini is refused
    // instead of opening the default device.
    void unusablePortFileRefused()
    {
        QTemporaryDir dir;
        QCOMPARE(runCli(dir.path(), {"init"}).exitCode, 0);
        QFile file(QDir(dir.path()).filePath("ports.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[ports]\n1 /dev/ttyUSB0\n");
        file.close();
        const CliResult r = runCli(dir.path(), kBase + QStringList{"--viscosity", "60@77"});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("ports.ini") && r.err.contains("line 2") && !r.err.contains("ttyS"), qPrintable(r.err));
        QCOMPARE(recordedChecks(dir.path()), 0);
    }

    // Within range the check runs and is recorded with its verdict.
    void acceptedErrorIsJudged()
    {
        const CliResult r =
            runCli(m_dir.path(), kBase + QStringList{"--viscosity", "60@77", "--simulate", "--torque-error", "3"});
        QVERIFY2(r.exitCode == 0 && r.out.contains("PASSED"), qPrintable(r.out + r.err));
        // Exactly one check in the shared folder, which holds only because none of the refused
        // rows recorded one.
        QCOMPARE(recordedChecks(m_dir.path()), 1);
    }
};

QTEST_GUILESS_MAIN(TestCalibrateCli)
#include "tst_calibratecli.moc"
