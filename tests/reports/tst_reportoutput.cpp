// A report never replaces the database it is made from: choosing
// KX720pH.db (or its -wal/-shm) as the output file is refused before
// anything is written.
#include "reportfixture.h"
#include "reports/briefreport.h"
#include "reports/csvexport.h"
#include "reports/excelreport.h"
#include "reports/paint/datareportpainter.h"
#include "reports/paint/textreportpainter.h"
#include "reports/samplesource.h"
#include "support/filesizelimit.h"
#include "support/testdatabase.h"
#include <QFile>
#include <QSqlQuery>
#include <QtTest>

using namespace store;

using namespace reports;

namespace {

// The five report writers under test, used as a data column so that each row picks one.
enum class Writer { Csv, Text, TextPdf, Excel, DataPdf };

// Writes one report of the chosen kind to file, using data and a one-sample source built fresh on
// each call, and hands back the writer's status unchanged.
ReportStatus write(Writer writer, const QString &file, const TestReportData &data)
{
    VectorSampleSource samples({makeSample(1, 0, 0, 70, 100, 40, 0, 7)});
    switch (writer) {
    case Writer::Csv:
        return writeSamplesCsv(file, samples);
    case Writer::Text:
        return writeTextReportFile(file, briefReportLines(data));
    case Writer::TextPdf:
        return writeTextReportPdf(file, briefReportLines(data));
    case Writer::Excel:
        return writeExcelDetailReport(file, data, samples);
    case Writer::DataPdf:
        return writeDataReportPdf(file, data.info, samples);
    }
    // Reached only for a value outside the enum, in which case it returns a default ReportStatus.
    return {};
}

} // namespace

// Lets QTest hold a Writer in a data column through addColumn and QFETCH.
Q_DECLARE_METATYPE(Writer)

class TestReportOutput : public QObject
{
    Q_OBJECT

private slots:
    void neverOntoTheDatabase_data()
    {
        QTest::addColumn<Writer>("writer");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("refused");
        QTest::newRow("csv onto the database") << Writer::Csv << QStringLiteral("KX720pH.db") << true;
        QTest::newRow("csv onto the WAL") << Writer::Csv << QStringLiteral("KX720pH.db-wal") << true;
        QTest::newRow("text onto the shared memory") << Writer::Text << QStringLiteral("KX720pH.db-shm") << true;
        QTest::newRow("text onto the database by a detour")
            << Writer::Text << QStringLiteral("Reports/../KX720pH.db") << true;
        QTest::newRow("brief PDF onto the database") << Writer::TextPdf << QStringLiteral("KX720pH.db") << true;
        QTest::newRow("spreadsheet onto the database") << Writer::Excel << QStringLiteral("KX720pH.db") << true;
        QTest::newRow("data PDF onto the database") << Writer::DataPdf << QStringLiteral("KX720pH.db") << true;
        QTest::newRow("csv beside the database") << Writer::Csv << QStringLiteral("KX720pH.csv") << false;
    }

    void neverOntoTheDatabase()
    {
        QFETCH(Writer, writer);
        QFETCH(QString, target);
        QFETCH(bool, refused);
        TestDatabase db;
        QVERIFY2(db.connection()->isOpen(), qPrintable(db.connection()->lastError()));
        // Reports must exist for "Reports/../KX720pH.db" to resolve to the database itself.
        QVERIFY(QDir(db.dir()).mkpath(QStringLiteral("Reports")));
        TestReportData data;
        data.info.testName = QStringLiteral("Borate XL");
        // The test is stored so that the database holds data and its -wal and -shm files exist
        // while db's connection stays open.
        data.info.testId = storeTest(db.connection(), data.info, {}, {makeSample(1, 0, 0, 70, 100, 40, 0, 7)});
        const QString file = QDir(db.dir()).filePath(target);
        // For a file that does not exist, such as KX720pH.csv, QFileInfo reports size 0.
        const qint64 sizeBefore = QFileInfo(file).size();

        const ReportStatus status = write(writer, file, data);
        // The one allowed row only has to succeed; nothing else is checked for it.
        if (!refused) {
            QVERIFY2(status.ok(), qPrintable(status.detail));
            return;
        }
        QCOMPARE(status.error, ReportError::CannotWrite);
        QVERIFY2(status.detail.contains(QStringLiteral("is the database")), qPrintable(status.detail));
        // An unchanged size shows that nothing was written. The update through the same connection
        // and the read through a second one then show that the database and its WAL still work.
        QCOMPARE(QFileInfo(file).size(), sizeBefore);
        // The station goes on writing into the same database.
        QSqlQuery q(db.connection()->database());
        QVERIFY(q.exec(QStringLiteral("UPDATE TEST_INFO SET SAFETY = 'after'")));
        auto reader = db.openAnother();
        QSqlQuery check(reader->database());
        QVERIFY(check.exec(QStringLiteral("SELECT SAFETY FROM TEST_INFO")) && check.next());
        QCOMPARE(check.value(0).toString(), QStringLiteral("after"));
    }

    // A disk that fills up while a report is written: a failure, and no
    // short file left where the report should be.
    void fullDiskIsAFailure_data()
    {
        QTest::addColumn<Writer>("writer");
        QTest::newRow("csv") << Writer::Csv;
        QTest::newRow("text") << Writer::Text;
        QTest::newRow("brief PDF") << Writer::TextPdf;
        QTest::newRow("data PDF") << Writer::DataPdf;
    }

    void fullDiskIsAFailure()
    {
        QFETCH(Writer, writer);
        QTemporaryDir dir;
        TestReportData data;
        data.info.testName = QStringLiteral("Borate XL");
        const QString file = dir.filePath(QStringLiteral("report.out"));
        ReportStatus status;
        {
            // The limit holds only inside this block, so it is lifted before the checks below run.
            // isActive() makes the test fail rather than pass when no limit could be set. The
            // Excel writer is not among these rows.
            FileSizeLimit full(40);
            QVERIFY(full.isActive());
            status = write(writer, file, data);
        }
        QCOMPARE(status.error, ReportError::CannotWrite);
        QVERIFY2(status.detail.contains(QStringLiteral("Cannot write")), qPrintable(status.detail));
        QVERIFY(!QFileInfo::exists(file));
        // Besides report.out, the folder must hold no files at all, hidden ones included, so no
        // half-written temporary file is left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    }

    // Once the database is closed the name is an ordinary file again.
    void closedDatabaseIsNoLongerGuarded()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("KX720pH.db"));
        {
            DatabaseConnection connection(DatabaseConfig::sqlite(file));
            QVERIFY(connection.open());
            // While the connection is open, the file counts as an open database. After the
            // connection's destructor runs at the end of the block, it no longer does.
            QVERIFY(DatabaseConnection::isOpenDatabaseFile(file));
        }
        QVERIFY(!DatabaseConnection::isOpenDatabaseFile(file));
    }
};

QTEST_MAIN(TestReportOutput)
#include "tst_reportoutput.moc"
