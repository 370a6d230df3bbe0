// The lab monitor under load: (1) the page data of a 10^6-sample test, as
// the browser fetches it over loopback; (2) 8 running units with a sample
// a second each, watched by 50 clients that poll as the page does:
// the server's CPU time per client and the delay from a stored sample to
// the client that sees it.
#include "monitor/monitorserver.h"
#include "realtime/clock.h"
#include "store/databaseconnection.h"
#include "store/runrecords.h"
#include "store/testinfotable.h"
#include "store/testresulttable.h"
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <sys/resource.h>

using namespace realtime;
using namespace store;

namespace {

QTextStream out(stdout);

// Sums user and system CPU time of the whole process from getrusage, adding whole seconds and
// microseconds separately. The server, the writer and every client run in this one process, so a
// difference of two calls covers all of them.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Inserts one test row, then `samples` result rows. In every block of 1000 samples, the last ten
// (within 990..999) form a ramp with typeId 1 and rampStepNo 1..10. Their shear rate falls by 25
// per point: i = 995 gives within 995, rampStepNo 6 and shear rate 300 - 125 = 175. Returns the
// new test id.
qint64 storeTest(DatabaseConnection *c, const QString &name, int samples)
{
    TestInfoRow info;
    info.testName = name;
    info.testTime = QDateTime::currentDateTime();
    info.bobRadius = 1.7245;
    const qint64 testId = TestInfoTable(c).insert(info);
    // All inserts share one transaction, which is committed with the key that beginTransaction
    // returned.
    const int key = c->beginTransaction();
    TestResultTable results(c);
    TestResultRow r;
    for (int i = 0; i < samples; ++i) {
        const int within = i % 1000;
        const bool ramp = within >= 990;
        r.testId = double(testId);
        r.rampNo = i / 1000 + 1;
        r.rampStepNo = ramp ? within - 989 : 0;
        r.typeId = ramp ? 1 : 0;
        // Sample i is stored at result time 10·i, so a test of 3000 samples ends at 29990.
        r.resultTime = 10.0 * i;
        r.sampleTemp = 80 + 120 * std::sin(i * 1e-5) * std::sin(i * 1e-5);
        r.shearRate = ramp ? 300 - 25 * (within - 990) : 100 + 0.1 * (i % 13);
        r.shearStress = ramp ? 4.788 * std::pow(r.shearRate, 0.55) : 40 + 10 * std::sin(i * 3e-5);
        r.pH = 7;
        results.insert(r);
    }
    c->commitTransaction(key);
    return testId;
}

// A minimal HTTP/1.1 client that keeps its connection and asks one GET at a time.
class Client : public QObject
{
public:
    // Starts connecting at once. The first GET goes out from the connected signal. Later GETs go
    // out only when ask is called again, which the body callbacks do through timers.
    Client(quint16 port, std::function<QByteArray()> nextPath, std::function<void(const QByteArray &)> onBody)
        : m_port(port),
          m_nextPath(std::move(nextPath)),
          m_onBody(std::move(onBody))
    {
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] { read(); });
        connect(&m_socket, &QTcpSocket::connected, this, [this] { ask(); });
        m_socket.connectToHost(QHostAddress::LocalHost, m_port);
    }
    void ask()
    {
        // Calls made before the connection is up, or while an answer is still awaited, are
        // dropped. So each client has at most one request in flight.
        if (m_socket.state() != QAbstractSocket::ConnectedState || m_busy)
            return;
        m_busy = true;
        m_socket.write("GET " + m_nextPath() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }
    bool busy() const { return m_busy; }

private:
    // Accumulates bytes until the blank line that ends the headers and then Content-Length bytes
    // of body are present. It reads the length from the text after "Content-Length: " up to that
    // line's CRLF, so "Content-Length: 42\r\n" gives 42. Only that one response is removed from
    // the buffer; any bytes after it stay for the next one.
    void read()
    {
        m_buffer += m_socket.readAll();
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const qsizetype at = m_buffer.indexOf("Content-Length: ");
        const qsizetype length = m_buffer.mid(at + 16, m_buffer.indexOf("\r\n", at) - at - 16).toLongLong();
        if (m_buffer.size() < end + 4 + length)
            return;
        const QByteArray body = m_buffer.mid(end + 4, length);
        m_buffer.remove(0, end + 4 + length);
        // Busy is cleared before the callback runs, so an ask made from the callback, or from a
        // timer it starts, is not ignored.
        m_busy = false;
        m_onBody(body);
    }
    quint16 m_port;
    std::function<QByteArray()> m_nextPath;
    std::function<void(const QByteArray &)> m_onBody;
    QTcpSocket m_socket;
    QByteArray m_buffer;
    bool m_busy = false;
};

// The million-sample test is written through a connection scoped to the block, so it is closed
// before a read-only connection serves the data. One client fetches the test once. The wall and
// CPU time are measured up to the arrival of the body, and the chart's point count is the length
// of its "samples" array.
void pageOfMillion(const QString &dir)
{
    const QString file = dir + QStringLiteral("/million.db");
    {
        DatabaseConnection c(DatabaseConfig::sqlite(file));
        c.open();
        storeTest(&c, QStringLiteral("Million"), 1000000);
    }
    DatabaseConfig config = DatabaseConfig::sqlite(file);
    config.readOnly = true;
    DatabaseConnection reader(config);
    reader.open();
    QtClock clock;
    monitor::MonitorServer server(&reader, &clock);
    QString error;
    // Port 0 lets the system choose a free port, which server.port() then reports to the clients.
    server.start({QHostAddress::LocalHost, 0, {}, {}}, &error);
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = cpuSeconds();
    qsizetype bytes = 0;
    int points = 0;
    bool done = false;
    Client client(
        server.port(), [] { return QByteArray("/api/tests/Million"); },
        [&](const QByteArray &body) {
            bytes = body.size();
            points = int(QJsonDocument::fromJson(body).object().value("samples").toArray().size());
            done = true;
            QCoreApplication::quit();
        });
    QCoreApplication::exec();
    out << "10^6-sample test page data: " << timer.elapsed() << " ms over loopback ("
        << qRound(1000 * (cpuSeconds() - cpuBefore)) << " ms CPU), " << bytes / 1024 << " KiB, " << points
        << " points on the chart" << (done ? "" : " (no answer)") << "\n";
    out.flush();
}

// Stores unitCount tests of 3000 samples each and marks each one running with a run record. A
// one-second timer then appends one sample to every test. The 50 simulated pages measure how long
// each new sample takes to reach them.
void liveLoad(const QString &dir, int unitCount, int clients, int seconds)
{
    const QString file = dir + QStringLiteral("/live.db");
    DatabaseConnection writer(DatabaseConfig::sqlite(file));
    writer.open();
    std::vector<qint64> ids;
    for (int u = 1; u <= unitCount; ++u) {
        const QString name = QStringLiteral("Live %1").arg(u);
        ids.push_back(storeTest(&writer, name, 3000));
        RunRecordRow run;
        run.testId = ids.back();
        run.unit = u;
        run.sequenceName = QStringLiteral("Bench");
        run.startTime = QDateTime::currentDateTime();
        RunRecords(&writer, dir).begin(run);
    }
    DatabaseConfig config = DatabaseConfig::sqlite(file);
    config.readOnly = true;
    DatabaseConnection reader(config);
    reader.open();
    QtClock clock;
    monitor::MonitorServer server(&reader, &clock);
    QString error;
    server.start({QHostAddress::LocalHost, 0, {}, {}}, &error);

    // Wall time each new sample was committed, by its RESULT_TIME.
    QHash<double, qint64> storedAt;
    std::vector<double> delays;
    // This is the first result time after the 3000 stored samples, since 10 × 3000 = 30000 and the
    // last stored one is at 29990.
    double nextTime = 10.0 * 3000;
    QTimer store;
    QObject::connect(&store, &QTimer::timeout, [&] {
        TestResultTable results(&writer);
        for (qint64 id : ids) {
            TestResultRow r;
            r.testId = double(id);
            r.resultTime = nextTime;
            r.shearRate = 100;
            r.shearStress = 40;
            results.insert(r);
        }
        // One entry per tick is enough because every unit gets the same result time in a tick. A
        // delay is matched by that time alone.
        storedAt.insert(nextTime, QDateTime::currentMSecsSinceEpoch());
        nextTime += 10;
    });
    store.start(1000);

    // Each client does what the page does: the units every 2 s, and for
    // every unit a request for the samples after its cursor that the
    // server holds until one is stored, then a 1 s pause.
    std::vector<std::unique_ptr<Client>> list;
    std::vector<std::unique_ptr<double>> cursors;
    // Each client is one poller of /api/units plus one samples requester per unit: 50 × (1 + 8) =
    // 450 connections.
    for (int c = 0; c < clients; ++c) {
        // The callback has to re-ask its own Client, which does not exist yet when the lambda is
        // built. A shared slot is captured instead and filled right after the push_back.
        const auto units = std::make_shared<Client *>(nullptr);
        list.push_back(std::make_unique<Client>(
            server.port(), [] { return QByteArray("/api/units"); },
            [units](const QByteArray &) { QTimer::singleShot(2000, *units, [units] { (*units)->ask(); }); }));
        *units = list.back().get();
        for (int k = 1; k <= unitCount; ++k) {
            // A cursor of -1 marks the first request. That request asks after=0 without wait and
            // only sets the cursor. Its backlog of 3000 samples is not counted as delays.
            cursors.push_back(std::make_unique<double>(-1));
            double *cursor = cursors.back().get();
            const auto self = std::make_shared<Client *>(nullptr);
            list.push_back(std::make_unique<Client>(
                server.port(),
                [cursor, k] {
                    // 17 significant digits let the cursor double travel through the URL without
                    // rounding.
                    const QByteArray after = QByteArray::number(std::max(0.0, *cursor), 'g', 17);
                    return "/api/tests/Live%20" + QByteArray::number(k) + "/samples?after=" + after
                        + (*cursor < 0 ? "" : "&wait=20");
                },
                [cursor, &storedAt, &delays, self](const QByteArray &body) {
                    const QJsonObject o = QJsonDocument::fromJson(body).object();
                    if (*cursor >= 0)
                        for (const QJsonValue &row : o.value("samples").toArray()) {
                            // Column 1 of each sample row is taken as its result time and looked
                            // up among the times the writer recorded.
                            const double t = row.toArray().at(1).toDouble();
                            if (storedAt.contains(t))
                                delays.push_back(double(QDateTime::currentMSecsSinceEpoch() - storedAt.value(t)));
                        }
                    *cursor = o.value("next").toDouble();
                    // The one-second pause mirrors the page before it asks again with the advanced
                    // cursor.
                    QTimer::singleShot(1000, *self, [self] { (*self)->ask(); });
                }));
            *self = list.back().get();
        }
    }
    const double cpuBefore = cpuSeconds();
    // The event loop runs for `seconds`. The timers above drive the writer and all clients until
    // this quit.
    QTimer::singleShot(seconds * 1000, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    const double cpu = cpuSeconds() - cpuBefore;
    std::sort(delays.begin(), delays.end());
    // Percentiles index the sorted delays at floor(p·(n−1)): 101 delays with p = 0.95 gives index
    // 95. The result is -1 when no sample was seen.
    const auto pct = [&](double p) { return delays.empty() ? -1.0 : delays[size_t(p * double(delays.size() - 1))]; };
    out << unitCount << " running units, " << clients << " clients (each: the units every 2 s, a held request per "
        << "unit for its next samples) for " << seconds << " s:\n"
        << "  CPU (server, writer and clients in one process): " << QString::number(cpu, 'f', 2) << " s, "
        << QString::number(1000 * cpu / clients / seconds, 'f', 2) << " ms per client per second\n"
        << "  stored sample to client: median " << pct(0.5) << " ms, 95th " << pct(0.95) << " ms, max "
        << (delays.empty() ? -1 : delays.back()) << " ms over " << delays.size() << " sightings\n";
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform lets QGuiApplication start without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    pageOfMillion(dir.path());
    liveLoad(dir.path(), 8, 50, 20);
    return 0;
}
