// The report save dialogs list folders without opening the files in them:
// an open and close of KX720pH.db anywhere in the process drops SQLite's
// POSIX locks, and another program then deletes the WAL the station still
// writes into.
#include "../reportfixture.h"
#include "reports/briefreport.h"
#include "reports/ui/briefreportui.h"
#include "reports/ui/datareportjob.h"
#include "reports/ui/excelexportjob.h"
#include "reports/ui/reportcommands.h"
#include "reports/ui/reportfiledialog.h"
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace store;

using namespace reports;
using namespace reports::ui;

namespace {

// Whether this process holds a POSIX lock on the file (from /proc/locks,
// which is read, unlike the database, without touching its locks).
bool holdsLock(const QString &path)
{
    struct stat st
    {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QString self = QString::number(::getpid());
    const QString inode = QStringLiteral(":%1").arg(quint64(st.st_ino));
    for (const QByteArray &line : locks.readAll().split('\n')) {
        // "1: POSIX  ADVISORY  READ 1234 08:01:5678 128 128"
        const QStringList f = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
        if (f.size() >= 6 && f.at(1) == QLatin1String("POSIX") && f.at(4) == self && f.at(5).endsWith(inode))
            return true;
    }
    return false;
}

// Runs the sqlite3 shell on the database as another program would.
QString sqliteShell(const QString &database, const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {database, sql});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

enum class Dialog { Excel, Brief, DataReport };

} // namespace

Q_DECLARE_METATYPE(Dialog)

class TestReportFileDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            QSKIP("the sqlite3 shell is not installed (scripts/install-deps.sh installs it)");
    }

    void stationKeepsItsLocks_data()
    {
        QTest::addColumn<Dialog>("kind");
        QTest::newRow("Export Excel") << Dialog::Excel;
        QTest::newRow("brief report") << Dialog::Brief;
        QTest::newRow("data report PDF") << Dialog::DataReport;
    }

    void stationKeepsItsLocks()
    {
        QFETCH(Dialog, kind);
        QTemporaryDir station;
        const QString file = station.filePath(QStringLiteral("KX720pH.db"));
        DatabaseConnection app(DatabaseConfig::sqlite(file));
        QVERIFY2(app.open(), qPrintable(app.lastError()));
        TestInfoRow info;
        info.testName = QStringLiteral("Borate XL");
        std::vector<TestResultRow> samples;
        const qint64 count = kind == Dialog::DataReport ? DataReportJob::previewLimit + 1 : 3;
        for (qint64 i = 0; i < count; ++i)
            samples.push_back(makeSample(1, 0, double(i), 70, 100, 40, 0, 7));
        info.testId = storeTest(&app, info, {}, samples);
        QVERIFY(QFile::exists(file + QStringLiteral("-wal")));
        QVERIFY(holdsLock(file));

        QWidget window;
        TestReportData data;
        data.info = info;
        QFileDialog *dialog = nullptr;
        switch (kind) {
        case Dialog::Excel:
            dialog = qobject_cast<QFileDialog *>(exportExcel(&window, app.config(), data)->dialog());
            break;
        case Dialog::Brief:
            dialog = qobject_cast<QFileDialog *>(saveBriefReport(&window, app.config(), data)->dialog());
            break;
        case Dialog::DataReport:
            dialog = qobject_cast<QFileDialog *>(showDataReport(&window, app.config(), info)->dialog());
            break;
        }
        QVERIFY(dialog);
        // It starts in the reports folder beside the database, not among the database files.
        QCOMPARE(dialog->directory().absolutePath(), station.filePath(QStringLiteral("Reports")));
        QVERIFY(QFileInfo(station.filePath(QStringLiteral("Reports"))).isDir());

        // The user goes to the station folder; the dialog lists it (icons
        // and types of KX720pH.db, -wal and -shm) and is cancelled.
        auto *model = dialog->findChild<QFileSystemModel *>();
        QVERIFY(model);
        QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
        dialog->setDirectory(station.path());
        QTRY_VERIFY_WITH_TIMEOUT(loaded.contains(QVariantList{station.path()}), 20000);
        dialog->reject();
        QVERIFY(holdsLock(file));

        // Another program opens and closes the database: while the station
        // holds its lock, that program is not the last one and leaves the WAL.
        QCOMPARE(sqliteShell(file, QStringLiteral("SELECT count(*) FROM TEST_INFO;")), QStringLiteral("1"));
        QVERIFY(QFile::exists(file + QStringLiteral("-wal")));

        // What the station writes afterwards is seen by a fresh reader.
        QSqlQuery edit(app.database());
        QVERIFY(edit.exec(QStringLiteral("UPDATE TEST_INFO SET SAFETY = 'edited after the dialog'")));
        QCOMPARE(sqliteShell(file, QStringLiteral("SELECT SAFETY FROM TEST_INFO;")),
                 QStringLiteral("edited after the dialog"));
    }
};

QTEST_MAIN(TestReportFileDialog)
#include "tst_reportfiledialog.moc"
