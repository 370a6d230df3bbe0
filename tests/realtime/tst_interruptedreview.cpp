// A test cut off between two ticks and resumed on schedule, in virtual time,
// then opened for review and reported from the command line: the lines
// against time break at its one gap, and the three reports list it.
#include "review/chartseries.h"
#include "review/openedtest.h"
#include "store/runrecords.h"
#include "support/clirun.h"
#include "support/run/runfixture.h"
#include "reports/xlsxsheet.h"
#include <QProcess>
#include <QtTest>

using namespace store;

namespace {

// The C locale's dates: "2 Mar 2026 08:02:10".
QProcessEnvironment cLocale()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child inherits the rest of the test's environment; only LC_ALL is forced, so its dates
    // match the output of clockText.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return environment;
}

QString readText(const QString &file)
{
    QFile f(file);
    // An unreadable file gives an empty string, so the failure shows up in the line checks that
    // follow, with the text printed.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString pdfFlowText(const QString &file)
{
    QProcess p;
    // With -raw and "-" as the output file, pdftotext writes the text to stdout in the order it
    // was drawn. simplified() then collapses line breaks so table rows can be matched as one
    // string.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), file, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

QString clockText(const QDateTime &t)
{
    // This format must match the C-locale dates the reports print.
    return QLocale::c().toString(t, QStringLiteral("d MMM yyyy HH:mm:ss"));
}

} // namespace

class TestInterruptedReview : public QObject
{
    Q_OBJECT

private slots:
    void chartsAndReportsShowTheGap()
    {
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.skipReason()));
        DatabaseConnection *connection = db.connection();
        storeSequence(connection, twoRampSequence());
        const TestInfoRow test = storeTest(connection, QStringLiteral("Cut"));
        // The second run's wall clock starts 330.5 s plus 40.3 s after the first start, so the
        // recorded gap must end no earlier than 370.8 s.
        const qint64 killMs = 330500; // within a shear ramp
        const qint64 downMs = 40300;
        {
            SimulatedUnit unit(connection, 1, steadyInstrument());
            unit.engine->setWallClock(wallClockFollowing(unit.clock, kResumeTestStart));
            QVERIFY(unit.engine->start(QStringLiteral("Seq"), test));
            unit.clock.advance(killMs);
            QVERIFY(unit.engine->isRunning());
        } // dropped without its end: what a crash leaves
        // The number of samples the first run stored; samples[before] is therefore the first one
        // written after the resume.
        const qsizetype before = qsizetype(storedSamples(connection, test).size());
        QVERIFY(before > 2);

        RunRecords records(connection);
        QCOMPARE(records.interrupted().size(), 1);
        {
            SimulatedUnit unit(connection, 1, steadyInstrument());
            unit.engine->setWallClock(wallClockFollowing(unit.clock, kResumeTestStart.addMSecs(killMs + downMs)));
            QString error;
            QVERIFY2(unit.engine->resume(records.interrupted().first(), &error), qPrintable(error));
            unit.runUntilIdle(6 * 3600);
            QVERIFY(!unit.engine->isRunning());
        }
        const std::vector<TestResultRow> samples = storedSamples(connection, test);
        QVERIFY(qsizetype(samples.size()) > before + 10);
        const QList<RunGap> recorded = records.gaps(test.testId);
        QCOMPARE(recorded.size(), 1);
        const double from = recorded.first().from;
        const double to = recorded.first().to;
        // The gap starts exactly at the last sample before the crash, and the first resumed sample
        // lies at or after its end.
        QCOMPARE(samples[before - 1].resultTime, from);
        QVERIFY(samples[before].resultTime >= to);
        QVERIFY(to >= (killMs + downMs) / 1000.0);

        // Review: opened with its gap, and every line against time breaks
        // between the last sample before it and the first after it.
        review::OpenedTest opened;
        QVERIFY(review::loadOpenedTest(connection, QStringLiteral("Cut"), opened));
        QCOMPARE(opened.gaps.size(), 1);
        const RunGap gap = opened.gaps.first();
        QCOMPARE(gap.from, from);
        QCOMPARE(gap.to, to);
        // The wall time of the gap's start is the test start plus from, rounded to whole
        // milliseconds.
        QCOMPARE(gap.fromTime, kResumeTestStart.addMSecs(std::llround(from * 1000)));
        for (int type : {review::ViscTempTime, review::StressTime, review::ViscTime}) {
            const review::Chart2D c =
                review::buildChart2D(type, opened.samples, 1, review::DataFilter::All, opened.name(), opened.gaps);
            for (const review::Subset2D &s : c.subsets)
                QCOMPARE(s.breaks, QVector<qsizetype>{before});
        }

        // Reports from the command line, on the database as the run left it.
        const QString dir = db.dir();
        CliResult r = runCli(dir, {"report", "brief", "--test", "Cut", "--text", "brief.txt"}, cLocale());
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QStringList lines = readText(QDir(dir).filePath(QStringLiteral("brief.txt"))).split(QLatin1Char('\n'));
        const qsizetype title = lines.indexOf(QStringLiteral("Interruptions"));
        QVERIFY2(title > 0, qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY(title < lines.indexOf(
                    QStringLiteral("Additives              Concentration           Units          Lot Number")));
        // The duration is rounded to whole seconds and printed as hh:mm:ss; for example, 43 s
        // gives "00:00:43".
        const qint64 seconds = qint64(std::llround(to - from));
        const QString duration =
            QString::asprintf("%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
        // The row is split on runs of spaces: row number, start and end in minutes, duration, then
        // two dates of four tokens each, which are rejoined below. A start at 330 s gives "005.50"
        // from %06.2f.
        const QStringList row = lines.at(title + 3).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QCOMPARE(row.mid(0, 4),
                 QStringList(
                     {"01", QString::asprintf("%06.2f", from / 60), QString::asprintf("%06.2f", to / 60), duration}));
        QCOMPARE(row.mid(4).join(QLatin1Char(' ')),
                 clockText(kResumeTestStart.addSecs(qint64(from))) + QLatin1Char(' ')
                     + clockText(kResumeTestStart.addSecs(qint64(to))));
        QCOMPARE(lines.count(QStringLiteral("Interruptions")), 1);
        // Only one interruption row may follow the column headers.
        QVERIFY(!lines.at(title + 4).startsWith(QStringLiteral("02")));

        r = runCli(dir, {"report", "brief", "--test", "Cut", "--pdf", "brief.pdf"}, cLocale());
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QString briefPdf = pdfFlowText(QDir(dir).filePath(QStringLiteral("brief.pdf")));
        // In the flowed PDF text the section reads: title, column headers, the same row as in the
        // text report, then the next section's heading.
        const QString briefRow = QStringLiteral("Interruptions No. From (min) To (min) Duration From To ")
            + lines.at(title + 3).simplified() + QStringLiteral(" Additives");
        QVERIFY2(briefPdf.contains(briefRow), qPrintable(briefRow + QStringLiteral("\n") + briefPdf));

        r = runCli(dir, {"report", "excel", "--test", "Cut", "--out", "detail.xlsx"}, cLocale());
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        XlsxSheet sheet;
        QVERIFY2(sheet.load(QDir(dir).filePath(QStringLiteral("detail.xlsx"))), qPrintable(sheet.error()));
        QCOMPARE(sheet.text("A12"), QStringLiteral("Interruptions"));
        QCOMPARE(sheet.number("B13"), from / 60);
        QCOMPARE(sheet.number("C13"), to / 60);
        // The duration cell holds a fraction of a day, the spreadsheet time form: for example, 43
        // s is stored as 43 / 86400.
        QCOMPARE(sheet.number("D13"), seconds / 86400.0);
        // A14 stays empty, between the single interruption row and the Additives section at A15.
        QVERIFY(!sheet.has("A14"));
        QCOMPARE(sheet.text("A15"), QStringLiteral("Additives"));

        r = runCli(dir, {"report", "data", "--test", "Cut", "--pdf", "data.pdf"}, cLocale());
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QString flow = pdfFlowText(QDir(dir).filePath(QStringLiteral("data.pdf")));
        // The data report writes the interruption as one sentence, with minutes to two decimals
        // and the same duration and dates.
        const QString expected = QStringLiteral("INTERRUPTION 1: %1 to %2 min, %3 (%4 to %5)")
                                     .arg(QString::number(from / 60, 'f', 2), QString::number(to / 60, 'f', 2),
                                          duration, clockText(kResumeTestStart.addSecs(qint64(from))),
                                          clockText(kResumeTestStart.addSecs(qint64(to))));
        QVERIFY2(flow.contains(expected), qPrintable(expected + QStringLiteral("\n") + flow));
        QVERIFY(!flow.contains(QStringLiteral("INTERRUPTION 2:")));
    }
};

QTEST_GUILESS_MAIN(TestInterruptedReview)
#include "tst_interruptedreview.moc"
