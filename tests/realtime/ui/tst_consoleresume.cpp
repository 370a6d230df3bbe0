// The console offering the station's interrupted tests: resumed on
// schedule on a simulated unit in virtual time, or ended where they stopped.
// A run is interrupted by dropping its engine between two ticks without its
// end, as a crash does.
#include "consoledriver.h"
#include "realtime/ui/interruptedtestsdialog.h"
#include "realtime/ui/livechart.h"
#include "rheology/rampanalysis.h"
#include "rheology/resultstablemodel.h"
#include "simbench.h"
#include "store/runrecords.h"
#include <QLineSeries>
#include <QTableWidget>
#include <cmath>

using namespace realtime;
using namespace sequences;
using namespace store;

using namespace console;
using namespace widgets;
using Step = TestSequence::Step;

namespace {

// The station's date and time: `now` set by the test, running on with the
// console's virtual clock.
struct StationTime
{
    explicit StationTime(Bench &bench) : m_bench(bench)
    {
        bench.wallClock = [this] { return now.addMSecs(m_bench.clock.nowMs() - m_setAtMs); };
    }
    void set(const QDateTime &when)
    {
        now = when;
        m_setAtMs = m_bench.clock.nowMs();
    }
    QDateTime now;

private:
    Bench &m_bench;
    qint64 m_setAtMs = 0;
};

InterruptedTestsDialog *openedDialog(RealTimeConsole *c)
{
    InterruptedTestsDialog *dialog = nullptr;
    // Offered once the console is on screen.
    [&] { QTRY_VERIFY((dialog = c->interruptedTestsDialog()) != nullptr); }();
    return dialog;
}

int rowOf(InterruptedTestsDialog *dialog, const QString &testName)
{
    for (int row = 0; row < dialog->testCount(); ++row)
        if (dialog->test(row).run.testName == testName)
            return row;
    return -1;
}

QString cell(InterruptedTestsDialog *dialog, int row, int column)
{
    const QTableWidgetItem *item = tableIn(dialog, "tblTests")->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

class TestConsoleResume : public QObject
{
    Q_OBJECT

private slots:
    // The console lists the interrupted test and resumes it on its unit:
    // the window shows it running with its stored samples and results, the
    // samples go on after the resume point only, and the chart draws no
    // line across the gap.
    void resumeOnSchedule()
    {
        Bench bench(twoRampSequence(), steadyInstrumentFor, {0, 2, 0, 0, 0, 0, 0, 0}, false);
        StationTime time(bench);
        DatabaseConnection *c = bench.db.connection();
        const TestInfoRow test = storeTest(c, QStringLiteral("Cut"));
        // Rotor 2 with bob 1: combination 2, which the resumed unit must use.
        QSqlQuery q(c->database());
        QVERIFY(q.exec(QStringLiteral("UPDATE TEST_INFO SET ROTOR_NO = 'R2' WHERE TEST_NAME = 'Cut'")));
        // Cut off after the first shear ramp, taken up 200 s later.
        QVERIFY(runAndDrop(c, test, QStringLiteral("Seq"), kResumeTestStart, 340500, 2));
        const std::vector<TestResultRow> before = storedSamples(c, test);
        QVERIFY(!before.empty());
        time.set(kResumeTestStart.addMSecs(340500 + 200000));
        bench.openConsole();

        InterruptedTestsDialog *dialog = openedDialog(bench.console.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Interrupted Tests"));
        QCOMPARE(dialog->testCount(), 1);
        const InterruptedTest &offered = dialog->test(0);
        QCOMPARE(cell(dialog, 0, InterruptedTestsDialog::ColTest), QStringLiteral("Cut"));
        QCOMPARE(cell(dialog, 0, InterruptedTestsDialog::ColUnit), QStringLiteral("2"));
        QCOMPARE(cell(dialog, 0, InterruptedTestsDialog::ColSequence), QStringLiteral("Seq"));
        QCOMPARE(offered.stoppedAt, before.back().resultTime);
        QCOMPARE(cell(dialog, 0, InterruptedTestsDialog::ColWhere), offered.whereText());
        // Counted from the last sample, not from the drop or the run's start.
        QCOMPARE(cell(dialog, 0, InterruptedTestsDialog::ColAgo),
                 agoText(qint64(std::floor(540.5 - before.back().resultTime))));
        QVERIFY(dialog->resumeButton(0)->isEnabled());
        QVERIFY(dialog->endButton(0)->isEnabled());
        QVERIFY(dialog->noteText(0).isEmpty());
        QVERIFY(!bench.console->unitWindow(2));

        dialog->resumeButton(0)->click();
        UnitWindow *w = bench.console->unitWindow(2);
        QVERIFY(w);
        QVERIFY(w->isRunning());
        QVERIFY(!visibleBox());
        // Every test settled: the list goes.
        QTRY_VERIFY(!bench.console->interruptedTestsDialog());
        QCOMPARE(textIn(w, "cmdStart_Stop"), QStringLiteral("Stop"));
        QCOMPARE(textIn(w, "lblTestName"), QStringLiteral("Cut"));
        QCOMPARE(textIn(w, "lblSelectSeq"), QStringLiteral("Seq"));
        QCOMPARE(w->link().rotorBob().combination, 2);
        QVERIFY(textIn(w, "lblProgress").startsWith(QStringLiteral("Step ")));
        // The chart and the results from the stored samples.
        QCOMPARE(liveChartIn(w)->buffer().size(), before.size());
        QCOMPARE(liveChartIn(w)->segments(LiveChart::Viscosity).size(), 1);
        rheology::ResultsTableModel expected;
        expected.setResultsGridHeader(UnitSystem::current());
        expected.showEvaluation(rheology::EvaluateRamps(w->engine().testInfo(), before), UnitSystem::current());
        QVERIFY(expected.rampRowCount() >= 1);
        QCOMPARE(w->resultsModel()->rampRowCount(), expected.rampRowCount());
        QCOMPARE(w->resultsModel()->rowCells(1), expected.rowCells(1));

        QVERIFY(bench.runUntil([&] { return !w->isRunning(); }, 3 * 3600));
        QCOMPARE(bench.instruments.at(2)->combination(), 2);
        QCOMPARE(textIn(w, "cmdStart_Stop"), QStringLiteral("Start"));

        RunRecords records(c);
        const QList<RunGap> gaps = records.gaps(test.testId);
        QCOMPARE(gaps.size(), 1);
        const RunGap gap = gaps.first();
        QCOMPARE(gap.from, before.back().resultTime);
        QVERIFY(gap.to >= (340500 + 200000) / 1000 + 10);
        const std::vector<TestResultRow> all = storedSamples(c, test);
        int after = 0;
        for (std::size_t i = 0; i < all.size(); ++i) {
            QVERIFY2(all[i].resultTime <= gap.from || all[i].resultTime >= gap.to, "a sample inside the gap");
            if (i > 0)
                QVERIFY2(all[i].resultTime > all[i - 1].resultTime, "a sample stored twice or out of order");
            after += all[i].resultTime >= gap.to;
        }
        QVERIFY(after >= 5);
        QCOMPARE(all.size(), before.size() + std::size_t(after));
        const QList<RunRecordRow> runs = records.runs(QStringLiteral("Cut"));
        QCOMPARE(runs.size(), 2);
        QCOMPARE(runs.at(0).endReason, QStringLiteral("completed"));
        QCOMPARE(runs.at(1).endReason, QStringLiteral("interrupted"));

        // Two lines per quantity, meeting nowhere inside the gap.
        QCOMPARE(liveChartIn(w)->buffer().size(), all.size());
        for (int s = 0; s < LiveChart::SeriesCount; ++s) {
            const QList<QLineSeries *> lines = liveChartIn(w)->segments(LiveChart::Series(s));
            QCOMPARE(lines.size(), 2);
            QCOMPARE(lines.at(0)->count(), int(before.size()));
            QCOMPARE(lines.at(0)->at(lines.at(0)->count() - 1).x(), gap.from / 60);
            QCOMPARE(lines.at(1)->at(0).x(), all.at(before.size()).resultTime / 60);
            QVERIFY(lines.at(1)->at(0).x() >= gap.to / 60);
            QCOMPARE(lines.at(0)->color(), lines.at(1)->color());
        }
        QVERIFY(!visibleBox());
    }

    // A test past its sequence's end is offered End only; End asks, then
    // records it as interrupted and it is never offered again. A test left
    // for later comes back only when a unit is added, and not while its
    // unit runs another test.
    void endLaterAndUnitsAdded()
    {
        Bench bench(twoRampSequence(), steadyInstrumentFor, {1, 2, 3, 4, 0, 0, 0, 0}, false);
        StationTime time(bench);
        DatabaseConnection *c = bench.db.connection();
        const TestInfoRow late = storeTest(c, QStringLiteral("Late"));
        const TestInfoRow fresh = storeTest(c, QStringLiteral("Fresh"));
        QVERIFY(runAndDrop(c, late, QStringLiteral("Seq"), kResumeTestStart, 450500, 1));
        QVERIFY(runAndDrop(c, fresh, QStringLiteral("Seq"), kResumeTestStart.addSecs(7200), 130500, 2));
        time.set(kResumeTestStart.addSecs(7200 + 400));
        bench.openConsole();
        RealTimeConsole *console = bench.console.get();

        InterruptedTestsDialog *dialog = openedDialog(console);
        QVERIFY(dialog);
        QCOMPARE(dialog->testCount(), 2);
        const int lateRow = rowOf(dialog, QStringLiteral("Late"));
        const int freshRow = rowOf(dialog, QStringLiteral("Fresh"));
        QCOMPARE(freshRow, 0); // newest first
        QCOMPARE(lateRow, 1);
        QVERIFY(!dialog->resumeButton(lateRow)->isEnabled());
        QVERIFY(dialog->endButton(lateRow)->isEnabled());
        QVERIFY2(dialog->noteText(lateRow).contains(QStringLiteral("would have ended")),
                 qPrintable(dialog->noteText(lateRow)));
        QVERIFY(dialog->resumeButton(freshRow)->isEnabled());
        QCOMPARE(cell(dialog, freshRow, InterruptedTestsDialog::ColAgo),
                 agoText(400 - qint64(storedSamples(c, fresh).back().resultTime)));
        QCOMPARE(cell(dialog, lateRow, InterruptedTestsDialog::ColUnit), QStringLiteral("1"));

        // End asks first; Cancel changes nothing.
        RunRecords records(c);
        dialog->endButton(lateRow)->click();
        QVERIFY(answerBox(QMessageBox::Cancel).startsWith(QStringLiteral("End the test \"Late\" here?")));
        QCOMPARE(records.interrupted().size(), 2);
        QCOMPARE(dialog->outcome(lateRow), InterruptedTestsDialog::Outcome::Pending);
        dialog->endButton(lateRow)->click();
        QVERIFY(!answerBox(QMessageBox::Ok).isEmpty());
        QCOMPARE(dialog->outcome(lateRow), InterruptedTestsDialog::Outcome::Ended);
        QVERIFY(!dialog->endButton(lateRow)->isEnabled());
        const RunRecordRow ended = records.runs(QStringLiteral("Late")).first();
        QCOMPARE(ended.endReason, QStringLiteral("interrupted"));
        // Recorded where it stopped, not when it was ended.
        QCOMPARE(ended.endTime, kResumeTestStart.addSecs(qint64(storedSamples(c, late).back().resultTime)));
        QCOMPARE(records.interrupted().size(), 1);
        QVERIFY(console->interruptedTestsDialog()); // "Fresh" is still open

        // The schedule runs past the end meanwhile: the engine refuses and
        // says why; the unit was added all the same, without a new offer.
        time.set(kResumeTestStart.addSecs(7200 + 3 * 3600));
        dialog->resumeButton(freshRow)->click();
        QVERIFY2(answerBox(QMessageBox::Ok).contains(QStringLiteral("can only be ended")), "no refusal shown");
        QVERIFY(console->unitWindow(2));
        QVERIFY(!console->unitWindow(2)->isRunning());
        QCOMPARE(dialog->outcome(freshRow), InterruptedTestsDialog::Outcome::Pending);
        QCOMPARE(console->findChildren<InterruptedTestsDialog *>().size(), 1);

        // Later: the list goes and stays gone.
        buttonIn(dialog, "cmdLater")->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bench.clock.advance(5000);
        QVERIFY(!console->interruptedTestsDialog());
        QVERIFY(console->findChildren<InterruptedTestsDialog *>().isEmpty());

        // Adding a unit offers what is left: "Fresh" only, now End only.
        QVERIFY(bench.add(3));
        dialog = console->interruptedTestsDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->testCount(), 1);
        QCOMPARE(dialog->test(0).run.testName, QStringLiteral("Fresh"));
        QVERIFY(!dialog->resumeButton(0)->isEnabled());
        buttonIn(dialog, "cmdLater")->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // While unit 2 runs another test, adding a unit leaves "Fresh" out.
        QVERIFY(startTest(console->unitWindow(2), QStringLiteral("Seq"), {QStringLiteral("Other")}));
        QVERIFY(bench.add(4));
        QVERIFY(!console->interruptedTestsDialog());
        QCOMPARE(records.interrupted().size(), 1);
    }

    // While the list waits, its "ago" goes on counting; "Resume all" takes
    // up every test it can in list order, and a unit's older test waits.
    void agoCountsOnAndResumeAll()
    {
        Bench bench(twoRampSequence(), steadyInstrumentFor, {1, 2, 0, 0, 0, 0, 0, 0}, false);
        StationTime time(bench);
        DatabaseConnection *c = bench.db.connection();
        const TestInfoRow newest = storeTest(c, QStringLiteral("Newest on 1"));
        const TestInfoRow other = storeTest(c, QStringLiteral("On 2"));
        const TestInfoRow oldest = storeTest(c, QStringLiteral("Oldest on 1"));
        QVERIFY(runAndDrop(c, newest, QStringLiteral("Seq"), kResumeTestStart.addSecs(300), 130500, 1));
        QVERIFY(runAndDrop(c, other, QStringLiteral("Seq"), kResumeTestStart.addSecs(200), 130500, 2));
        QVERIFY(runAndDrop(c, oldest, QStringLiteral("Seq"), kResumeTestStart, 130500, 1));
        time.set(kResumeTestStart.addSecs(600));
        bench.openConsole();
        RealTimeConsole *console = bench.console.get();
        InterruptedTestsDialog *dialog = openedDialog(console);
        QVERIFY(dialog);
        QCOMPARE(dialog->testCount(), 3);
        QList<qint64> agoAtOpen;
        for (int row = 0; row < 3; ++row)
            agoAtOpen << dialog->test(row).agoSeconds;
        bench.clock.advance(5 * 60 * 1000);
        for (int row = 0; row < 3; ++row)
            QCOMPARE(cell(dialog, row, InterruptedTestsDialog::ColAgo), agoText(agoAtOpen[row] + 5 * 60));

        QVERIFY(buttonIn(dialog, "cmdResumeAll")->isEnabled());
        buttonIn(dialog, "cmdResumeAll")->click();
        const int newestRow = rowOf(dialog, QStringLiteral("Newest on 1"));
        const int otherRow = rowOf(dialog, QStringLiteral("On 2"));
        const int oldestRow = rowOf(dialog, QStringLiteral("Oldest on 1"));
        QCOMPARE(dialog->outcome(newestRow), InterruptedTestsDialog::Outcome::Resumed);
        QCOMPARE(dialog->outcome(otherRow), InterruptedTestsDialog::Outcome::Resumed);
        QCOMPARE(dialog->outcome(oldestRow), InterruptedTestsDialog::Outcome::Pending);
        QVERIFY(!visibleBox());
        QCOMPARE(textIn(console->unitWindow(1), "lblTestName"), QStringLiteral("Newest on 1"));
        QCOMPARE(textIn(console->unitWindow(2), "lblTestName"), QStringLiteral("On 2"));
        QVERIFY(console->unitWindow(1)->isRunning() && console->unitWindow(2)->isRunning());
        // Only End is left for the waiting test: nothing more to resume.
        QVERIFY(!buttonIn(dialog, "cmdResumeAll")->isEnabled());
        QVERIFY(dialog->endButton(oldestRow)->isEnabled());
        QCOMPARE(console->interruptedTestsDialog(), dialog);
    }

    // Two tests interrupted on one unit: resuming one leaves the other End
    // only, saying the unit is busy; ending it settles the list, which closes.
    void secondTestOfABusyUnitWaits()
    {
        Bench bench(twoRampSequence(), steadyInstrumentFor, {1, 0, 0, 0, 0, 0, 0, 0}, false);
        StationTime time(bench);
        DatabaseConnection *c = bench.db.connection();
        const TestInfoRow first = storeTest(c, QStringLiteral("First"));
        const TestInfoRow second = storeTest(c, QStringLiteral("Second"));
        QVERIFY(runAndDrop(c, first, QStringLiteral("Seq"), kResumeTestStart, 130500, 1));
        QVERIFY(runAndDrop(c, second, QStringLiteral("Seq"), kResumeTestStart.addSecs(300), 130500, 1));
        time.set(kResumeTestStart.addSecs(600));
        bench.openConsole();
        RealTimeConsole *console = bench.console.get();

        InterruptedTestsDialog *dialog = openedDialog(console);
        QVERIFY(dialog);
        QCOMPARE(dialog->testCount(), 2);
        const int secondRow = rowOf(dialog, QStringLiteral("Second"));
        const int firstRow = rowOf(dialog, QStringLiteral("First"));
        QVERIFY(dialog->resumeButton(firstRow)->isEnabled());
        dialog->resumeButton(secondRow)->click();
        QVERIFY(console->unitWindow(1) && console->unitWindow(1)->isRunning());
        QCOMPARE(textIn(console->unitWindow(1), "lblTestName"), QStringLiteral("Second"));
        QCOMPARE(dialog->outcome(secondRow), InterruptedTestsDialog::Outcome::Resumed);
        QVERIFY(!dialog->resumeButton(firstRow)->isEnabled());
        QVERIFY(dialog->endButton(firstRow)->isEnabled());
        QVERIFY2(dialog->noteText(firstRow).startsWith(QStringLiteral("Unit 1 is running the test \"Second\"")),
                 qPrintable(dialog->noteText(firstRow)));

        dialog->endButton(firstRow)->click();
        QVERIFY(!answerBox(QMessageBox::Ok).isEmpty());
        QTRY_VERIFY(!console->interruptedTestsDialog());
        RunRecords records(c);
        QVERIFY(records.interrupted().isEmpty());
        QCOMPARE(records.runs(QStringLiteral("First")).first().endReason, QStringLiteral("interrupted"));
        QVERIFY(console->unitWindow(1)->isRunning());
    }
};

QTEST_MAIN(TestConsoleResume)
#include "tst_consoleresume.moc"
