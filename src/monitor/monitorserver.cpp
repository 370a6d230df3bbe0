/*
 * Serves the read-only monitor over HTTP or HTTPS. start creates the listening server itself,
 * wrapped in GatedServer, so the request gate screens each accepted socket before
 * QAbstractHttpServer parses it. Each parsed request goes through handleRequest to route, which
 * applies the method, path and token rules and then hands off to a page, a resourceFor asset, api
 * for JSON, or download for a generated report. A Reply carries status, type, body and extra
 * headers, and send writes it with a fixed set of headers. A live-tail request whose batch is
 * empty is kept as a Waiter in m_waiters, and checkWaiters polls it on one scheduled clock task
 * until a row arrives or its deadline passes.
 */
#include "monitorserver.h"
#include "monitordata.h"
#include "requestgate.h"
#include "realtime/clock.h"
#include "reports/briefreport.h"
#include "reports/csvexport.h"
#include "reports/excelreport.h"
#include "reports/paint/textreportpainter.h"
#include "reports/reportdata.h"
#include "reports/samplesource.h"
#include "store/databaseconnection.h"
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>

using namespace realtime;
using namespace store;

// The pages live in this static library's resources, which a program
// linking it has to register.
static void initMonitorResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so it sits in this file-scope function,
    // which the constructor calls.
    Q_INIT_RESOURCE(monitor);
}

namespace monitor {

namespace {

// Every byte that comes in passes the gate before the HTTP parser reads it.
struct GateState
{
    QByteArray pending; // the head of the request under way, as far as it came
    // Once set, every later byte on this socket is read away and dropped, because the refusal has
    // already been written.
    bool refused = false;
};

// Attaches a readyRead handler that screens the socket's incoming bytes with checkRequestHead. The
// state is held through a shared_ptr captured by the lambda, so it lasts as long as the connection
// does.
void watchSocket(QTcpSocket *socket)
{
    auto state = std::make_shared<GateState>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, state] {
        if (state->refused) {
            socket->readAll();
            return;
        }
        // peek leaves the bytes in the socket's buffer, so the HTTP server's reader, connected
        // after this one, still reads them unchanged; only a copy is kept here.
        state->pending += socket->peek(socket->bytesAvailable());
        for (;;) {
            // Loops because one read can carry several pipelined requests. Each complete head is
            // cut off the front and the rest is checked as the next request; e.g. two 40-byte GET
            // heads in one packet give headLength 40, then the remaining 40 bytes are checked
            // alone.
            const HeadCheck check = checkRequestHead(state->pending);
            if (check.verdict == HeadVerdict::Incomplete)
                return;
            if (check.verdict == HeadVerdict::Complete) {
                state->pending.remove(0, check.headLength);
                // Nothing left means the next request has not begun; pending stays empty, so the
                // next readyRead starts a fresh head.
                if (state->pending.isEmpty())
                    return;
                continue;
            }
            // Read here so that the parser never sees it; answered, then closed.
            state->refused = true;
            socket->readAll();
            socket->write(refusalResponse(check.verdict));
            // disconnectFromHost closes only after the written refusal has been flushed.
            socket->disconnectFromHost();
            return;
        }
    });
}

template<class Base>
class GatedServer : public Base
{
public:
    using Base::Base;
    // Overrides the accessor QAbstractHttpServer uses to take new connections, so watchSocket is
    // attached before the server connects its own handlers; a null socket is passed through
    // untouched.
    QTcpSocket *nextPendingConnection() override
    {
        QTcpSocket *socket = Base::nextPendingConnection();
        if (socket)
            watchSocket(socket); // connected before the HTTP server's own reader
        return socket;
    }
};

QByteArray resourceFor(const QString &name)
{
    // Only files of the resource tree are ever served; the names come from
    // this list, never from the request.
    static const QHash<QString, QString> kAssets{
        {QStringLiteral("monitor.js"), QStringLiteral(":/monitor/web/monitor.js")},
        {QStringLiteral("monitor.css"), QStringLiteral(":/monitor/web/monitor.css")},
        {QStringLiteral("uPlot.iife.min.js"), QStringLiteral(":/monitor/web/vendor/uPlot.iife.min.js")},
        {QStringLiteral("uPlot.min.css"), QStringLiteral(":/monitor/web/vendor/uPlot.min.css")},
        {QStringLiteral("uPlot-LICENSE.txt"), QStringLiteral(":/monitor/web/vendor/LICENSE")},
    };
    // For a name outside the list, the contains check fails before open is tried. An empty result,
    // from an unknown name or an unreadable file, makes route answer 404.
    QFile file(kAssets.value(name));
    if (kAssets.contains(name) && file.open(QIODevice::ReadOnly))
        return file.readAll();
    return {};
}

// Reads a page from the resource tree by a fixed name that route passes in; an unreadable page
// yields an empty body, which route still sends with status 200.
QByteArray pageFile(const char *name)
{
    QFile file(QStringLiteral(":/monitor/web/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Chooses the Content-Type by suffix only; anything that is not .js or .css, such as the licence
// text, is sent as plain text.
QByteArray contentTypeOf(const QString &name)
{
    if (name.endsWith(QLatin1String(".js")))
        return "text/javascript; charset=utf-8";
    if (name.endsWith(QLatin1String(".css")))
        return "text/css; charset=utf-8";
    return "text/plain; charset=utf-8";
}

} // namespace

// Describes one answer before it is written: route, api and download build it, and send turns it
// into the status line, headers and body. Its first three fields are filled by position in brace
// initialisers such as {Status::Ok, type, body}, so their order matters.
struct MonitorServer::Reply
{
    QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok;
    QByteArray contentType = "text/plain; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers = {};
    // Set on an empty live tail that may wait: held until then (seconds).
    int waitSeconds = 0;
    // The test name and after key of a held live-tail request, which checkWaiters uses to rerun
    // the same samples query.
    QString waitTest = {};
    double waitAfter = 0;

    // Serialises the object as compact JSON; e.g. the error helper gives {"error":"not found"}.
    static Reply json(const QJsonObject &object,
                      QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok)
    {
        return {status, "application/json", QJsonDocument(object).toJson(QJsonDocument::Compact)};
    }
    static Reply error(QHttpServerResponder::StatusCode status, const QString &message)
    {
        return json({{QStringLiteral("error"), message}}, status);
    }
};

// A held live-tail request. The responder is moved in so the answer can be written later. The
// socket is a QPointer, which turns null if the socket is deleted. deadlineMs is an absolute clock
// time after which the request is answered even with no rows.
struct MonitorServer::Waiter
{
    QHttpServerResponder responder;
    QPointer<QTcpSocket> socket;
    bool head = false;
    QString test;
    double afterKey = 0;
    qint64 deadlineMs = 0;
};

MonitorServer::MonitorServer(DatabaseConnection *connection, Clock *clock, QObject *parent)
    : QAbstractHttpServer(parent),
      m_connection(connection),
      m_data(std::make_unique<MonitorData>(connection, clock)),
      m_clock(clock)
{
    initMonitorResources();
}

// A pending checkWaiters task captures this, so it is cancelled before the server goes away.
MonitorServer::~MonitorServer()
{
    if (m_waitTask)
        m_clock->cancel(m_waitTask);
}

// Reads both PEM files and builds a TLS configuration from the default one; on any failure it sets
// *error, naming the flag, and returns nullopt. The key is tried as RSA, then as EC, with no
// passphrase, so an encrypted key fails both. Peer verification is off, so clients are not asked
// for a certificate.
std::optional<QSslConfiguration> MonitorServer::loadTls(const QString &certFile, const QString &keyFile, QString *error)
{
    QFile cert(certFile);
    QFile key(keyFile);
    if (!cert.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("--tls-cert: cannot read \"%1\": %2").arg(certFile, cert.errorString());
        return std::nullopt;
    }
    if (!key.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("--tls-key: cannot read \"%1\": %2").arg(keyFile, key.errorString());
        return std::nullopt;
    }
    // Every certificate in the file becomes part of the local chain; a file with none is refused.
    const QList<QSslCertificate> chain = QSslCertificate::fromData(cert.readAll(), QSsl::Pem);
    if (chain.isEmpty()) {
        *error = QStringLiteral("--tls-cert: \"%1\" holds no PEM certificate").arg(certFile);
        return std::nullopt;
    }
    const QByteArray keyData = key.readAll();
    QSslKey privateKey(keyData, QSsl::Rsa, QSsl::Pem);
    if (privateKey.isNull())
        privateKey = QSslKey(keyData, QSsl::Ec, QSsl::Pem);
    if (privateKey.isNull()) {
        *error = QStringLiteral("--tls-key: \"%1\" holds no unencrypted PEM RSA or EC key").arg(keyFile);
        return std::nullopt;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(chain);
    config.setPrivateKey(privateKey);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    return config;
}

bool MonitorServer::start(const ServerOptions &options, QString *error)
{
    if (options.token.isEmpty() && !isLoopback(options.address)) {
        *error = QStringLiteral("--listen %1: without --token-file the monitor listens on a loopback address only "
                                "(127.0.0.1 or ::1)")
                     .arg(options.address.toString());
        return false;
    }
    m_options = options;
    // The server is ours (not listen()'s) so that the gate sees every byte;
    // TLS is set on it the way sslSetup would.
    if (options.tls) {
        auto *server = new GatedServer<QSslServer>(this);
        server->setSslConfiguration(*options.tls);
        // The 10000 ms handshake timeout limits how long a connection can stay in the TLS
        // handshake.
        server->setHandshakeTimeout(10000);
        m_server = server;
    } else {
        m_server = new GatedServer<QTcpServer>(this);
    }
    if (!m_server->listen(options.address, options.port)) {
        *error = QStringLiteral("cannot listen on %1:%2: %3")
                     .arg(options.address.toString())
                     .arg(options.port)
                     .arg(m_server->errorString());
        // A server that failed to listen is deleted and the pointer cleared, so port() reports 0.
        delete m_server;
        m_server = nullptr;
        return false;
    }
    // Hands the listening server to QAbstractHttpServer, which from now on takes its connections
    // and parses their requests.
    bind(m_server);
    return true;
}

quint16 MonitorServer::port() const
{
    // Returns 0 before a successful start; with port 0 in the options, this is the port the system
    // picked.
    return m_server ? m_server->serverPort() : 0;
}

bool MonitorServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Only ReadError is caught, and it becomes a 503 whose JSON error carries its text.
    Reply reply;
    try {
        reply = route(request);
    } catch (const ReadError &e) {
        reply = Reply::error(QHttpServerResponder::StatusCode::ServiceUnavailable, e.text());
    }
    QHttpServerResponder responder = makeResponder(request, socket);
    const bool head = request.method() == QHttpServerRequest::Method::Head;
    // waitSeconds is above zero only on a held live-tail reply from api; every other reply is sent
    // at once.
    if (reply.waitSeconds <= 0) {
        send(responder, head, reply);
        return true;
    }
    // Held, not answered: the check below answers once a sample is stored
    // or the wait is over. Nothing blocks meanwhile.
    m_waiters.push_back(
        std::make_unique<Waiter>(Waiter{std::move(responder), socket, head, reply.waitTest, reply.waitAfter,
                                        m_clock->nowMs() + 1000 * qint64(reply.waitSeconds)}));
    // One clock task serves all waiters. E.g. a request with wait=10 arriving at clock time 5000
    // ms gets deadline 15000 ms and is rechecked every kRefreshMs until then.
    if (!m_waitTask)
        m_waitTask = m_clock->schedule(MonitorData::kRefreshMs, [this] { checkWaiters(); });
    // Returning true tells QAbstractHttpServer the request is taken, even while it is held.
    return true;
}

void MonitorServer::checkWaiters()
{
    // Cleared first because this task has already fired; a fresh one is scheduled below only if
    // requests remain.
    m_waitTask = 0;
    const qint64 now = m_clock->nowMs();
    std::vector<std::unique_ptr<Waiter>> waiting;
    // Swapped out so that waiters still held are re-queued into an empty m_waiters during this
    // pass.
    waiting.swap(m_waiters);
    for (std::unique_ptr<Waiter> &w : waiting) {
        // A closed or deleted socket drops its Waiter without anything being written.
        if (!w->socket || w->socket->state() != QAbstractSocket::ConnectedState)
            continue; // the client went away
        Reply reply;
        try {
            const std::optional<SampleBatch> batch = m_data->samplesAfter(w->test, w->afterKey);
            // A waiter is kept while its test exists, still has no new rows and its deadline has
            // not passed. At the deadline, an empty batch is sent as an ordinary samples reply.
            if (batch && batch->rows.empty() && now < w->deadlineMs) {
                m_waiters.push_back(std::move(w));
                continue;
            }
            // A null batch means the test is no longer known, so the answer is 404, just as api
            // would give.
            reply = batch ? samplesReply(w->test, w->afterKey, *batch)
                          : Reply::error(QHttpServerResponder::StatusCode::NotFound,
                                         QStringLiteral("no test named \"%1\"").arg(w->test));
        } catch (const ReadError &e) {
            reply = Reply::error(QHttpServerResponder::StatusCode::ServiceUnavailable, e.text());
        }
        send(w->responder, w->head, reply);
    }
    if (!m_waiters.empty())
        m_waitTask = m_clock->schedule(MonitorData::kRefreshMs, [this] { checkWaiters(); });
}

void MonitorServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Writes a JSON 404 through send, so the fixed headers match those of routed replies.
    QHttpServerResponder responder = makeResponder(request, socket);
    send(responder, request.method() == QHttpServerRequest::Method::Head,
         Reply::error(QHttpServerResponder::StatusCode::NotFound, QStringLiteral("not found")));
}

// Every reply gets nosniff, a same-origin content security policy and no-store, then its own extra
// headers such as Allow or Set-Cookie. Content-Length is the full body size even for HEAD,
// matching what a GET would send.
void MonitorServer::send(QHttpServerResponder &responder, bool head, const Reply &reply)
{
    responder.writeStatusLine(reply.status);
    responder.writeHeader("Content-Type", reply.contentType);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    responder.writeHeader("X-Content-Type-Options", "nosniff");
    responder.writeHeader("Content-Security-Policy", "default-src 'self'; img-src 'self' data:");
    responder.writeHeader("Cache-Control", "no-store");
    for (const auto &h : reply.headers)
        responder.writeHeader(h.first, h.second);
    // HEAD: the same head, no body.
    responder.writeBody(head ? QByteArray() : reply.body);
}

// Checks run in a fixed order: method, then path shape, then the token, then the route. So a path
// that pathSegments refuses is answered 404 even without a token.
MonitorServer::Reply MonitorServer::route(const QHttpServerRequest &request)
{
    using Status = QHttpServerResponder::StatusCode;
    // The gate lets only GET and HEAD through; this holds should it ever not.
    if (request.method() != QHttpServerRequest::Method::Get && request.method() != QHttpServerRequest::Method::Head) {
        Reply r = Reply::error(Status::MethodNotAllowed, QStringLiteral("only GET and HEAD"));
        r.headers.append(qMakePair(QByteArray("Allow"), QByteArray("GET, HEAD")));
        return r;
    }
    // The path is taken still percent-encoded, so pathSegments decodes it exactly once and can
    // refuse encoded slashes or dot segments.
    const std::optional<QStringList> path = pathSegments(request.url().path(QUrl::FullyEncoded).toUtf8());
    if (!path)
        return Reply::error(Status::NotFound, QStringLiteral("not found"));
    if (!m_options.token.isEmpty()) {
        const QUrlQuery query = request.query();
        // A query token is accepted only on the root page. A match sets a cookie and redirects
        // with 303 to /, so later requests carry the cookie instead of the query; a mismatch is
        // answered 401 at once.
        if (path->isEmpty() && query.hasQueryItem(QStringLiteral("token"))) {
            const QByteArray given = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toUtf8();
            if (!sameSecret(given, m_options.token))
                return Reply::error(Status::Unauthorized, QStringLiteral("wrong token"));
            Reply r{Status::SeeOther, "text/plain; charset=utf-8", "See /\n"};
            // The cookie value is percent-encoded here, and holdsToken decodes it. HttpOnly and
            // SameSite=Strict keep the cookie out of scripts and cross-site requests, and Secure
            // is added only when serving over TLS.
            QByteArray cookie = QByteArray(kTokenCookie) + '=' + m_options.token.toPercentEncoding()
                + "; Path=/; HttpOnly; SameSite=Strict";
            if (m_options.tls)
                cookie += "; Secure";
            r.headers = {{"Set-Cookie", cookie}, {"Location", "/"}};
            return r;
        }
        // Every other request needs the token in a Bearer Authorization header or in the cookie;
        // with no token configured, this whole block is skipped.
        if (!holdsToken(m_options.token, request.value("Authorization"), request.value("Cookie"))) {
            Reply r = Reply::error(Status::Unauthorized,
                                   QStringLiteral("a token is needed: Authorization: Bearer "
                                                  "TOKEN, or open /?token=TOKEN once"));
            r.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Bearer")));
            return r;
        }
    }
    if (path->isEmpty())
        return {Status::Ok, "text/html; charset=utf-8", pageFile("index.html")};
    const QString &first = path->first();
    // The routes are: / for the index page, /assets/NAME for a listed asset, /test/NAME for the
    // test page, /test/NAME/FILE for a generated download and /api/... for the JSON interface. An
    // asset name not in the list falls through to 404.
    if (first == QLatin1String("assets") && path->size() == 2) {
        const QByteArray body = resourceFor(path->at(1));
        if (!body.isEmpty())
            return {Status::Ok, contentTypeOf(path->at(1)), body};
    } else if (first == QLatin1String("test") && path->size() == 2) {
        return {Status::Ok, "text/html; charset=utf-8", pageFile("test.html")};
    } else if (first == QLatin1String("test") && path->size() == 3) {
        return download(path->at(1), path->at(2));
    } else if (first == QLatin1String("api")) {
        // api gets the path without its leading api segment.
        return api(path->mid(1), request);
    }
    return Reply::error(Status::NotFound, QStringLiteral("not found"));
}

// Matches exact segment lists: /api/units, /api/tests, /api/tests/NAME and
// /api/tests/NAME/samples; anything else is 404.
MonitorServer::Reply MonitorServer::api(const QStringList &path, const QHttpServerRequest &request)
{
    using Status = QHttpServerResponder::StatusCode;
    const auto noTest = [](const QString &name) {
        return Reply::error(Status::NotFound, QStringLiteral("no test named \"%1\"").arg(name));
    };
    if (path == QStringList{QStringLiteral("units")})
        return Reply::json(m_data->units());
    if (path == QStringList{QStringLiteral("tests")})
        return Reply::json(m_data->tests());
    if (path.size() == 2 && path.first() == QLatin1String("tests")) {
        const std::optional<QJsonObject> test = m_data->test(path.at(1));
        return test ? Reply::json(*test) : noTest(path.at(1));
    }
    if (path.size() == 3 && path.first() == QLatin1String("tests") && path.at(2) == QLatin1String("samples")) {
        const QString after = request.query().queryItemValue(QStringLiteral("after"));
        bool ok = true;
        // An absent after means from key 0; e.g. after=12.5 gives 12.5, while after=abc or
        // after=-1 is a 400.
        const double afterKey = after.isEmpty() ? 0 : after.toDouble(&ok);
        if (!ok || afterKey < 0)
            return Reply::error(Status::BadRequest,
                                QStringLiteral("after: a sample key (a number 0 or more), "
                                               "not \"%1\"")
                                    .arg(after));
        const QString wait = request.query().queryItemValue(QStringLiteral("wait"));
        // ok still holds true from the after check when wait is absent. wait must be an integer
        // from 0 to kMaxWaitSeconds (25), so wait=30 or wait=1.5 is a 400.
        const int waitSeconds = wait.isEmpty() ? 0 : wait.toInt(&ok);
        if (!ok || waitSeconds < 0 || waitSeconds > kMaxWaitSeconds)
            return Reply::error(Status::BadRequest,
                                QStringLiteral("wait: seconds to wait for a new sample, 0 to %1, "
                                               "not \"%2\"")
                                    .arg(kMaxWaitSeconds)
                                    .arg(wait));
        // A test unknown to the data layer gets a 404 before any waiting, so only existing tests
        // are held.
        const std::optional<SampleBatch> batch = m_data->samplesAfter(path.at(1), afterKey);
        if (!batch)
            return noTest(path.at(1));
        // Only an empty batch with a wait is held. Its body stays empty because handleRequest
        // queues it instead of sending it.
        if (batch->rows.empty() && waitSeconds > 0) {
            Reply held;
            held.waitSeconds = waitSeconds;
            held.waitTest = path.at(1);
            held.waitAfter = afterKey;
            return held;
        }
        return samplesReply(path.at(1), afterKey, *batch);
    }
    return Reply::error(Status::NotFound, QStringLiteral("not found"));
}

// The test name is not used. after echoes the request, next is the batch's last key, and thinned
// is passed through from the batch; the column names are a fixed list given alongside the samples
// array.
MonitorServer::Reply MonitorServer::samplesReply(const QString &, double afterKey, const SampleBatch &batch)
{
    return Reply::json({{QStringLiteral("after"), afterKey},
                        {QStringLiteral("next"), batch.lastKey},
                        {QStringLiteral("thinned"), batch.thinned},
                        {QStringLiteral("columns"),
                         QJsonArray{QStringLiteral("key"), QStringLiteral("time"), QStringLiteral("temperature"),
                                    QStringLiteral("shearRate"), QStringLiteral("viscosity"), QStringLiteral("pH")}},
                        {QStringLiteral("samples"), MonitorData::samplesJson(batch.rows)}});
}

// Only brief.pdf, report.xlsx and samples.csv are served. Each is written by the report code into
// a QTemporaryDir and read back into the body, and the folder is removed when dir goes out of
// scope.
MonitorServer::Reply MonitorServer::download(const QString &test, const QString &file)
{
    using Status = QHttpServerResponder::StatusCode;
    const bool pdf = file == QLatin1String("brief.pdf");
    const bool xlsx = file == QLatin1String("report.xlsx");
    const bool csv = file == QLatin1String("samples.csv");
    if (!pdf && !xlsx && !csv)
        return Reply::error(Status::NotFound, QStringLiteral("not found"));
    // Written by the report code into a private temporary folder (never
    // beside the database), read back, and removed with the folder.
    QTemporaryDir dir;
    if (!dir.isValid())
        return Reply::error(Status::InternalServerError, QStringLiteral("no temporary folder"));
    const QString out = dir.filePath(file);
    reports::TestReportData data;
    std::vector<TestResultRow> samples;
    // A missing test is 404; any other load failure is 503 with the loader's detail.
    const reports::ReportStatus loaded = reports::loadTestReportData(m_connection, test, data, &samples);
    if (loaded.error == reports::ReportError::NoTest)
        return Reply::error(Status::NotFound, QStringLiteral("no test named \"%1\"").arg(test));
    if (!loaded.ok())
        return Reply::error(Status::ServiceUnavailable, loaded.detail);
    // The xlsx and csv writers read the loaded samples through this source; the pdf is built from
    // the report data alone.
    reports::VectorSampleSource source(samples);
    reports::ReportStatus written;
    QByteArray type;
    if (pdf) {
        written = reports::writeTextReportPdf(out, reports::briefReportPageLines(data), test);
        type = "application/pdf";
    } else if (xlsx) {
        written = reports::writeExcelDetailReport(out, data, source);
        type = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    } else {
        written = reports::writeSamplesCsv(out, source);
        type = "text/csv; charset=utf-8";
    }
    QFile result(out);
    // A writer failure reports its own detail. If writing succeeded but the file cannot be opened,
    // the file error is sent instead; both are answered 500.
    if (!written.ok() || !result.open(QIODevice::ReadOnly))
        return Reply::error(Status::InternalServerError, written.ok() ? result.errorString() : written.detail);
    Reply r{Status::Ok, type, result.readAll()};
    // Every character other than a letter, a digit, - or _ becomes _, so the quoted filename
    // cannot contain a quote or a path separator; e.g. test "run 3/a" with brief.pdf gives
    // run_3_a-brief.pdf.
    QString safeName = test;
    for (QChar &c : safeName)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    r.headers.append(qMakePair(QByteArray("Content-Disposition"),
                               "attachment; filename=\"" + safeName.toUtf8() + '-' + file.toUtf8() + '"'));
    return r;
}

} // namespace monitor
