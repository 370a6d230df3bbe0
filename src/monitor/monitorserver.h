#pragma once
#include "requestpolicy.h"
#include <QAbstractHttpServer>
#include <QPointer>
#include <QByteArray>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QString>
#include <memory>
#include <vector>
#include <optional>

namespace realtime {
class Clock;
}
namespace store {
class DatabaseConnection;
}
class QHttpServerResponder;
class QTcpServer;

namespace monitor {

class MonitorData;
struct SampleBatch;

struct ServerOptions
{
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 8720;
    QByteArray token;                     // empty: none (loopback only)
    std::optional<QSslConfiguration> tls; // set: HTTPS only
};

// The read-only lab monitor: pages, their assets and the JSON interface
// over one database connection. Every request passes the request gate
// (malformed, oversized, other methods), then the token, then the path
// rules; nothing it serves writes to the database.
class MonitorServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    MonitorServer(store::DatabaseConnection *connection, realtime::Clock *clock, QObject *parent = nullptr);
    ~MonitorServer() override;

    // Starts listening; false with *error set when the options are refused
    // (no token off loopback) or the address cannot be bound.
    bool start(const ServerOptions &options, QString *error);
    quint16 port() const;
    // Live-tail requests (samples?after=K&wait=S) held until a sample comes.
    int waitingCount() const { return int(m_waiters.size()); }
    static constexpr int kMaxWaitSeconds = 25;

    // Loads a certificate and its key in PEM; nothing with *error set.
    static std::optional<QSslConfiguration> loadTls(const QString &certFile, const QString &keyFile, QString *error);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Reply;
    Reply route(const QHttpServerRequest &request);
    Reply api(const QStringList &path, const QHttpServerRequest &request);
    Reply download(const QString &test, const QString &file);
    static Reply samplesReply(const QString &test, double afterKey, const SampleBatch &batch);
    static void send(QHttpServerResponder &responder, bool head, const Reply &reply);
    void checkWaiters();

    struct Waiter;

    store::DatabaseConnection *m_connection;
    std::unique_ptr<MonitorData> m_data;
    ServerOptions m_options;
    QTcpServer *m_server = nullptr;
    realtime::Clock *m_clock;
    std::vector<std::unique_ptr<Waiter>> m_waiters;
    quint64 m_waitTask = 0;
};

} // namespace monitor
