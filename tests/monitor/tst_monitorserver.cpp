// The monitor's server on 127.0.0.1: what it refuses (methods, paths,
// malformed and oversized requests, missing tokens, plain HTTP on a TLS
// port), that it goes on serving after each refusal, what its JSON
// interface says about a stored test and a running unit, and that the
// command stops cleanly on SIGTERM.
#include "monitor/monitordata.h"
#include "monitor/monitorserver.h"
#include "realtime/clock.h"
#include "store/livestate.h"
#include "store/runrecords.h"
#include "store/testresulttable.h"
#include "support/rampfixture.h"
#include "support/testdatabase.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTimeZone>
#include <QTest>
#include <cmath>

using namespace realtime;
using namespace store;

namespace {

// Holds one parsed response. Status stays 0 when the bytes received do not start like an HTTP/1
// status line, for example when plain HTTP is sent to the TLS port.
struct HttpReply
{
    int status = 0; // 0: no HTTP answer at all
    QByteArray head;
    QByteArray body;
    bool closed = false;

    // Matches each line of the head against "name:" without regard to case and returns the trimmed
    // value of the first match. trimmed() also removes the '\r' that splitting on '\n' leaves
    // behind. An absent header gives an empty array.
    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : head.split('\n'))
            if (line.toLower().startsWith(name.toLower() + ':'))
                return line.mid(name.size() + 1).trimmed();
        return {};
    }
    // A body that is not a JSON object yields an empty object, so later value() lookups return
    // undefined values instead of failing here.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// Sends raw bytes and waits (in the event loop the server shares) for a
// whole response or the connection's end.
HttpReply exchange(quint16 port, const QByteArray &request, bool tls = false)
{
    // A pointer to the base type owns either kind of socket, so the loop below can treat both
    // alike.
    std::unique_ptr<QTcpSocket> socket;
    if (tls) {
        auto *ssl = new QSslSocket;
        // Peer verification is off because tlsOnly serves a self-signed certificate made on the
        // spot.
        ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
        ssl->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        socket.reset(ssl);
    } else {
        socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, port);
    }
    QByteArray received;
    bool sent = false;
    HttpReply reply;
    // qWaitFor keeps spinning the event loop while it polls this predicate. Because the server
    // runs in the same thread, it is served in the meantime.
    QTest::qWaitFor(
        [&] {
            // Over TLS the request is written only once the handshake has finished; over plain
            // TCP, once the socket is connected.
            const bool ready = tls ? static_cast<QSslSocket *>(socket.get())->isEncrypted()
                                   : socket->state() == QAbstractSocket::ConnectedState;
            // The sent flag makes sure the request is written exactly once, however many times the
            // predicate is polled.
            if (ready && !sent) {
                socket->write(request);
                sent = true;
            }
            received += socket->readAll();
            // Once the blank line ending the head has arrived, the body length is compared with
            // Content-Length. A missing Content-Length reads as 0, so the head alone is then
            // enough.
            const qsizetype end = received.indexOf("\r\n\r\n");
            if (end >= 0) {
                const QByteArray head = received.first(end);
                reply.head = head;
                const QByteArray length = HttpReply{0, head, {}, false}.header("Content-Length");
                // A HEAD reply carries Content-Length but no body, so waiting for body bytes would
                // run until the timeout.
                const bool isHead = request.startsWith("HEAD ");
                // Example: the head ends at offset 100 and 150 bytes have been received, so 150 -
                // 100 - 4 = 46 body bytes are present.
                if (isHead || received.size() - end - 4 >= length.toLongLong())
                    return true;
            }
            // Otherwise the wait ends only when the server closes the connection after the request
            // was sent. A connection that never becomes ready runs the full 10 s.
            return socket->state() == QAbstractSocket::UnconnectedState && sent;
        },
        10000);
    reply.closed = socket->state() == QAbstractSocket::UnconnectedState;
    const qsizetype end = received.indexOf("\r\n\r\n");
    // The status is read from characters 9 to 11, so "HTTP/1.1 405 Method Not Allowed" gives 405.
    if (received.startsWith("HTTP/1.") && end > 0) {
        reply.status = received.mid(9, 3).toInt();
        reply.head = received.first(end);
        reply.body = received.mid(end + 4);
    }
    return reply;
}

// Each line in extraHeaders must end with its own \r\n. The final \r\n ends the head, and no body
// is sent.
QByteArray get(const QByteArray &path, const QByteArray &extraHeaders = {})
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
}

// A station database with the ramp fixture test and an open run of it.
struct Station
{
    TestDatabase db;
    qint64 testId = 0;
    std::unique_ptr<DatabaseConnection> reader;

    // If the backend is unavailable, the constructor returns early with testId 0 and no reader, so
    // callers check db.isValid() before touching reader.
    explicit Station(TestDatabase::Backend backend = TestDatabase::Backend::SQLite) : db(backend)
    {
        if (!db.isValid())
            return;
        // Stores the ramp fixture and opens a run of it on unit 3, which is what /api/units
        // reports as the Running unit.
        testId = rampfixture::store(db.connection());
        RunRecordRow run;
        run.testId = testId;
        run.unit = 3;
        run.sequenceName = QStringLiteral("Ramp sequence");
        run.startTime = QDateTime::currentDateTime();
        RunRecords(db.connection(), db.dir()).begin(run);
        DatabaseConfig config = db.config();
        // The server reads through its own read-only connection. The tests write new samples and
        // live rows through db.connection(), so the server sees them only by reading the database
        // again.
        config.readOnly = true;
        reader = std::make_unique<DatabaseConnection>(config);
        reader->open();
    }
};

} // namespace

class TestMonitorServer : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function and every data row, giving each one a fresh station on the
    // default backend.
    void init();
    void refusals_data();
    void refusals();
    void token_data();
    void token();
    void listensOffLoopbackOnlyWithToken();
    void tlsOnly();
    // The data rows supply the backend column that testJson fetches, so the same checks run once
    // per database backend.
    void testJson_data() { addBackendRows(); }
    void testJson();
    void unitsAndLiveTail_data() { addBackendRows(); }
    void unitsAndLiveTail();
    void liveStateRows_data();
    void liveStateRows();
    void heldTailAnswersOnNewSampleOrDeadline_data();
    void heldTailAnswersOnNewSampleOrDeadline();
    void downloads_data();
    void downloads();
    void stopsOnSigterm();

private:
    // Replaced in init, and again by testJson and unitsAndLiveTail for the backend of their row.
    std::unique_ptr<Station> m_station;
    // Time on the server moves only through m_clock.advance, so refresh intervals and held-request
    // deadlines are stepped by the test instead of waited out.
    VirtualClock m_clock;
};

void TestMonitorServer::init()
{
    m_station = std::make_unique<Station>();
    QVERIFY2(m_station->reader->isOpen(), qPrintable(m_station->reader->lastError()));
}

// Each row pairs a raw request with the status it must get. Path escapes are tried plainly,
// percent-encoded, double-encoded and with an encoded slash, and all must give 404.
void TestMonitorServer::refusals_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::newRow("page") << get("/") << 200;
    QTest::newRow("test page") << get("/test/any%20name") << 200;
    QTest::newRow("head") << QByteArray("HEAD /api/units HTTP/1.1\r\nHost: a\r\n\r\n") << 200;
    QTest::newRow("asset") << get("/assets/uPlot.iife.min.js") << 200;
    // Each refused method must get 405, whether or not it carries a body.
    QTest::newRow("post") << QByteArray("POST /api/units HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}") << 405;
    QTest::newRow("put") << QByteArray("PUT / HTTP/1.1\r\nContent-Length: 0\r\n\r\n") << 405;
    QTest::newRow("delete") << QByteArray("DELETE /api/tests/x HTTP/1.1\r\n\r\n") << 405;
    QTest::newRow("dot dot") << get("/assets/../../../etc/passwd") << 404;
    QTest::newRow("encoded dot dot") << get("/assets/%2e%2e/%2e%2e/etc/passwd") << 404;
    QTest::newRow("double encoded") << get("/assets/%252e%252e%252fetc%252fpasswd") << 404;
    QTest::newRow("encoded slash") << get("/assets/..%2f..%2fetc%2fpasswd") << 404;
    QTest::newRow("source file") << get("/assets/monitor.qrc") << 404;
    QTest::newRow("unknown") << get("/etc/passwd") << 404;
    // A request line with control bytes and no valid version, and a line with no version at all,
    // both give 400.
    QTest::newRow("garbage") << QByteArray("BLAH\x01\x02 / xx\r\n\r\n") << 400;
    QTest::newRow("no version") << QByteArray("GET /\r\n\r\n") << 400;
    // A single header of 1 MiB must be refused with 431 rather than read in full.
    QTest::newRow("1 MB header") << get("/", "X-Big: " + QByteArray(1 << 20, 'a') + "\r\n") << 431;
    // A cursor that is not a number gives 400 even for a test that does not exist, while an
    // unknown test with no cursor gives 404.
    QTest::newRow("bad cursor") << get("/api/tests/x/samples?after=abc") << 400;
    QTest::newRow("no such test") << get("/api/tests/nothing%20here") << 404;
}

void TestMonitorServer::refusals()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    // Port 0 lets the system pick a free port, and server.port() reads back the one bound. The
    // empty third field means no token is required.
    monitor::MonitorServer server(m_station->reader.get(), &m_clock);
    QString error;
    QVERIFY2(server.start({QHostAddress::LocalHost, 0, {}, {}}, &error), qPrintable(error));
    const HttpReply reply = exchange(server.port(), request);
    QCOMPARE(reply.status, status);
    // A HEAD reply must have an empty body. A 200 body must exceed 300 bytes, so an empty or stub
    // page fails.
    if (request.startsWith("HEAD"))
        QVERIFY(reply.body.isEmpty());
    else if (status == 200)
        QVERIFY(reply.body.size() > 300); // the page or asset itself
    if (status == 405)
        QCOMPARE(reply.header("Allow"), QByteArray("GET, HEAD"));
    // A 404 must not carry file contents, and "root:" is what a password file would begin with.
    if (status == 404)
        QVERIFY(!reply.body.contains("root:"));
    // The server goes on.
    QCOMPARE(exchange(server.port(), get("/api/units")).status, 200);
}

// With token tok-123 set, a request passes only with the exact Bearer header or the
// rovudaze_monitor cookie. A query token works only on the page, where it answers 303. On an API
// path it gives 401.
void TestMonitorServer::token_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::newRow("no token") << get("/api/units") << 401;
    QTest::newRow("no token, page") << get("/") << 401;
    QTest::newRow("no token, asset") << get("/assets/monitor.js") << 401;
    QTest::newRow("bearer") << get("/api/units", "Authorization: Bearer tok-123\r\n") << 200;
    QTest::newRow("wrong bearer") << get("/api/units", "Authorization: Bearer tok-124\r\n") << 401;
    QTest::newRow("cookie") << get("/api/units", "Cookie: rovudaze_monitor=tok-123\r\n") << 200;
    QTest::newRow("wrong cookie") << get("/api/units", "Cookie: rovudaze_monitor=tok\r\n") << 401;
    QTest::newRow("query on api") << get("/api/units?token=tok-123") << 401;
    QTest::newRow("wrong query") << get("/?token=nope") << 401;
    QTest::newRow("query") << get("/?token=tok-123") << 303;
}

void TestMonitorServer::token()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    monitor::MonitorServer server(m_station->reader.get(), &m_clock);
    QString error;
    QVERIFY2(server.start({QHostAddress::LocalHost, 0, "tok-123", {}}, &error), qPrintable(error));
    const HttpReply reply = exchange(server.port(), request);
    QCOMPARE(reply.status, status);
    // The 303 sets the cookie, and the name=value part before the first ';' is sent back to prove
    // that it authorizes API requests.
    if (status == 303) {
        // The cookie it sets opens everything else.
        const QByteArray cookie = reply.header("Set-Cookie");
        QVERIFY(cookie.contains("HttpOnly"));
        const QByteArray pair = cookie.split(';').first();
        QCOMPARE(exchange(server.port(), get("/api/units", "Cookie: " + pair + "\r\n")).status, 200);
    }
}

// Binding to every IPv4 address without a token must fail with an error naming --token-file and
// leave the port at 0. With a token, the same bind must succeed.
void TestMonitorServer::listensOffLoopbackOnlyWithToken()
{
    monitor::MonitorServer open(m_station->reader.get(), &m_clock);
    QString error;
    QVERIFY(!open.start({QHostAddress::AnyIPv4, 0, {}, {}}, &error));
    QVERIFY2(error.contains(QLatin1String("--token-file")), qPrintable(error));
    QCOMPARE(open.port(), quint16(0));
    monitor::MonitorServer guarded(m_station->reader.get(), &m_clock);
    QVERIFY2(guarded.start({QHostAddress::AnyIPv4, 0, "tok", {}}, &error), qPrintable(error));
    // Reached on loopback only, as the test never leaves the machine.
    QCOMPARE(exchange(guarded.port(), get("/api/units", "Authorization: Bearer tok\r\n")).status, 200);
}

void TestMonitorServer::tlsOnly()
{
    // The test is skipped when no openssl executable is on the path or Qt has no TLS backend.
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty() || !QSslSocket::supportsSsl())
        QSKIP("needs openssl and TLS support");
    QTemporaryDir dir;
    QProcess openssl;
    // Makes a self-signed certificate valid for 2 days, with an unencrypted key (-nodes), in a
    // temporary directory.
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=localhost", "-keyout",
                   dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
    QVERIFY(openssl.waitForFinished(60000));
    QCOMPARE(openssl.exitCode(), 0);
    QString error;
    const auto tls = monitor::MonitorServer::loadTls(dir.filePath("cert.pem"), dir.filePath("key.pem"), &error);
    QVERIFY2(tls, qPrintable(error));
    // Passing the key file as the certificate must fail, with an error naming --tls-cert.
    QVERIFY(!monitor::MonitorServer::loadTls(dir.filePath("key.pem"), dir.filePath("key.pem"), &error));
    QVERIFY(error.contains(QLatin1String("--tls-cert")));

    monitor::MonitorServer server(m_station->reader.get(), &m_clock);
    QVERIFY2(server.start({QHostAddress::LocalHost, 0, "tok", tls}, &error), qPrintable(error));
    const HttpReply secure = exchange(server.port(), get("/api/units", "Authorization: Bearer tok\r\n"), true);
    QCOMPARE(secure.status, 200);
    // Over TLS, the cookie set by the query-token redirect must carry the Secure attribute.
    QCOMPARE(exchange(server.port(), get("/?token=tok"), true).header("Set-Cookie").contains("Secure"), true);
    // Plain HTTP on the same port gets no HTTP answer.
    const HttpReply plain = exchange(server.port(), get("/api/units", "Authorization: Bearer tok\r\n"));
    // Plain HTTP on the TLS port gets no HTTP answer, which leaves status 0.
    QCOMPARE(plain.status, 0);
    // A TLS request after the plain one shows the server is still serving.
    QCOMPARE(exchange(server.port(), get("/api/units", "Authorization: Bearer tok\r\n"), true).status, 200);
}

void TestMonitorServer::testJson()
{
    QFETCH(TestDatabase::Backend, backend);
    m_station = std::make_unique<Station>(backend);
    if (!m_station->db.isValid())
        QSKIP(qPrintable(m_station->db.skipReason()));
    QVERIFY2(m_station->reader->isOpen(), qPrintable(m_station->reader->lastError()));
    monitor::MonitorServer server(m_station->reader.get(), &m_clock);
    QString error;
    QVERIFY(server.start({QHostAddress::LocalHost, 0, {}, {}}, &error));
    // The test name is percent-encoded so that spaces and other reserved characters survive in the
    // path.
    const QByteArray name = QUrl::toPercentEncoding(rampfixture::kTestName);
    const HttpReply reply = exchange(server.port(), get("/api/tests/" + name));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.header("Content-Type"), QByteArray("application/json"));
    const QJsonObject t = reply.json();
    QCOMPARE(t.value("name").toString(), rampfixture::kTestName);
    const qint64 stored = qint64(rampfixture::samples().size());
    QCOMPARE(t.value("sampleCount").toInteger(), stored);
    // The fixture is short enough that every stored sample comes back unthinned.
    QCOMPARE(t.value("samples").toArray().size(), stored); // short: not thinned
    const QJsonArray ramps = t.value("ramps").toArray();
    QVERIFY(!ramps.isEmpty());
    const QJsonObject ramp1 = ramps.first().toObject();
    QCOMPARE(ramp1.value("ramp").toInt(), 1);
    QVERIFY(ramp1.value("accepted").toBool());
    QVERIFY(rampfixture::closeTo(ramp1.value("nPrime").toDouble(), rampfixture::kRamp1.nPrime));
    QVERIFY(rampfixture::closeTo(ramp1.value("visc100").toDouble(), rampfixture::kRamp1.visc100));
    QVERIFY(ramp1.contains("bingham") && ramp1.contains("herschelBulkley"));
    // Viscosity column: 100 · stress / rate.
    const QJsonArray first = t.value("samples").toArray().first().toArray();
    const TestResultRow s0 = rampfixture::samples().front();
    QVERIFY(rampfixture::closeTo(first.at(4).toDouble(), 100 * s0.shearStress / s0.shearRate));
}

void TestMonitorServer::unitsAndLiveTail()
{
    QFETCH(TestDatabase::Backend, backend);
    m_station = std::make_unique<Station>(backend);
    if (!m_station->db.isValid())
        QSKIP(qPrintable(m_station->db.skipReason()));
    QVERIFY2(m_station->reader->isOpen(), qPrintable(m_station->reader->lastError()));
    monitor::MonitorServer server(m_station->reader.get(), &m_clock);
    QString error;
    QVERIFY(server.start({QHostAddress::LocalHost, 0, {}, {}}, &error));
    const QJsonObject units = exchange(server.port(), get("/api/units")).json();
    const QJsonArray stations = units.value("stations").toArray();
    QCOMPARE(stations.size(), 1);
    const QJsonObject unit = stations.first().toObject().value("units").toArray().first().toObject();
    QCOMPARE(unit.value("unit").toInt(), 3);
    QCOMPARE(unit.value("test").toString(), rampfixture::kTestName);
    QCOMPARE(unit.value("sequence").toString(), QStringLiteral("Ramp sequence"));
    QCOMPARE(unit.value("state").toString(), QStringLiteral("Running"));
    // testSeconds must equal the time of the last stored sample of the running test.
    QCOMPARE(unit.value("testSeconds").toDouble(), rampfixture::samples().back().resultTime);

    const QByteArray path = "/api/tests/" + QUrl::toPercentEncoding(rampfixture::kTestName) + "/samples?after=";
    const QJsonObject all = exchange(server.port(), get(path + "0")).json();
    // The 'next' value is the cursor. It is printed with 'g' and 17 digits so that the double
    // round-trips exactly, and asking from it again must return no samples.
    const double cursor = all.value("next").toDouble();
    QCOMPARE(all.value("samples").toArray().size(), qsizetype(rampfixture::samples().size()));
    QCOMPARE(exchange(server.port(), get(path + QByteArray::number(cursor, 'g', 17)))
                 .json()
                 .value("samples")
                 .toArray()
                 .size(),
             0);

    // A sample stored later: in the next look once the shared tail is read again.
    TestResultRow later;
    later.testId = double(m_station->testId);
    later.resultTime = 400;
    // A zero rate makes the viscosity at index 4 come back as JSON null.
    later.shearRate = 0;
    later.shearStress = 10;
    later.sampleTemp = 180;
    TestResultTable(m_station->db.connection()).insert(later);
    // Advancing the virtual clock by one refresh interval is what lets the next request see the
    // inserted row.
    m_clock.advance(monitor::MonitorData::kRefreshMs);
    const QJsonObject tail = exchange(server.port(), get(path + QByteArray::number(cursor, 'g', 17))).json();
    const QJsonArray rows = tail.value("samples").toArray();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().toArray().at(1).toDouble(), 400.0);
    QVERIFY(rows.first().toArray().at(4).isNull()); // no viscosity at rate 0
    // The cursor must move past the row just returned.
    QVERIFY(tail.value("next").toDouble() > cursor);
}

// A heartbeat 5 s old must not mark the unit silent; one 10 minutes old must.
void TestMonitorServer::liveStateRows_data()
{
    QTest::addColumn<qint64>("heartbeatAgeMs");
    QTest::addColumn<bool>("silent");
    QTest::newRow("fresh") << qint64(5000) << false;
    QTest::newRow("old") << qint64(10 * 60000) << true;
}

void TestMonitorServer::liveStateRows()
{
    QFETCH(qint64, heartbeatAgeMs);
    QFETCH(bool, silent);
    // The row the running unit of the fixture writes, and an idle unit.
    const QString station = RunRecords(m_station->db.connection(), m_station->db.dir()).stationId();
    QVERIFY(!station.isEmpty());
    const QDateTime beat = QDateTime::currentDateTimeUtc().addMSecs(-heartbeatAgeMs);
    LiveStateRow row;
    row.stationId = station;
    row.stationName = QStringLiteral("lab-pc-7");
    row.unit = 3;
    row.testId = m_station->testId;
    row.testName = rampfixture::kTestName;
    row.sequenceName = QStringLiteral("Ramp sequence");
    row.state = QStringLiteral("Ramped");
    row.stepNo = 2;
    row.rampStepNo = 4;
    row.testSeconds = 330;
    row.sampleTime = 330;
    row.sampleTemp = 212;
    row.shearRate = 0;
    row.shearStress = 12;
    row.pH = 8.04;
    // The planned end is at a UTC+1 offset (3600 s) and must come back as ISO text ending +01:00.
    row.plannedEnd = QDateTime(QDate(2026, 3, 2), QTime(12, 0), QTimeZone(3600));
    row.faultText = QStringLiteral("No Response");
    row.heartbeat = beat;
    row.heartbeatMs = beat.toMSecsSinceEpoch();
    // The live-state table is created before the first upsert.
    LiveStateTable::ensureTable(m_station->db.connection());
    LiveStateTable::upsert(m_station->db.connection(), row);
    // The idle unit carries only its identity, its state and the same heartbeat.
    LiveStateRow idle;
    idle.stationId = station;
    idle.stationName = row.stationName;
    idle.unit = 5;
    idle.state = QStringLiteral("InActive");
    idle.heartbeat = beat;
    idle.heartbeatMs = row.heartbeatMs;
    LiveStateTable::upsert(m_station->db.connection(), idle);

    monitor::MonitorServer server(m_station->reader.get(), &m_clock);
    QString error;
    QVERIFY(server.start({QHostAddress::LocalHost, 0, {}, {}}, &error));
    const QJsonArray stations = exchange(server.port(), get("/api/units")).json().value("stations").toArray();
    QCOMPARE(stations.size(), 1);
    QCOMPARE(stations.first().toObject().value("name").toString(), QStringLiteral("lab-pc-7"));
    const QJsonArray units = stations.first().toObject().value("units").toArray();
    // Units come back in unit order, 3 then 5. Unit 3 has both an open run and a live row, yet it
    // is listed once with the live row's values.
    QCOMPARE(units.size(), 2); // the open run of unit 3 is not shown twice
    const QJsonObject u = units.at(0).toObject();
    QCOMPARE(u.value("unit").toInt(), 3);
    QCOMPARE(u.value("state").toString(), QStringLiteral("Ramped"));
    QCOMPARE(u.value("step").toInt(), 2);
    QCOMPARE(u.value("rampStep").toInt(), 4);
    QCOMPARE(u.value("testSeconds").toInt(), 330);
    QCOMPARE(u.value("plannedEnd").toString(), QStringLiteral("2026-03-02T12:00:00+01:00"));
    QCOMPARE(u.value("fault").toString(), QStringLiteral("No Response"));
    QCOMPARE(u.value("silent").toBool(), silent);
    const QJsonObject sample = u.value("sample").toObject();
    QCOMPARE(sample.value("temperature").toDouble(), 212.0);
    QVERIFY(sample.value("viscosity").isNull()); // rate 0
    const QJsonObject idleUnit = units.at(1).toObject();
    QCOMPARE(idleUnit.value("unit").toInt(), 5);
    QCOMPARE(idleUnit.value("state").toString(), QStringLiteral("InActive"));
    QVERIFY(!idleUnit.contains("sample"));
    // The idle unit is not silent even in the "old" row, where its heartbeat is 10 minutes old.
    QCOMPARE(idleUnit.value("silent").toBool(), false); // idle units have no heartbeat to keep
}

void TestMonitorServer::heldTailAnswersOnNewSampleOrDeadline_data()
{
    QTest::addColumn<bool>("storeSample");
    QTest::addColumn<qint64>("advanceMs");
    QTest::addColumn<int>("expectedRows");
    // A held request ends either when a new sample appears after a refresh interval, or when its
    // wait runs out. The 5000 ms advance matches the wait=5 sent below, and it yields an empty
    // answer.
    QTest::newRow("sample stored") << true << monitor::MonitorData::kRefreshMs << 1;
    QTest::newRow("wait over") << false << qint64(5000) << 0;
}

void TestMonitorServer::heldTailAnswersOnNewSampleOrDeadline()
{
    QFETCH(bool, storeSample);
    QFETCH(qint64, advanceMs);
    QFETCH(int, expectedRows);
    monitor::MonitorServer server(m_station->reader.get(), &m_clock);
    QString error;
    QVERIFY(server.start({QHostAddress::LocalHost, 0, {}, {}}, &error));
    const QByteArray path = "/api/tests/" + QUrl::toPercentEncoding(rampfixture::kTestName) + "/samples?after=";
    const QByteArray cursor =
        QByteArray::number(exchange(server.port(), get(path + "0")).json().value("next").toDouble(), 'g', 17);
    // wait=99 is refused with 400, while wait=5 below is accepted and held.
    QCOMPARE(exchange(server.port(), get(path + cursor + "&wait=99")).status, 400);

    // A raw socket is used because exchange blocks until the answer arrives, and here the test
    // must act while the request is held.
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(client.waitForConnected(5000));
    client.write(get(path + cursor + "&wait=5"));
    // waitingCount reaches 1 once the server has parked the request. The 100 ms wait that follows
    // checks that nothing was written meanwhile.
    QVERIFY(QTest::qWaitFor([&] { return server.waitingCount() == 1; }, 5000));
    QTest::qWait(100);
    QCOMPARE(client.bytesAvailable(), qint64(0)); // held, not answered empty
    if (storeSample) {
        TestResultRow sample;
        sample.testId = double(m_station->testId);
        sample.resultTime = 500;
        TestResultTable(m_station->db.connection()).insert(sample);
    }
    // Without this advance, neither the new sample nor the deadline is noticed, since the server
    // only sees time through the virtual clock.
    m_clock.advance(advanceMs);
    QByteArray received;
    QVERIFY(QTest::qWaitFor(
        [&] {
            received += client.readAll();
            // The answer is complete once the head has arrived and the body ends with the closing
            // brace of the JSON object.
            return received.contains("\r\n\r\n") && received.endsWith("}");
        },
        5000));
    QVERIFY(received.startsWith("HTTP/1.1 200"));
    const QJsonObject body = QJsonDocument::fromJson(received.mid(received.indexOf("\r\n\r\n") + 4)).object();
    QCOMPARE(body.value("samples").toArray().size(), qsizetype(expectedRows));
    // Answering the request must also remove it from the held set.
    QCOMPARE(server.waitingCount(), 0);
}

// Each row gives a file, the start of its Content-Type, and the bytes the body must begin with:
// %PDF for the PDF, PK for the zip container of the xlsx, and the first CSV column name.
void TestMonitorServer::downloads_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("magic");
    QTest::newRow("brief") << QByteArray("brief.pdf") << QByteArray("application/pdf") << QByteArray("%PDF");
    QTest::newRow("spreadsheet") << QByteArray("report.xlsx") << QByteArray("application/vnd.openxmlformats")
                                 << QByteArray("PK");
    QTest::newRow("csv") << QByteArray("samples.csv") << QByteArray("text/csv") << QByteArray("TEST_RESULT_ID");
}

void TestMonitorServer::downloads()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, magic);
    monitor::MonitorServer server(m_station->reader.get(), &m_clock);
    QString error;
    QVERIFY(server.start({QHostAddress::LocalHost, 0, {}, {}}, &error));
    // The file list is compared before and after, so any file a download writes next to the
    // database and leaves behind fails the test.
    const QStringList before = QDir(m_station->db.dir()).entryList(QDir::Files);
    const HttpReply reply =
        exchange(server.port(), get("/test/" + QUrl::toPercentEncoding(rampfixture::kTestName) + "/" + file));
    QCOMPARE(reply.status, 200);
    QVERIFY2(reply.header("Content-Type").startsWith(type), reply.header("Content-Type").constData());
    QVERIFY2(reply.body.startsWith(magic), reply.body.left(40).constData());
    QVERIFY(reply.header("Content-Disposition").startsWith("attachment"));
    // Nothing is left beside the database.
    QCOMPARE(QDir(m_station->db.dir()).entryList(QDir::Files), before);
}

void TestMonitorServer::stopsOnSigterm()
{
    // The command-line tool is found under the directory in ROVUDAZE_BIN_DIR, and the test is
    // skipped if it is not there.
    const QString cli = qEnvironmentVariable("ROVUDAZE_BIN_DIR") + QStringLiteral("/tools/rovudaze-cli");
    if (!QFileInfo::exists(cli))
        QSKIP("rovudaze-cli is not built");
    // Closes the test's own read connection before the child process opens the same database.
    m_station->reader.reset();
    QProcess serve;
    serve.setWorkingDirectory(m_station->db.dir());
    // Run from the database directory with port 0, the child binds a free port and prints it on
    // its first line of output.
    serve.start(cli, {"serve", "--listen", "127.0.0.1:0"});
    QVERIFY(serve.waitForStarted());
    QVERIFY(
        QTest::qWaitFor([&] { return serve.bytesAvailable() > 0 || serve.state() == QProcess::NotRunning; }, 20000));
    const QByteArray line = serve.readLine();
    QVERIFY2(line.startsWith("Serving the lab monitor on http://127.0.0.1:"),
             line.constData() + serve.readAllStandardError());
    // The port is the text after the last ':' with the line's last two characters dropped.
    // Anything left over that is not digits reads as 0, and the request that follows then fails.
    const quint16 port = quint16(line.mid(line.lastIndexOf(':') + 1).chopped(2).toUInt());
    QCOMPARE(exchange(port, get("/api/units")).status, 200);
    serve.terminate(); // SIGTERM
    QVERIFY(serve.waitForFinished(10000));
    QCOMPARE(serve.exitStatus(), QProcess::NormalExit);
    QCOMPARE(serve.exitCode(), 0);
    // A clean stop must exit normally with code 0 and report signal 15 on its standard output.
    QVERIFY(serve.readAllStandardOutput().contains("Stopped on signal 15"));
}

QTEST_MAIN(TestMonitorServer)
#include "tst_monitorserver.moc"
