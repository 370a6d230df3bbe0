// Opening a saved test in the review panel against just reading its samples,
// for 10 000, 100 000 and 1 000 000 samples; then opening it the way the
// main window does (samples read on a worker thread) with the longest gap
// the window's event loop saw meanwhile (a 10 ms timer measuring its gaps). Each measurement runs in a
// fresh child process so that its peak memory is its own.
//   bench_open_test_ui [--open-only] [samples...]   the table (default sizes);
//                                              --open-only leaves out the chart
//                                              type and log axis after the open
//   bench_open_test_ui --child read|open|open-only DB   one measurement
//   bench_open_test_ui --make DB SAMPLES       only the database (for profiling)
#include "review/reviewsession.h"
#include "rheology/vectorstate.h"
#include "review/ui/chart2dview.h"
#include "review/ui/reviewpanel.h"
#include "store/databaseconnection.h"
#include "store/testinfotable.h"
#include "store/testresulttable.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QLineSeries>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <sys/resource.h>

using namespace store;

namespace {

const QString kTestName = QStringLiteral("Bench run");

long peakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A long test as a unit stores it: steps of ordinary samples, each closed
// by a 10-point shear ramp.
bool makeDatabase(const QString &file, int samples, QTextStream &err)
{
    DatabaseConnection c(DatabaseConfig::sqlite(file));
    if (!c.open()) {
        err << c.lastError() << "\n";
        return false;
    }
    TestInfoRow info;
    info.testName = kTestName;
    info.testTime = QDateTime::currentDateTime();
    info.bobRadius = 1.7245;
    const qint64 testId = TestInfoTable(&c).insert(info);
    const int key = c.beginTransaction();
    TestResultTable results(&c);
    TestResultRow r;
    const int perStep = 990, rampPoints = 10;
    for (int i = 0; i < samples; ++i) {
        const int step = i / (perStep + rampPoints);
        const int within = i % (perStep + rampPoints);
        const bool ramp = within >= perStep;
        r.testId = double(testId);
        r.rampNo = step + 1;
        r.rampStepNo = ramp ? within - perStep + 1 : 0;
        r.typeId = ramp ? 1 : 0;
        r.resultTime = 10.0 * i;
        r.sampleTemp = 80 + 120 * std::sin(i * 1e-5) * std::sin(i * 1e-5) + 0.3 * std::sin(i * 0.7);
        r.shearRate = ramp ? 300 - 25 * (within - perStep) : 100 + 0.1 * (i % 13);
        r.shearStress =
            ramp ? 4.788 * std::pow(r.shearRate, 0.55) : 40 + 10 * std::sin(i * 3e-5) + (i % 4999 == 0 ? 60 : 0);
        r.pH = 7 + 0.5 * std::sin(i * 2e-5);
        results.insert(r);
    }
    c.commitTransaction(key);
    return true;
}

int child(const QString &what, const QString &file)
{
    QTextStream out(stdout);
    DatabaseConnection c(DatabaseConfig::sqlite(file));
    if (!c.open())
        return 2;
    if (what == QLatin1String("read")) {
        const qint64 testId = TestInfoTable(&c).find(kTestName).value_or(TestInfoRow{}).testId;
        QElapsedTimer t;
        t.start();
        const auto rows = TestResultTable::readSamples(&c, testId);
        const double ms = t.nsecsElapsed() / 1e6;
        out << "ms=" << ms << " peak_kb=" << peakKb() << " samples=" << rows.size() << "\n";
        return 0;
    }
    // The bare read first, in the same process and on the same connection,
    // so that both figures see the same machine load and file cache.
    double bareRead = 0;
    {
        const qint64 testId = TestInfoTable(&c).find(kTestName).value_or(TestInfoRow{}).testId;
        QElapsedTimer t;
        t.start();
        const auto rows = TestResultTable::readSamples(&c, testId);
        bareRead = t.nsecsElapsed() / 1e6;
    }
    review::ReviewPanel panel(&c);
    panel.resize(1280, 800);
    panel.show();
    panel.grab();
    QElapsedTimer t;
    t.start();
    if (!panel.openTestByName(kTestName).ok())
        return 3;
    const double opened = t.nsecsElapsed() / 1e6;
    panel.grab(); // the charts drawn on screen
    const double shown = t.nsecsElapsed() / 1e6;
    const qsizetype drawn = panel.chart2D()->lineSeries().first()->count();
    // Responsiveness afterwards: a repaint, another chart type, a log axis.
    t.restart();
    panel.grab();
    const double repaint = t.nsecsElapsed() / 1e6;
    double typeSwitch = -1;
    double logAxis = -1;
    if (what != QLatin1String("open-only")) {
        t.restart();
        panel.selectChartType(3);
        panel.grab();
        typeSwitch = t.nsecsElapsed() / 1e6;
        t.restart();
        panel.setXScale(review::AxisScale::Log);
        panel.grab();
        logAxis = t.nsecsElapsed() / 1e6;
    }
    // On the worker, as the main window opens: how long until the charts
    // are drawn, and the longest the event loop went without a turn.
    panel.closeTest();
    panel.setXScale(review::AxisScale::Linear);
    panel.grab();
    // The same timer over a second with nothing to do: the gaps a loaded
    // machine gives any event loop, for comparison.
    double idleStall = 0;
    {
        QEventLoop loop;
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
            idleStall = std::max(idleStall, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        sinceTick.start();
        ticker.start();
        loop.exec();
    }
    double longestStall = 0;
    double asyncShown = 0;
    double delivery = 0; // from the tick before the test came in to its charts set up
    double asyncPaint = 0;
    {
        QEventLoop loop;
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
            longestStall = std::max(longestStall, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        bool ok = false;
        QObject::connect(&panel, &review::ReviewPanel::openFinished, &loop, [&](const review::ReviewOutcome &o) {
            ok = o.ok();
            delivery = sinceTick.nsecsElapsed() / 1e6;
            QElapsedTimer paint;
            paint.start();
            panel.grab();
            asyncPaint = paint.nsecsElapsed() / 1e6;
            asyncShown = t.nsecsElapsed() / 1e6;
            longestStall = std::max(longestStall, sinceTick.nsecsElapsed() / 1e6);
            loop.quit();
        });
        t.restart();
        sinceTick.start();
        ticker.start();
        if (!panel.startOpening(kTestName).ok())
            return 3;
        loop.exec();
        if (!ok)
            return 3;
    }
    const qsizetype asyncDrawn = panel.chart2D()->lineSeries().first()->count();
    out << "async_ms=" << asyncShown << " stall_ms=" << longestStall << " idle_stall_ms=" << idleStall
        << " delivery_ms=" << delivery << " async_paint_ms=" << asyncPaint << " async_drawn=" << asyncDrawn << " ";
    out << "read_ms=" << bareRead << " ms=" << shown << " opened_ms=" << opened << " repaint_ms=" << repaint
        << " type_ms=" << typeSwitch << " log_ms=" << logAxis << " peak_kb=" << peakKb() << " drawn=" << drawn << "\n";
    return 0;
}

QMap<QString, double> runChild(const QString &what, const QString &file)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), what, file});
    p.waitForFinished(-1);
    QMap<QString, double> values;
    for (const QString &field : QString::fromUtf8(p.readAllStandardOutput()).simplified().split(' ')) {
        const int eq = field.indexOf('=');
        if (eq > 0)
            values.insert(field.left(eq), field.mid(eq + 1).toDouble());
    }
    return values;
}

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // As the application does (src/main.cpp).
    rheology::clearUpperVectorStateOnEveryWake();
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--child"))
        return child(args[2], args[3]);
    if (args.size() == 4 && args[1] == QLatin1String("--make")) {
        QTextStream err(stderr);
        return makeDatabase(args[2], args[3].toInt(), err) ? 0 : 1;
    }

    QList<int> sizes;
    bool openOnly = false;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--open-only"))
            openOnly = true;
        else
            sizes << args[i].toInt();
    }
    if (sizes.isEmpty())
        sizes = {10000, 100000, 1000000};
    const int repeats = 3;

    QTextStream out(stdout);
    out << "Opening a saved test in the review panel (offscreen; SQLite; median of " << repeats << ")\n";
    out << "| samples | bare read | open on a worker, charts drawn | ratio | longest event-loop stall while opening "
           "| of which taking the test in | of which painting | longest gap of an idle event loop | blocking open, "
           "charts drawn | ratio "
           "| another chart type | log x axis | peak memory, bare read | peak memory, open | points drawn per line |\n";
    out << "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    out.flush();
    for (int n : sizes) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("KX720pH.db"));
        if (!makeDatabase(file, n, out))
            return 1;
        QVector<double> read, async, asyncRatio, stall, delivery, asyncPaint, idle, open, ratio, type, log, readKb,
            openKb, drawn;
        for (int i = 0; i < repeats; ++i) {
            const auto r = runChild(QStringLiteral("read"), file);
            const auto o = runChild(openOnly ? QStringLiteral("open-only") : QStringLiteral("open"), file);
            if (!r.contains("ms") || !o.contains("ms") || o["async_drawn"] != o["drawn"]) {
                out << "measurement failed for " << n << " samples\n";
                return 1;
            }
            read << o["read_ms"];
            async << o["async_ms"];
            asyncRatio << o["async_ms"] / o["read_ms"];
            stall << o["stall_ms"];
            delivery << o["delivery_ms"];
            asyncPaint << o["async_paint_ms"];
            idle << o["idle_stall_ms"];
            open << o["ms"];
            ratio << o["ms"] / o["read_ms"];
            type << o["type_ms"];
            log << o["log_ms"];
            readKb << r["peak_kb"];
            openKb << o["peak_kb"];
            drawn << o["drawn"];
        }
        out << QStringLiteral("| %1 | %2 ms | %3 ms | %4 | %5 ms | %6 ms | %7 ms | ")
                   .arg(n)
                   .arg(median(read), 0, 'f', 0)
                   .arg(median(async), 0, 'f', 0)
                   .arg(median(asyncRatio), 0, 'f', 2)
                   .arg(median(stall), 0, 'f', 0)
                   .arg(median(delivery), 0, 'f', 0)
                   .arg(median(asyncPaint), 0, 'f', 0);
        const auto msText = [](double ms) {
            return ms < 0 ? QStringLiteral("-") : QStringLiteral("%1 ms").arg(ms, 0, 'f', 0);
        };
        out << QStringLiteral("%1 ms | %2 ms | %3 | %4 | %5 | %6 MB | %7 MB | %8 |\n")
                   .arg(median(idle), 0, 'f', 0)
                   .arg(median(open), 0, 'f', 0)
                   .arg(median(ratio), 0, 'f', 2)
                   .arg(msText(median(type)))
                   .arg(msText(median(log)))
                   .arg(median(readKb) / 1024, 0, 'f', 0)
                   .arg(median(openKb) / 1024, 0, 'f', 0)
                   .arg(median(drawn), 0, 'f', 0);
        out.flush();
    }
    return 0;
}
