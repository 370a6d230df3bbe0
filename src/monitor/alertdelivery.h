#pragma once
#include "alertevent.h"
#include "alertsconfig.h"
#include "realtime/clock.h"

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class QNetworkAccessManager;

namespace monitor {

// One way an alert reaches people. send() returns at once; done is called
// later, once, with the outcome.
class AlertChannel
{
public:
    using Done = std::function<void(bool ok, const QString &error)>;
    virtual ~AlertChannel() = default;
    virtual QString name() const = 0;
    virtual void send(const AlertEvent &event, Done done) = 0;
};

// Posts the event's JSON to the webhook's address.
class WebhookChannel : public AlertChannel
{
public:
    explicit WebhookChannel(QUrl url);
    ~WebhookChannel() override;
    QString name() const override { return QStringLiteral("webhook"); }
    void send(const AlertEvent &event, Done done) override;

private:
    QUrl m_url;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

// Mails the event by SMTP (see SmtpSession).
class EmailChannel : public AlertChannel
{
public:
    explicit EmailChannel(AlertsConfig::Email email) : m_email(std::move(email)) {}
    QString name() const override { return QStringLiteral("email"); }
    void send(const AlertEvent &event, Done done) override;

private:
    AlertsConfig::Email m_email;
};

// Hands each event to every channel; a channel that fails is tried again
// after 5 s, 30 s, 2 min and 10 min, then given up. Every failure is logged
// (standard error and the station's error log). Never waits for anything.
class AlertDelivery : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kRetryDelaysMs[] = {5000, 30000, 120000, 600000};

    explicit AlertDelivery(realtime::Clock &clock, QObject *parent = nullptr);
    ~AlertDelivery() override;

    void addChannel(std::unique_ptr<AlertChannel> channel);
    void deliver(const AlertEvent &event);
    // Deliveries under way or waiting for a retry.
    int pending() const { return m_pending; }

signals:
    void delivered(const QString &channel, const monitor::AlertEvent &event);
    void failed(const QString &channel, const monitor::AlertEvent &event, const QString &error, bool givenUp);

private:
    void attempt(std::size_t channel, AlertEvent event, int tries);
    void log(const QString &line) const;

    realtime::Clock &m_clock;
    std::vector<std::unique_ptr<AlertChannel>> m_channels;
    std::vector<realtime::Clock::TaskId> m_retries;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    int m_pending = 0;
};

} // namespace monitor
