#pragma once
#include "alertsconfig.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTimer>

class QSslSocket;

namespace monitor {

// One mail sent by SMTP, step by step on the socket's signals (no waiting
// loops): greeting, EHLO, STARTTLS and EHLO again when asked, AUTH PLAIN
// (or LOGIN where that is all the server offers) when a user is set, MAIL,
// RCPT for each address, DATA, QUIT. finished() comes once; the session
// then deletes itself.
class SmtpSession : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 60000;

    SmtpSession(AlertsConfig::Email email, QString subject, QString body, QObject *parent = nullptr);
    ~SmtpSession() override;
    void start();

    // The message as sent after DATA: headers, body, dot-stuffed, CRLF lines.
    static QByteArray message(const AlertsConfig::Email &email, const QString &subject, const QString &body);

signals:
    void finished(bool ok, const QString &error);

private:
    enum class Step {
        Greeting,
        Ehlo,
        StartTls,
        EhloTls,
        AuthPlain,
        AuthLogin,
        AuthLoginUser,
        AuthLoginPass,
        MailFrom,
        RcptTo,
        Data,
        Body,
        Quit
    };
    void onReadyRead();
    void reply(int code, const QStringList &lines);
    void send(const QByteArray &line);
    void fail(const QString &error);
    void afterEhlo(const QStringList &lines);
    void mailFrom();
    void done(bool ok, const QString &error);

    AlertsConfig::Email m_email;
    QString m_subject;
    QString m_body;
    QSslSocket *m_socket;
    QTimer m_timeout;
    QByteArray m_buffer;
    QStringList m_lines;
    Step m_step = Step::Greeting;
    int m_rcpt = 0;
    bool m_finished = false;
};

} // namespace monitor
