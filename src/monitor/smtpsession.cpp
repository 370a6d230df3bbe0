/*
 * Runs one SMTP conversation as a state machine. onReadyRead splits the input into complete
 * replies and hands each to reply(), which checks the code expected at m_step, sends the next
 * command and moves m_step on. send() restarts the single-shot timer, so the limit applies to each
 * exchange rather than to the whole session. done() emits finished once. A failure before that
 * reports host, port and reason; a failure after it only aborts the goodbye and deletes the
 * session.
 */
#include "smtpsession.h"
#include <QDateTime>
#include <QHostInfo>
#include <QSslSocket>
#include <QUuid>

namespace monitor {

namespace {

QByteArray ehlo()
{
    const QString host = QHostInfo::localHostName();
    // An empty local host name falls back to localhost, so EHLO always carries an argument.
    return "EHLO " + (host.isEmpty() ? QByteArray("localhost") : host.toUtf8());
}

QByteArray headerText(const QString &text)
{
    // RFC 2047 encoded word: any name or message survives as one header line.
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

} // namespace

SmtpSession::SmtpSession(AlertsConfig::Email email, QString subject, QString body, QObject *parent)
    : QObject(parent),
      m_email(std::move(email)),
      m_subject(std::move(subject)),
      m_body(std::move(body)),
      m_socket(new QSslSocket(this))
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(kTimeoutMs);
    connect(&m_timeout, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("the mail server did not answer in time")); });
    connect(m_socket, &QSslSocket::readyRead, this, &SmtpSession::onReadyRead);
    // An error after finished() has been emitted, such as the server closing after QUIT, lands in
    // fail's finished branch, which only aborts and deletes.
    connect(m_socket, &QSslSocket::errorOccurred, this, [this] { fail(m_socket->errorString()); });
    // The handshake ends the STARTTLS step. EHLO is sent again so that the AUTH offer is read from
    // the encrypted channel.
    connect(m_socket, &QSslSocket::encrypted, this, [this] {
        m_step = Step::EhloTls;
        send(ehlo());
    });
}

SmtpSession::~SmtpSession() = default;

void SmtpSession::start()
{
    m_timeout.start();
    m_socket->connectToHost(m_email.host, quint16(m_email.port));
}

QByteArray SmtpSession::message(const AlertsConfig::Email &email, const QString &subject, const QString &body)
{
    QByteArray m;
    m += "From: <" + email.from.toUtf8() + ">\r\n";
    m += "To: ";
    for (int i = 0; i < email.to.size(); ++i)
        m += (i ? ", <" : "<") + email.to.at(i).toUtf8() + ">";
    m += "\r\n";
    m += "Subject: " + headerText(subject) + "\r\n";
    m += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toUtf8() + "\r\n";
    m += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8() + "@rovudaze>\r\n";
    m += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
    QString text = body;
    // Bare CR and CRLF both become LF first, so the split yields each line once and every line
    // goes out with CRLF; "a\r\nb\rc" becomes the lines a, b and c.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // A line starting with a dot would otherwise end the message early.
        if (line.startsWith(QLatin1Char('.')))
            m += '.';
        m += line.toUtf8() + "\r\n";
    }
    m += ".\r\n";
    return m;
}

void SmtpSession::send(const QByteArray &line)
{
    m_timeout.start();
    m_socket->write(line + "\r\n");
}

void SmtpSession::onReadyRead()
{
    m_buffer += m_socket->readAll();
    // Checked after each read, so a server that never sends a newline cannot grow the buffer past
    // about 64 KiB.
    if (m_buffer.size() > 64 * 1024)
        return fail(QStringLiteral("the mail server sent an over-long answer"));
    int eol;
    // Once done() has marked the session finished, no further reply in the buffer is handled.
    while (!m_finished && (eol = m_buffer.indexOf('\n')) >= 0) {
        // trimmed() drops the CR left before the LF.
        const QByteArray line = m_buffer.left(eol).trimmed();
        m_buffer.remove(0, eol + 1);
        bool ok = false;
        // "250-PIPELINING" gives code 250 and the text "PIPELINING". A bare "250" passes too, and
        // mid(4) then gives an empty text.
        const int code = line.left(3).toInt(&ok);
        if (!ok || line.size() < 3)
            return fail(QStringLiteral("the mail server answered \"%1\"").arg(QString::fromUtf8(line)));
        m_lines << QString::fromUtf8(line.mid(4));
        // "250-..." goes on; "250 ..." ends the reply.
        if (line.size() > 3 && line.at(3) == '-')
            continue;
        const QStringList lines = m_lines;
        m_lines.clear();
        reply(code, lines);
    }
}

void SmtpSession::reply(int code, const QStringList &lines)
{
    // Any code other than the one wanted ends the session with that code and the reply's joined
    // lines.
    const auto expect = [&](int wanted) {
        if (code == wanted)
            return true;
        fail(QStringLiteral("the mail server answered %1 %2").arg(code).arg(lines.join(QLatin1Char(' '))));
        return false;
    };
    switch (m_step) {
    case Step::Greeting:
        if (expect(220)) {
            m_step = Step::Ehlo;
            send(ehlo());
        }
        return;
    case Step::Ehlo:
        if (!expect(250))
            return;
        // With STARTTLS, the first EHLO's lines are not used for AUTH; only the reply to the EHLO
        // sent over TLS is.
        if (m_email.startTls) {
            m_step = Step::StartTls;
            send("STARTTLS");
            return;
        }
        afterEhlo(lines);
        return;
    case Step::StartTls:
        if (expect(220))
            m_socket->startClientEncryption();
        return;
    case Step::EhloTls:
        if (expect(250))
            afterEhlo(lines);
        return;
    case Step::AuthPlain:
    case Step::AuthLoginPass:
        if (expect(235))
            mailFrom();
        return;
    case Step::AuthLogin:
        if (expect(334)) {
            m_step = Step::AuthLoginUser;
            send(m_email.user.toUtf8().toBase64());
        }
        return;
    case Step::AuthLoginUser:
        if (expect(334)) {
            m_step = Step::AuthLoginPass;
            send(m_email.password.toUtf8().toBase64());
        }
        return;
    case Step::MailFrom:
        if (expect(250)) {
            m_step = Step::RcptTo;
            m_rcpt = 0;
            send("RCPT TO:<" + m_email.to.at(0).toUtf8() + ">");
        }
        return;
    case Step::RcptTo:
        // 251 also accepts the recipient. Any other code goes through expect(250) only to report
        // the failure.
        if (code != 250 && code != 251) {
            expect(250);
            return;
        }
        // With two addresses: MAIL's 250 sends RCPT for to[0]; the next 250 makes m_rcpt 1 and
        // sends to[1]; the next makes it 2 and sends DATA.
        if (++m_rcpt < m_email.to.size()) {
            send("RCPT TO:<" + m_email.to.at(m_rcpt).toUtf8() + ">");
            return;
        }
        m_step = Step::Data;
        send("DATA");
        return;
    case Step::Data:
        if (expect(354)) {
            m_step = Step::Body;
            // The message is written directly, not through send(): message() already ends with the
            // terminating dot line, so the timer is restarted here by hand.
            m_timeout.start();
            m_socket->write(message(m_email, m_subject, m_body));
        }
        return;
    case Step::Body:
        if (expect(250)) {
            // Accepted: the mail is out, whatever QUIT brings.
            m_step = Step::Quit;
            send("QUIT");
            // finished(true) is emitted as soon as QUIT is sent, without waiting for its answer.
            done(true, {});
        }
        return;
    case Step::Quit:
        m_socket->disconnectFromHost();
        deleteLater();
        return;
    }
}

void SmtpSession::afterEhlo(const QStringList &lines)
{
    // Without a user, AUTH is skipped entirely.
    if (m_email.user.isEmpty())
        return mailFrom();
    if (m_email.startTls && !m_socket->isEncrypted())
        return fail(QStringLiteral("the connection is not encrypted; the password is not sent"));
    QStringList mechanisms;
    // An EHLO line "AUTH PLAIN LOGIN" gives, after mid(5), the mechanisms PLAIN and LOGIN.
    for (const QString &line : lines)
        if (line.startsWith(QLatin1String("AUTH"), Qt::CaseInsensitive))
            mechanisms << line.mid(5).toUpper().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // PLAIN is used when it is offered or when LOGIN is not, which includes a server with no AUTH
    // line at all. LOGIN is used only when it is offered and PLAIN is not.
    if (mechanisms.contains(QLatin1String("PLAIN")) || !mechanisms.contains(QLatin1String("LOGIN"))) {
        m_step = Step::AuthPlain;
        // The credentials are an empty authorization identity, NUL, user, NUL, password,
        // base64-encoded as a whole.
        const QByteArray credentials = '\0' + m_email.user.toUtf8() + '\0' + m_email.password.toUtf8();
        send("AUTH PLAIN " + credentials.toBase64());
        return;
    }
    m_step = Step::AuthLogin;
    send("AUTH LOGIN");
}

void SmtpSession::mailFrom()
{
    m_step = Step::MailFrom;
    send("MAIL FROM:<" + m_email.from.toUtf8() + ">");
}

void SmtpSession::fail(const QString &error)
{
    if (m_finished) {
        // The mail is out; only the goodbye went wrong.
        m_socket->abort();
        deleteLater();
        return;
    }
    // done() emits finished and sets m_finished before the abort, so any error that follows goes
    // to the branch above.
    done(false, QStringLiteral("mail to %1:%2: %3").arg(m_email.host).arg(m_email.port).arg(error));
    m_socket->abort();
}

void SmtpSession::done(bool ok, const QString &error)
{
    if (m_finished)
        return;
    m_finished = true;
    m_timeout.stop();
    emit finished(ok, error);
    // Restarting the timer means a server that stays silent after QUIT still ends in fail's
    // finished branch, and so in deletion, within kTimeoutMs.
    if (ok)
        m_timeout.start(); // for the goodbye
    else
        deleteLater();
}

} // namespace monitor
