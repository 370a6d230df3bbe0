#pragma once
#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <optional>

// Rules every request passes before it is served: where the path leads and
// who may ask. Pure functions over what the request carries.
namespace monitor {

// The path's segments, each percent-decoded once. Nothing when the path
// could lead anywhere but down the server's own tree: a "." or ".."
// segment (plain or encoded), an encoded slash or backslash, a NUL or
// control character, or a segment that still holds an escape after
// decoding (double encoding).
std::optional<QStringList> pathSegments(const QByteArray &rawPath);

// The cookie that carries the token after /?token=TOKEN.
inline constexpr char kTokenCookie[] = "rovudaze_monitor";

// Whether the request holds the token: "Authorization: Bearer TOKEN" or
// the cookie. Compared in constant time.
bool holdsToken(const QByteArray &token, const QByteArray &authorization, const QByteArray &cookieHeader);

// Compares without leaking where two values first differ.
bool sameSecret(const QByteArray &a, const QByteArray &b);

// Whether the server may listen there without a token file.
bool isLoopback(const QHostAddress &address);

// "ADDR:PORT" (IPv6 in brackets) as given to --listen; nothing with *error
// set when it is not one.
struct ListenAddress
{
    QHostAddress address;
    quint16 port = 0;
};
std::optional<ListenAddress> parseListenAddress(const QString &text, QString *error);

// The token from a token file: its first line, trimmed. Refused (nothing,
// *error set) when the file cannot be read, is empty, or can be read by
// group or others.
std::optional<QByteArray> readTokenFile(const QString &fileName, QString *error);

} // namespace monitor
