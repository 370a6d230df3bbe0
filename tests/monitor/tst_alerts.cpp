// Alerts from the database's state: each event found once and delivered to
// a webhook and a mail server (both played here on loopback), a failed
// delivery tried again after its back-off, and the alerts file refused with
// the file, section and key named.
#include "monitor/alertsconfig.h"
#include "monitor/alertwatcher.h"
#include "qualify/storedtest.h"
#include "realtime/unit.h"
#include "testinfo/testinfoentry.h"
#include "store/livestate.h"
#include "store/runrecords.h"
#include "store/testresulttable.h"
#include "support/run/runfixture.h"
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace realtime;
using namespace sequences;
using namespace store;
using namespace testinfo;

namespace {

// Start time at a fixed +01:00 offset. Wall clocks built with wallClockFollowing add the virtual
// clock's elapsed milliseconds to it, so post times are predictable.
const QDateTime kStart(QDate(2026, 3, 2), QTime(8, 0, 0), QTimeZone(3600));

// Answers each POST with the next status of `statuses` (200 when none left).
class WebhookReceiver : public QObject
{
public:
    // Each connection gets its own heap buffer, freed together with the socket on disconnect.
    // Bytes gather there until the header block ends with a blank line and the whole body named by
    // Content-Length has come.
    WebhookReceiver()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                auto *buffer = new QByteArray;
                connect(s, &QTcpSocket::disconnected, s, [s, buffer] {
                    delete buffer;
                    s->deleteLater();
                });
                connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    *buffer += s->readAll();
                    const int end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray head = buffer->left(end).toLower();
                    const int at = head.indexOf("content-length:");
                    // The header block is lower-cased, so the match ignores case. 15 is the length
                    // of "content-length:"; for "content-length: 42\r\n" the slice is " 42",
                    // trimmed to 42. With no such header the body length is 0.
                    const int length =
                        at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toInt();
                    // The body is not all in yet; the next readyRead adds the rest.
                    if (buffer->size() < end + 4 + length)
                        return;
                    // One status is taken per complete request. Only a 200 keeps the JSON body in
                    // posts; any other status is counted in refused and its body dropped.
                    const int status = statuses.isEmpty() ? 200 : statuses.takeFirst();
                    if (status == 200)
                        posts << QJsonDocument::fromJson(buffer->mid(end + 4, length)).object();
                    else
                        ++refused;
                    buffer->clear();
                    // The reply has no body and closes the connection, so each delivery the client
                    // makes arrives on its own connection.
                    s->write(QByteArray("HTTP/1.1 ") + QByteArray::number(status)
                             + " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    s->disconnectFromHost();
                });
            }
        });
    }
    // Listening on LocalHost without a port takes any free one, read back here for the URL.
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/hook").arg(m_server.serverPort())); }

    QList<int> statuses;
    QList<QJsonObject> posts;
    int refused = 0;

private:
    QTcpServer m_server;
};

// A mail server that takes every mail, offering AUTH PLAIN and LOGIN, and
// STARTTLS when it has a certificate (refusing it with 502 otherwise).
class SmtpReceiver : public QTcpServer
{
public:
    // An empty configuration has no local certificate, which makes serve refuse STARTTLS.
    explicit SmtpReceiver(const QSslConfiguration &tls = {}) : m_tls(tls) { listen(QHostAddress::LocalHost); }
    quint16 port() const { return serverPort(); }

    QStringList commands;
    QList<QByteArray> mails;
    bool encrypted = false;

protected:
    // Each connection starts as a plain socket with its own Session, deleted on disconnect. The
    // 220 greeting goes out at once because in SMTP the server speaks first.
    void incomingConnection(qintptr descriptor) override
    {
        auto *s = new QSslSocket(this);
        s->setSocketDescriptor(descriptor);
        s->setSslConfiguration(m_tls);
        auto *state = new Session;
        connect(s, &QSslSocket::disconnected, s, [s, state] {
            delete state;
            s->deleteLater();
        });
        connect(s, &QSslSocket::readyRead, s, [this, s, state] { serve(s, *state); });
        connect(s, &QSslSocket::encrypted, s, [this] { encrypted = true; });
        s->write("220 receiver ready\r\n");
    }

private:
    struct Session
    {
        QByteArray buffer;
        bool inData = false;
    };
    // Handles as many complete lines as are buffered. In DATA mode it waits for the "\r\n.\r\n"
    // terminator, stores the mail without it and removes those 5 bytes. Commands are matched on
    // their first four letters, upper-cased, so MAIL FROM and RCPT TO get the default 250.
    void serve(QSslSocket *s, Session &st)
    {
        st.buffer += s->readAll();
        for (;;) {
            if (st.inData) {
                const int end = st.buffer.indexOf("\r\n.\r\n");
                if (end < 0)
                    return;
                mails << st.buffer.left(end);
                st.buffer.remove(0, end + 5);
                st.inData = false;
                s->write("250 queued\r\n");
                continue;
            }
            const int eol = st.buffer.indexOf("\r\n");
            if (eol < 0)
                return;
            const QByteArray line = st.buffer.left(eol);
            st.buffer.remove(0, eol + 2);
            commands << QString::fromUtf8(line);
            const QByteArray verb = line.left(4).toUpper();
            // The multi-line reply offers AUTH but never STARTTLS. A client configured for
            // STARTTLS must therefore send it without seeing it offered.
            if (verb == "EHLO")
                s->write("250-receiver\r\n250 AUTH PLAIN LOGIN\r\n");
            else if (verb == "STAR") {
                // Without a certificate STARTTLS is answered 502. That is the failure the
                // "starttls refused" row expects to see named.
                if (m_tls.localCertificate().isNull()) {
                    s->write("502 not here\r\n");
                } else {
                    s->write("220 go ahead\r\n");
                    // The handshake starts after the 220 reply is written. Later commands arrive
                    // on the same socket, now encrypted.
                    s->startServerEncryption();
                }
            } else if (verb == "AUTH")
                s->write("235 ok\r\n");
            else if (verb == "DATA") {
                st.inData = true;
                s->write("354 go on\r\n");
            } else if (verb == "QUIT") {
                s->write("221 bye\r\n");
                s->disconnectFromHost();
                return;
            } else
                s->write("250 ok\r\n");
        }
    }
    QSslConfiguration m_tls;
};

// A self-signed certificate for 127.0.0.1, made now; the client side of the
// process trusts it. Empty when openssl is not there.
QSslConfiguration selfSignedServer(const QTemporaryDir &dir)
{
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    const int rc =
        QProcess::execute(QStringLiteral("openssl"),
                          {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                           "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert});
    QFile k(key), c(cert);
    if (rc != 0 || !k.open(QIODevice::ReadOnly) || !c.open(QIODevice::ReadOnly))
        return {};
    QSslConfiguration server = QSslConfiguration::defaultConfiguration();
    const QSslCertificate certificate(&c, QSsl::Pem);
    server.setLocalCertificate(certificate);
    server.setPrivateKey(QSslKey(&k, QSsl::Rsa));
    QSslConfiguration client = QSslConfiguration::defaultConfiguration();
    client.addCaCertificate(certificate);
    // Changes the process-wide default, so every client socket created afterwards in this process
    // trusts the certificate.
    QSslConfiguration::setDefaultConfiguration(client);
    return server;
}

// Writes a password file readable and writable by its owner only, and an [email] section pointing
// at the loopback receiver. The two addresses in to are expected back as two RCPT TO commands.
// Returns the path of alerts.ini.
QString writeMailConfig(const QTemporaryDir &dir, quint16 port, bool startTls)
{
    QFile pass(dir.filePath(QStringLiteral("smtp.pass")));
    pass.open(QIODevice::WriteOnly);
    pass.write("s3cret\n");
    pass.close();
    pass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile ini(dir.filePath(QStringLiteral("alerts.ini")));
    ini.open(QIODevice::WriteOnly);
    ini.write(
        QStringLiteral("[email]\nhost=127.0.0.1\nport=%1\nfrom=lab@example.org\nto=eng@example.org, qa@example.org\n"
                       "user=lab\npassfile=smtp.pass\nstarttls=%2\n")
            .arg(port)
            .arg(startTls ? QStringLiteral("true") : QStringLiteral("false"))
            .toUtf8());
    return ini.fileName();
}

// A station database with one unit running a test, and the watcher on it.
struct WatchedStation
{
    // The order matters. The live-state table and the test come first, then the run is begun and
    // the live row written with a first heartbeat. Only then is the watcher created, so its first
    // read sees a running station rather than an empty table.
    explicit WatchedStation(const monitor::AlertsConfig &config)
    {
        LiveStateTable::ensureTable(db.connection());
        test = storeTest(db.connection(), QStringLiteral("Guar"));
        RunRecords records(db.connection());
        run.testId = test.testId;
        run.unit = 3;
        run.sequenceName = QStringLiteral("Seq");
        run.startTime = kStart;
        records.begin(run);
        live.stationId = run.stationId;
        live.stationName = QStringLiteral("lab-pc-1");
        live.unit = 3;
        live.testId = test.testId;
        live.testName = test.testName;
        live.state = QStringLiteral("Running Test");
        beat();
        watcher = std::make_unique<monitor::AlertWatcher>(db.connection(), config, clock);
        watcher->setWallClock(wallClockFollowing(clock, kStart));
        clock.advance(0); // the state at start is read
    }
    // The virtual clock's elapsed milliseconds added to kStart, the same time the watcher's wall
    // clock gives.
    QDateTime now() const { return kStart.addMSecs(clock.nowMs()); }
    // The station writes its row (and its run's heartbeat).
    void beat()
    {
        live.heartbeat = now();
        live.heartbeatMs = live.heartbeat.toMSecsSinceEpoch();
        LiveStateTable::upsert(db.connection(), live);
        RunRecords(db.connection()).heartbeat(run.runId, now());
    }
    // A round of the watcher, the station going on (or not) meanwhile.
    void round(bool stationAlive = true)
    {
        clock.advance(monitor::AlertWatcher::kEveryMs - 1);
        if (stationAlive)
            beat();
        clock.advance(1);
    }

    // Members are destroyed in reverse order. The watcher, declared last, goes first, before the
    // clock and the database it was given.
    TestDatabase db;
    VirtualClock clock;
    TestInfoRow test;
    RunRecordRow run;
    LiveStateRow live;
    std::unique_ptr<monitor::AlertWatcher> watcher;
};

monitor::AlertsConfig webhookTo(const QUrl &url)
{
    monitor::AlertsConfig c;
    c.webhook = url;
    return c;
}

// The event names of the posts, in the order they arrived.
QStringList eventsOf(const QList<QJsonObject> &posts)
{
    QStringList out;
    for (const QJsonObject &o : posts)
        out << o.value(QStringLiteral("event")).toString();
    return out;
}

// Fails its first `refusals` sends at once, noting when each send came.
class FlakyChannel : public monitor::AlertChannel
{
public:
    FlakyChannel(const VirtualClock &clock, int refusals) : m_clock(clock), m_refusals(refusals) {}
    QString name() const override { return QStringLiteral("flaky"); }
    void send(const monitor::AlertEvent &, Done done) override
    {
        sentAtMs << m_clock.nowMs();
        if (m_refusals-- > 0)
            done(false, QStringLiteral("refused"));
        else
            done(true, {});
    }
    QList<qint64> sentAtMs;

private:
    const VirtualClock &m_clock;
    int m_refusals;
};

// Samples of the running test at 100 1/s, one a minute from `fromMinute`,
// each with this viscosity (cP).
void storeViscosities(DatabaseConnection *connection, qint64 testId, int fromMinute, const QList<double> &viscosities)
{
    TestResultTable results(connection);
    int minute = fromMinute;
    for (double cP : viscosities) {
        TestResultRow s;
        s.testId = double(testId);
        s.resultTime = 60.0 * minute++;
        s.shearRate = 100;
        s.shearStress = cP;
        s.pH = 7;
        results.insert(s);
    }
}

QList<double> times(int count, double cP)
{
    return QList<double>(count, cP);
}

// The change a data row makes to the station. Q_DECLARE_METATYPE lets it be a QTest column type.
enum class Change { Completed, Stopped, ShutDown, Fault, FaultCleared, Silent, Killed };

} // namespace

Q_DECLARE_METATYPE(Change)

class TestAlerts : public QObject
{
    Q_OBJECT

    QTemporaryDir m_station;

private slots:
    // The station directory becomes current once for the whole case, so relative files land in a
    // directory removed with the object.
    void initTestCase() { QVERIFY(QDir::setCurrent(m_station.path())); }

    // What the station does, and the events (in order) that tells; ten
    // rounds later nothing has been sent twice.
    void eachEventSentOnce_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("message");
        QTest::newRow("completed") << Change::Completed << QStringList{"test-ended"} << "ended: completed";
        QTest::newRow("stopped") << Change::Stopped << QStringList{"test-ended"} << "ended: stopped";
        QTest::newRow("shut down") << Change::ShutDown << QStringList{"test-ended"}
                                   << "shut down: mean viscosity 41.2 cP over 20 min below 50 cP";
        QTest::newRow("fault") << Change::Fault << QStringList{"fault"} << "port is gone";
        QTest::newRow("fault cleared") << Change::FaultCleared << QStringList{"fault", "fault-cleared"} << "Cleared";
        // The station keeps its run's heartbeat but its row is not written:
        // silent, not interrupted.
        QTest::newRow("silent") << Change::Silent << QStringList{"station-silent"} << "No word from the station";
        // Killed: neither row nor run written any more.
        QTest::newRow("killed") << Change::Killed << QStringList{"interrupted", "station-silent"} << "";
    }
    // One healthy round first, so the watcher has seen the station running. Then the change, then
    // 34 more rounds. Any event seen twice, or an event that should not come, changes the compared
    // list.
    void eachEventSentOnce()
    {
        QFETCH(Change, change);
        QFETCH(QStringList, events);
        QFETCH(QString, message);
        WebhookReceiver hook;
        WatchedStation st(webhookTo(hook.url()));
        st.round();
        RunRecords records(st.db.connection());
        bool alive = true;
        switch (change) {
        case Change::Completed:
            QVERIFY(records.end(st.run.runId, st.now(), QStringLiteral("completed")));
            break;
        case Change::Stopped:
            QVERIFY(records.end(st.run.runId, st.now(), QStringLiteral("stopped")));
            break;
        case Change::ShutDown:
            QVERIFY(records.end(st.run.runId, st.now(), QStringLiteral("shut down"),
                                QStringLiteral("mean viscosity 41.2 cP over 20 min below 50 cP")));
            break;
        case Change::Fault:
            st.live.faultText = QStringLiteral("Unit 3: the port is gone");
            break;
        case Change::FaultCleared:
            // The fault is written in one round and cleared in the next, so the watcher sees both
            // states and sends two events.
            st.live.faultText = QStringLiteral("Unit 3: the port is gone");
            st.round();
            st.live.faultText.clear();
            break;
        case Change::Silent:
        case Change::Killed:
            alive = false;
            break;
        }
        for (int r = 0; r < 4 * 6 + 10; ++r) { // four minutes and more
            // Silent keeps the run's heartbeat in step with the rounds but never rewrites the live
            // row. Killed goes through round(false), which writes neither.
            if (!alive && change == Change::Silent) {
                st.clock.advance(monitor::AlertWatcher::kEveryMs - 1);
                RunRecords(st.db.connection()).heartbeat(st.run.runId, st.now());
                st.clock.advance(1);
            } else {
                st.round(alive);
            }
        }
        // Delivery goes over TCP and needs the event loop, so the wait is in real time. The 200 ms
        // after it leaves room for an extra post to show up.
        QTRY_COMPARE_WITH_TIMEOUT(hook.posts.size(), events.size(), 10000);
        QTest::qWait(200); // nothing more comes
        QCOMPARE(eventsOf(hook.posts), events);
        const QJsonObject last = hook.posts.last();
        // For the killed row the expected message is empty, which every message contains, so only
        // the other fields are checked there.
        QVERIFY2(last.value("message").toString().contains(message), qPrintable(last.value("message").toString()));
        QCOMPARE(last.value("station").toString(), QStringLiteral("lab-pc-1"));
        QCOMPARE(last.value("unit").toInt(), 3);
        QCOMPARE(last.value("test").toString(), QStringLiteral("Guar"));
        const QDateTime time = QDateTime::fromString(last.value("time").toString(), Qt::ISODate);
        QVERIFY(time.isValid());
        // The time has seconds and ends in Z or a ±hh:mm offset, not a bare local time.
        QVERIFY2(QRegularExpression(QStringLiteral("T\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)$"))
                     .match(last.value("time").toString())
                     .hasMatch(),
                 qPrintable(last.value("time").toString()));
    }

    // The whole way: a unit on the simulated instrument loses its port and
    // gets it back, then is stopped; the webhook hears each once.
    void unitEventsReachTheWebhook()
    {
        WebhookReceiver hook;
        TestDatabase db;
        VirtualClock clock;
        TestSequence sequence;
        sequence.steps = {SequenceDefinition::Step{30, 200, 5, 100, 0, 20}};
        storeSequence(db.connection(), sequence);
        // The device end feeds the simulated instrument and the host end goes to the unit. Closing
        // the device end later cuts the unit off from the instrument.
        auto pair = MemoryTransport::createPair(QStringLiteral("unit4"));
        SimulatedInstrument instrument(clock, *pair.device, steadyInstrument());
        realtime::Unit unit(4, db.connection(), clock);
        unit.setWallClock(wallClockFollowing(clock, kStart));
        QVERIFY(unit.openTransport(std::move(pair.host)));
        monitor::AlertWatcher watcher(db.connection(), webhookTo(hook.url()), clock);
        watcher.setWallClock(wallClockFollowing(clock, kStart));
        TestInfoEntry::Texts texts = TestInfoEntry::entryDefaults();
        texts.testName = QStringLiteral("Borate");
        texts.rotorNo = QStringLiteral("R1");
        texts.bobNo = QStringLiteral("B1");
        QVERIFY(unit.startTest(QStringLiteral("Seq"), texts).ok());
        clock.advance(60 * 1000);

        pair.device->close(); // adapter pulled
        clock.advance(60 * 1000);
        // A minute after the port went, exactly one post, the fault, has arrived.
        QTRY_COMPARE_WITH_TIMEOUT(hook.posts.size(), 1, 10000);
        QVERIFY(pair.device->open());
        // With the device open again, three minutes give the unit time to recover, and the watcher
        // sends fault-cleared.
        clock.advance(3 * 60 * 1000);
        QTRY_COMPARE_WITH_TIMEOUT(hook.posts.size(), 2, 10000);
        unit.stop();
        clock.advance(60 * 1000);
        QTRY_COMPARE_WITH_TIMEOUT(hook.posts.size(), 3, 10000);
        // Ten further minutes after the stop bring nothing new, so each event is sent once.
        clock.advance(10 * 60 * 1000);
        QTest::qWait(200);
        QCOMPARE(eventsOf(hook.posts), (QStringList{"fault", "fault-cleared", "test-ended"}));
        QCOMPARE(hook.posts.at(0).value("test").toString(), QStringLiteral("Borate"));
        QCOMPARE(hook.posts.at(0).value("unit").toInt(), 4);
        QVERIFY(hook.posts.at(2).value("message").toString().contains(QLatin1String("stopped")));
    }

    // A restarted monitor takes the database as it finds it: what had
    // already happened is not sent again.
    void restartSendsNothingOld()
    {
        WebhookReceiver hook;
        WatchedStation st(webhookTo(hook.url()));
        st.live.faultText = QStringLiteral("Unit 3: the port is gone");
        st.round();
        QVERIFY(RunRecords(st.db.connection()).end(st.run.runId, st.now(), QStringLiteral("completed")));
        st.round();
        QTRY_COMPARE_WITH_TIMEOUT(hook.posts.size(), 2, 10000);

        // The new watcher starts while the fault is still set and the run already completed. It
        // takes both as the state it found, so five rounds send nothing.
        monitor::AlertWatcher again(st.db.connection(), webhookTo(hook.url()), st.clock);
        again.setWallClock(wallClockFollowing(st.clock, kStart));
        st.watcher.reset();
        for (int r = 0; r < 5; ++r)
            st.round();
        QTest::qWait(300);
        QCOMPARE(hook.posts.size(), 2);
    }

    // The running test against 200 cP at 100 1/s for 60 min, drops of 5 min:
    // 250 cP for the first 11 minutes, then what the row stores. A fall
    // that lasts the persistence is sent once, whatever follows; a shorter
    // dip, or a fall the database already showed when the watch began, not.
    void belowRequirementSentOnce_data()
    {
        // after holds viscosities from minute 11 on. The dip row falls for 4 samples and recovers.
        // The lasting row falls for 8, recovers for 20 and falls again, which must still give one
        // post. The last row stores everything before a new watcher starts.
        QTest::addColumn<QList<double>>("after");
        QTest::addColumn<bool>("beforeTheWatch");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("dip shorter than the persistence") << times(4, 100) + times(20, 250) << false << QStringList();
        QTest::newRow("fall that lasts") << times(8, 100) + times(20, 250) + times(8, 100) << false
                                         << QStringList{"below-requirement"};
        QTest::newRow("fallen before the watch began") << times(8, 100) + times(8, 100) << true << QStringList();
    }
    void belowRequirementSentOnce()
    {
        QFETCH(QList<double>, after);
        QFETCH(bool, beforeTheWatch);
        QFETCH(QStringList, events);
        WebhookReceiver hook;
        WatchedStation st(webhookTo(hook.url()));
        qualify::Requirement requirement;
        requirement.minViscosity = 200;
        requirement.requiredMinutes = 60;
        // 200 cP minimum at 100 1/s over 60 minutes for the running test. The first eleven
        // samples, minutes 0 to 10, sit above it at 250.
        qualify::saveRequirement(st.db.connection(), st.test.testId, requirement);
        storeViscosities(st.db.connection(), st.test.testId, 0, times(11, 250));
        if (beforeTheWatch) {
            storeViscosities(st.db.connection(), st.test.testId, 11, after);
            // A monitor started now.
            st.watcher = std::make_unique<monitor::AlertWatcher>(st.db.connection(), webhookTo(hook.url()), st.clock);
            st.watcher->setWallClock(wallClockFollowing(st.clock, kStart));
        }
        st.round();
        // Samples come one per round in the watching rows, so the watcher sees the fall grow
        // sample by sample.
        for (int i = 0; !beforeTheWatch && i < after.size(); ++i) {
            // A sample a round, as a station stores them (in fewer minutes).
            storeViscosities(st.db.connection(), st.test.testId, 11 + i, {after.at(i)});
            st.round();
        }
        for (int r = 0; r < 10; ++r)
            st.round();
        if (!events.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(hook.posts.size(), events.size(), 10000);
        QTest::qWait(200); // nothing (more) comes
        QCOMPARE(eventsOf(hook.posts), events);
        if (events.isEmpty())
            return;
        const QJsonObject post = hook.posts.first();
        QCOMPARE(post.value("station").toString(), QStringLiteral("lab-pc-1"));
        QCOMPARE(post.value("unit").toInt(), 3);
        QCOMPARE(post.value("test").toString(), QStringLiteral("Guar"));
        // Reached at 0 min, below from 11 min on.
        QCOMPARE(post.value("message").toString(),
                 QString::fromUtf8("Test \"Guar\" is below its job requirement: \u2265 200 cP at 100 1/s: held 11 "
                                   "of 60 min, below since 11.00 min."));
    }

    // Refused twice, then taken: tried again after 5 s and 30 s, delivered
    // once, each failure said.
    void failedDeliveryRetriedThenDelivered()
    {
        WebhookReceiver hook;
        // Two statuses queued, so the third request falls back to 200 and is accepted.
        hook.statuses = {500, 503};
        WatchedStation st(webhookTo(hook.url()));
        QSignalSpy failed(&st.watcher->delivery(), &monitor::AlertDelivery::failed);
        QVERIFY(RunRecords(st.db.connection()).end(st.run.runId, st.now(), QStringLiteral("completed")));
        st.round();
        QTRY_COMPARE_WITH_TIMEOUT(hook.refused, 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
        // One millisecond short of the 5 s back-off. The real wait lets any retry that was wrongly
        // due arrive before refused is checked.
        st.clock.advance(4999);
        QTest::qWait(100);
        QCOMPARE(hook.refused, 1); // not before its time
        st.clock.advance(1);
        QTRY_COMPARE_WITH_TIMEOUT(hook.refused, 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 2, 10000);
        // 30 s after the second failure, the third try is accepted and the event posted once.
        st.clock.advance(30000);
        QTRY_COMPARE_WITH_TIMEOUT(hook.posts.size(), 1, 10000);
        QCOMPARE(hook.posts.first().value("event").toString(), QStringLiteral("test-ended"));
        QVERIFY(!failed.last().at(3).toBool()); // not given up
        QTRY_COMPARE_WITH_TIMEOUT(st.watcher->delivery().pending(), 0, 10000);
        // Further rounds, with the run still ended, must not send test-ended again.
        for (int r = 0; r < 20 * 6; ++r)
            st.round();
        QTest::qWait(200);
        QCOMPARE(hook.posts.size(), 1);
    }

    // Back-off: 5 s, 30 s, 2 min, 10 min after each failure, then given up.
    void retriedWithBackOff_data()
    {
        QTest::addColumn<int>("refusals");
        QTest::addColumn<QList<qint64>>("sentAtS");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("at once") << 0 << QList<qint64>{0} << true;
        QTest::newRow("second try") << 1 << QList<qint64>{0, 5} << true;
        QTest::newRow("third try") << 2 << QList<qint64>{0, 5, 35} << true;
        QTest::newRow("last try") << 4 << QList<qint64>{0, 5, 35, 155, 755} << true;
        QTest::newRow("given up") << 9 << QList<qint64>{0, 5, 35, 155, 755} << false;
    }
    void retriedWithBackOff()
    {
        QFETCH(int, refusals);
        QFETCH(QList<qint64>, sentAtS);
        QFETCH(bool, delivered);
        VirtualClock clock;
        // The delivery queue is driven alone, with no watcher and no database. The channel's send
        // times depend only on the virtual clock.
        monitor::AlertDelivery delivery(clock);
        auto channel = std::make_unique<FlakyChannel>(clock, refusals);
        FlakyChannel *flaky = channel.get();
        delivery.addChannel(std::move(channel));
        QSignalSpy done(&delivery, &monitor::AlertDelivery::delivered);
        QSignalSpy failed(&delivery, &monitor::AlertDelivery::failed);
        delivery.deliver(monitor::AlertEvent{QStringLiteral("fault"), QStringLiteral("lab"), 1, {}, kStart, {}});
        // A day of virtual time covers every back-off, so all tries have been made before the
        // checks.
        clock.advance(24 * 3600 * 1000);
        QList<qint64> gotS;
        for (qint64 ms : flaky->sentAtMs)
            gotS << ms / 1000;
        QCOMPARE(gotS, sentAtS);
        QCOMPARE(done.size(), delivered ? 1 : 0);
        // One failed signal per refused try, at most five. For example, 9 refusals give 5
        // failures, and the last one carries given-up.
        QCOMPARE(failed.size(), std::min(refusals, 5));
        if (!failed.isEmpty())
            QCOMPARE(failed.last().at(3).toBool(), !delivered);
        // Nothing stays queued, whether the event was delivered or given up.
        QCOMPARE(delivery.pending(), 0);
    }

    // Plain, over STARTTLS, and refused when the server cannot encrypt
    // although the file asks for it: the password never goes out in clear.
    void mailSent_data()
    {
        QTest::addColumn<bool>("startTls");
        QTest::addColumn<bool>("serverTls");
        QTest::addColumn<bool>("sent");
        QTest::newRow("plain") << false << false << true;
        QTest::newRow("starttls") << true << true << true;
        QTest::newRow("starttls refused") << true << false << false;
    }
    void mailSent()
    {
        QFETCH(bool, startTls);
        QFETCH(bool, serverTls);
        QFETCH(bool, sent);
        QTemporaryDir dir;
        QSslConfiguration tls;
        // Only the encrypted row needs a TLS library and a certificate; the other rows run without
        // them.
        if (serverTls) {
            if (!QSslSocket::supportsSsl())
                QSKIP("no TLS library");
            tls = selfSignedServer(dir);
            if (tls.localCertificate().isNull())
                QSKIP("openssl could not make a certificate");
        }
        SmtpReceiver smtp(tls);
        QString error;
        const std::optional<monitor::AlertsConfig> config =
            monitor::AlertsConfig::read(writeMailConfig(dir, smtp.port(), startTls), &error);
        QVERIFY2(config, qPrintable(error));

        WatchedStation st(*config);
        QSignalSpy failed(&st.watcher->delivery(), &monitor::AlertDelivery::failed);
        QVERIFY(RunRecords(st.db.connection()).end(st.run.runId, st.now(), QStringLiteral("stopped")));
        st.round();
        const QString auth =
            QStringLiteral("AUTH PLAIN ") + QString::fromLatin1(QByteArray("\0lab\0s3cret", 11).toBase64());
        // The refusal's text carries the server's 502. The AUTH line never reached the server, and
        // no mail was stored.
        if (!sent) {
            QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
            QVERIFY2(failed.first().at(2).toString().contains(QLatin1String("502")),
                     qPrintable(failed.first().at(2).toString()));
            QVERIFY(!smtp.commands.contains(auth));
            QVERIFY(smtp.mails.isEmpty());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(smtp.mails.size(), 1, 10000);
        // The receiver saw a TLS handshake only in the row where it had a certificate.
        QCOMPARE(smtp.encrypted, serverTls);
        QVERIFY(smtp.commands.contains(auth));
        QVERIFY(smtp.commands.contains(QStringLiteral("MAIL FROM:<lab@example.org>")));
        QVERIFY(smtp.commands.contains(QStringLiteral("RCPT TO:<eng@example.org>")));
        QVERIFY(smtp.commands.contains(QStringLiteral("RCPT TO:<qa@example.org>")));
        const QByteArray mail = smtp.mails.first();
        QVERIFY(mail.contains("\"event\":\"test-ended\""));
        QVERIFY(mail.contains("Test \"Guar\" ended: stopped."));
        // QUIT follows the queued mail, so it may arrive after the mail is counted and is waited
        // for on its own.
        QTRY_VERIFY_WITH_TIMEOUT(smtp.commands.contains(QStringLiteral("QUIT")), 10000);
        QCOMPARE(failed.size(), 0);
    }

    void goodAlertsFileRead()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alerts.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The webhook URL's query has commas and an ampersand. The later check requires it back as
        // one URL, unchanged.
        f.write("[webhook]\nurl=https://lims.example/hook?units=1,2&x=y\n[email]\nhost=mail.example\n"
                "from=a@example.org\nto=b@example.org\n[watch]\nsilent-minutes=7\n");
        f.close();
        QString error;
        const std::optional<monitor::AlertsConfig> c = monitor::AlertsConfig::read(path, &error);
        QVERIFY2(c, qPrintable(error));
        QCOMPARE(c->webhook->toString(), QStringLiteral("https://lims.example/hook?units=1,2&x=y"));
        // Keys the file leaves out get defaults: port 25, no STARTTLS and no user.
        QCOMPARE(c->email->port, 25);
        QVERIFY(!c->email->startTls);
        QVERIFY(c->email->user.isEmpty());
        QCOMPARE(c->email->to, QStringList{QStringLiteral("b@example.org")});
        QCOMPARE(c->silentMinutes, 7);
    }

    void badAlertsFileNamed_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("named");
        QTest::newRow("nowhere") << QByteArray("[watch]\nsilent-minutes=5\n") << "names no [webhook] url";
        QTest::newRow("url scheme") << QByteArray("[webhook]\nurl=ftp://127.0.0.1/x\n") << "[webhook] url";
        QTest::newRow("misspelt key") << QByteArray("[webhook]\nurll=http://127.0.0.1/x\n") << "[webhook] urll";
        // A section the reader does not know is named by its group/key form, hook/url.
        QTest::newRow("unknown section") << QByteArray("[hook]\nurl=http://127.0.0.1/x\n") << "key \"hook/url\"";
        QTest::newRow("port") << QByteArray("[email]\nhost=h\nport=70000\nfrom=a@b\nto=c@d\n") << "[email] port";
        QTest::newRow("no host") << QByteArray("[email]\nfrom=a@b\nto=c@d\n") << "[email] host";
        QTest::newRow("to") << QByteArray("[email]\nhost=h\nfrom=a@b\nto=nobody\n") << "[email] to";
        QTest::newRow("user without passfile")
            << QByteArray("[email]\nhost=h\nfrom=a@b\nto=c@d\nuser=u\n") << "[email] passfile";
        QTest::newRow("passfile for all to read")
            << QByteArray("[email]\nhost=h\nfrom=a@b\nto=c@d\nuser=u\npassfile=open.pass\n")
            << "can be read by other users";
        QTest::newRow("silent minutes") << QByteArray("[webhook]\nurl=http://127.0.0.1/x\n[watch]\nsilent-minutes=0\n")
                                        << "[watch] silent-minutes";
        QTest::newRow("starttls") << QByteArray("[email]\nhost=h\nfrom=a@b\nto=c@d\nstarttls=maybe\n")
                                  << "[email] starttls";
    }
    void badAlertsFileNamed()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, named);
        QTemporaryDir dir;
        // A password file readable by group and others, which only the "passfile for all to read"
        // row points at.
        QFile open(dir.filePath(QStringLiteral("open.pass")));
        QVERIFY(open.open(QIODevice::WriteOnly));
        open.write("pw\n");
        open.close();
        open.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                            | QFileDevice::ReadOther);
        const QString path = dir.filePath(QStringLiteral("alerts.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        QString error;
        QVERIFY(!monitor::AlertsConfig::read(path, &error));
        // Every refusal starts with the path of the file, then names the section and key or the
        // reason.
        QVERIFY2(error.startsWith(path), qPrintable(error));
        QVERIFY2(error.contains(named), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestAlerts)
#include "tst_alerts.moc"
