/*
 * Sends alert events through webhook and SMTP channels and retries failed sends on a clock.
 * deliver() starts one attempt per channel; each attempt's completion callback either emits
 * delivered, or logs, emits failed and schedules the next attempt through the Clock until the
 * delay table runs out. m_pending, m_retries and the shared m_alive flag tie these late callbacks
 * to the delivery object's lifetime.
 */
#include "alertdelivery.h"
#include "smtpsession.h"
#include "realtime/errorlogsink.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <cstdio>

using namespace realtime;

namespace monitor {

WebhookChannel::WebhookChannel(QUrl url) : m_url(std::move(url)), m_network(std::make_unique<QNetworkAccessManager>())
{}

WebhookChannel::~WebhookChannel() = default;

void WebhookChannel::send(const AlertEvent &event, Done done)
{
    QNetworkRequest request(m_url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(30000);
    // A webhook that redirects elsewhere is not followed: alerts go where the file says.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_network->post(request, event.toJson());
    // deleteLater only defers deletion to the event loop, so the reply stays readable for the rest
    // of this handler; the URL is captured by value for the message.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done), url = m_url] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Only a transport success with a 2xx status counts as delivered; a 3xx answer, left
        // unfollowed by the manual redirect policy, fails like a 4xx or 5xx.
        if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
            return done(true, {});
        // Status 0 with an error means no HTTP answer arrived, so the network error text is the
        // reason; otherwise the status number is.
        const QString why = reply->error() != QNetworkReply::NoError && status == 0
            ? reply->errorString()
            : QStringLiteral("HTTP status %1").arg(status);
        // User info is removed so a name or password written into the address does not reach the
        // log or the failed signal.
        done(false, QStringLiteral("webhook %1: %2").arg(url.toDisplayString(QUrl::RemoveUserInfo), why));
    });
}

void EmailChannel::send(const AlertEvent &event, Done done)
{
    // The mail body is the readable message, a blank line, then the same JSON a webhook receives.
    auto *session = new SmtpSession(m_email, event.subject(),
                                    event.message + QStringLiteral("\n\n") + QString::fromUtf8(event.toJson()));
    QObject::connect(session, &SmtpSession::finished, session,
                     [done = std::move(done)](bool ok, const QString &error) { done(ok, error); });
    session->start();
}

AlertDelivery::AlertDelivery(Clock &clock, QObject *parent) : QObject(parent), m_clock(clock)
{
    // Registering the type lets AlertEvent travel through queued signal connections.
    qRegisterMetaType<monitor::AlertEvent>();
}

AlertDelivery::~AlertDelivery()
{
    *m_alive = false;
    for (Clock::TaskId id : m_retries)
        m_clock.cancel(id);
}

void AlertDelivery::addChannel(std::unique_ptr<AlertChannel> channel)
{
    m_channels.push_back(std::move(channel));
}

void AlertDelivery::deliver(const AlertEvent &event)
{
    for (std::size_t c = 0; c < m_channels.size(); ++c)
        attempt(c, event, 0);
}

void AlertDelivery::attempt(std::size_t channel, AlertEvent event, int tries)
{
    ++m_pending;
    std::weak_ptr<bool> alive = m_alive;
    m_channels[channel]->send(event, [this, alive, channel, event, tries](bool ok, const QString &error) {
        // A channel's done can arrive after this object is gone; the weak flag, not this, decides
        // whether the callback may touch members.
        if (alive.expired() || !*alive.lock())
            return;
        --m_pending;
        const QString name = m_channels[channel]->name();
        if (ok) {
            emit delivered(name, event);
            return;
        }
        // tries counts earlier failures: with four delays, a failure at tries 0 logs try 1 and
        // waits 5 s, and a failure at tries 4 is logged as given up after 5 tries.
        const int retries = int(std::size(kRetryDelaysMs));
        const bool givenUp = tries >= retries;
        log(givenUp ? QStringLiteral("Alert %1 (%2, unit %3) not delivered by %4, given up after %5 tries: %6")
                          .arg(event.event, event.station)
                          .arg(event.unit)
                          .arg(name)
                          .arg(tries + 1)
                          .arg(error)
                    : QStringLiteral("Alert %1 (%2, unit %3) not delivered by %4 (try %5): %6; tried again in %7 s")
                          .arg(event.event, event.station)
                          .arg(event.unit)
                          .arg(name)
                          .arg(tries + 1)
                          .arg(error)
                          .arg(kRetryDelaysMs[tries] / 1000));
        emit failed(name, event, error, givenUp);
        if (givenUp)
            return;
        // Keeps pending() above zero during the wait; the timer undoes it just before attempt()
        // counts the new send.
        ++m_pending; // waiting counts as under way
        const Clock::TaskId id = m_clock.schedule(kRetryDelaysMs[tries], [this, channel, event, tries] {
            --m_pending;
            attempt(channel, event, tries + 1);
        });
        m_retries.push_back(id);
    });
}

void AlertDelivery::log(const QString &line) const
{
    std::fprintf(stderr, "%s\n", qPrintable(line));
    std::fflush(stderr);
    if (ErrorLogSink *sink = installedErrorLog()) {
        QString error;
        if (!sink->append(QStringLiteral(" ") + line, &error))
            std::fprintf(stderr, "%s\n", qPrintable(error));
    }
}

} // namespace monitor
