/*
 * Holds the checks MonitorServer applies to a request after the gate, plus the startup parsing of
 * its options. pathSegments turns an encoded path into decoded segments or refuses it. sameSecret
 * and holdsToken compare a presented token with the configured one, taken from the Authorization
 * header or the cookie. parseListenAddress and readTokenFile read the --listen and --token-file
 * values and report problems through *error.
 */
#include "requestpolicy.h"
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace monitor {

namespace {

// Returns the value of one hex digit in either case, and -1 for anything else.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Percent-decodes once; nothing on a broken escape.
std::optional<QByteArray> decodeOnce(QByteArrayView raw)
{
    QByteArray out;
    out.reserve(raw.size());
    // E.g. "a%2Fb" gives a/b, while "%4" or "%zz" gives nullopt; the result is not decoded again.
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            out += raw[i];
            continue;
        }
        if (i + 2 >= raw.size())
            return std::nullopt;
        const int hi = hexValue(raw[i + 1]);
        const int lo = hexValue(raw[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += char(hi * 16 + lo);
        i += 2;
    }
    return out;
}

} // namespace

// Needs a leading slash, and one trailing slash is ignored, so / gives an empty list and /test/x/
// gives [test, x]. Each segment is decoded once and refused when it is empty, when it decodes to a
// slash, backslash, percent sign, control byte, . or .., or when it is not valid UTF-8; e.g.
// /a//b, /%2e%2e and /a%252f all give nullopt.
std::optional<QStringList> pathSegments(const QByteArray &rawPath)
{
    if (!rawPath.startsWith('/'))
        return std::nullopt;
    QStringList segments;
    const QList<QByteArray> parts = rawPath.mid(1).split('/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QByteArray &part = parts.at(i);
        if (part.isEmpty() && i + 1 == parts.size())
            break; // a trailing slash
        const std::optional<QByteArray> decoded = decodeOnce(part);
        if (!decoded || decoded->isEmpty())
            return std::nullopt;
        for (char c : *decoded)
            if (c == '/' || c == '\\' || c == '%' || (unsigned char)c < 0x20 || c == 0x7f)
                return std::nullopt;
        if (*decoded == "." || *decoded == "..")
            return std::nullopt;
        const QString text = QString::fromUtf8(*decoded);
        // A round trip through QString catches bytes that are not valid UTF-8, because fromUtf8
        // replaces them.
        if (text.toUtf8() != *decoded)
            return std::nullopt; // not UTF-8
        segments << text;
    }
    return segments;
}

// Runs over the longer length whatever the contents, ORing each byte difference into diff. A
// length mismatch alone already makes diff nonzero, and an empty a never matches, not even an
// empty b.
bool sameSecret(const QByteArray &a, const QByteArray &b)
{
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const qsizetype n = qMax(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char x = i < a.size() ? a[i] : 0;
        const char y = i < b.size() ? b[i] : 0;
        diff |= (unsigned char)(x ^ y);
    }
    return diff == 0 && !a.isEmpty();
}

// Either source may match: the Bearer value and every cookie named kTokenCookie are all compared,
// and any one match is enough. The cookie value is percent-decoded to undo the encoding that route
// applies when it sets the cookie.
bool holdsToken(const QByteArray &token, const QByteArray &authorization, const QByteArray &cookieHeader)
{
    if (token.isEmpty())
        return false;
    const QByteArray auth = authorization.trimmed();
    bool found = false;
    if (auth.size() > 7 && auth.first(7).compare("Bearer ", Qt::CaseInsensitive) == 0)
        found = sameSecret(auth.mid(7).trimmed(), token);
    for (const QByteArray &pair : cookieHeader.split(';')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq > 0 && pair.first(eq).trimmed() == kTokenCookie)
            found = sameSecret(QByteArray::fromPercentEncoding(pair.mid(eq + 1).trimmed()), token) || found;
    }
    return found;
}

bool isLoopback(const QHostAddress &address)
{
    return address.isLoopback();
}

std::optional<ListenAddress> parseListenAddress(const QString &text, QString *error)
{
    // Splits at the last colon, so [::1]:8720 gives host [::1], stripped to ::1, and port 8720.
    // The port must parse as 0 to 65535, and the host must be a literal IP address, not a name.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    QString host = colon < 0 ? QString() : text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint port = colon < 0 ? 0 : text.mid(colon + 1).toUInt(&ok);
    QHostAddress address;
    if (colon < 0 || !ok || port > 65535 || !address.setAddress(host)) {
        *error = QStringLiteral("--listen: \"%1\" is not ADDRESS:PORT (an IP address and a port 0 to 65535, "
                                "e.g. 127.0.0.1:8720 or [::1]:8720)")
                     .arg(text);
        return std::nullopt;
    }
    return ListenAddress{address, quint16(port)};
}

std::optional<QByteArray> readTokenFile(const QString &fileName, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("--token-file: cannot read \"%1\": %2").arg(fileName, file.errorString());
        return std::nullopt;
    }
    // Any group or other read or write bit refuses the file, matching the chmod 600 advice in the
    // message.
    const QFileDevice::Permissions p = file.permissions();
    if (p & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther)) {
        *error = QStringLiteral("--token-file: \"%1\" can be read or changed by other users; "
                                "make it private with chmod 600")
                     .arg(fileName);
        return std::nullopt;
    }
    // Only the first line is used; readLine caps its length, and trimming removes surrounding
    // whitespace, including the newline.
    const QByteArray token = file.readLine(4096).trimmed();
    if (token.isEmpty()) {
        *error = QStringLiteral("--token-file: \"%1\" holds no token on its first line").arg(fileName);
        return std::nullopt;
    }
    return token;
}

} // namespace monitor
