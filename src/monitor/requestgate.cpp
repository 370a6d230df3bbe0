/*
 * Validates the head of an HTTP/1.x request incrementally, so a verdict can come before the head
 * is finished. checkRequestHead splits the bytes seen so far into CRLF-separated lines. It checks
 * the first line with requestLineOk and the rest with headerLineOk, telling each whether the
 * line's end has been seen, and it reads Transfer-Encoding and Content-Length to refuse any
 * announced body. refusalResponse builds the matching complete 4xx answer.
 */
#include "requestgate.h"
#include <QList>

namespace monitor {

namespace {

bool isTokenChar(char c)
{
    // RFC 9110 tchar
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

// Accepts visible ASCII only, so a space, a control byte or a byte of 0x80 or above ends or breaks
// the target.
bool isTargetChar(char c)
{
    return c > 0x20 && c < 0x7f;
}

bool isFieldValueChar(char c)
{
    return c == '\t' || (c >= 0x20 && c != 0x7f);
}

// Checks one line without its CRLF; `whole` tells whether its end was seen.
bool requestLineOk(QByteArrayView line, bool whole)
{
    // Walks through method, space, target, space and version. Running off the end of an unfinished
    // line is fine; running off the end of a finished one is not. E.g. a partial "GET /ind"
    // passes, while "GET" as a whole line fails.
    qsizetype i = 0;
    while (i < line.size() && isTokenChar(line[i]))
        ++i;
    if (i == line.size())
        return !whole;
    if (line[i] != ' ' || i == 0)
        return false;
    qsizetype j = i + 1;
    while (j < line.size() && isTargetChar(line[j]))
        ++j;
    if (j == line.size())
        return !whole;
    if (line[j] != ' ' || j == i + 1)
        return false;
    const QByteArrayView version = line.sliced(j + 1);
    const QByteArrayView expected("HTTP/1.");
    // In a partial line, the version may still be a prefix of HTTP/1. plus one more character;
    // e.g. "HT" or "HTTP/1.1" pass and "HTTX" fails at once.
    if (!whole)
        return version.size() <= expected.size() + 1
            && expected.startsWith(version.first(qMin(version.size(), expected.size())));
    return version == QByteArrayView("HTTP/1.1") || version == QByteArrayView("HTTP/1.0");
}

// Needs a name of token characters, a colon, then a value with no control byte except tab. A line
// with no colon yet is acceptable only while unfinished; a leading space, as in a folded
// continuation line, fails as a non-token name character.
bool headerLineOk(QByteArrayView line, bool whole)
{
    const qsizetype colon = line.indexOf(':');
    const QByteArrayView name = colon < 0 ? line : line.first(colon);
    for (char c : name)
        if (!isTokenChar(c))
            return false;
    if (colon < 0)
        return !whole;
    if (colon == 0)
        return false;
    for (char c : line.sliced(colon + 1))
        if (!isFieldValueChar(c))
            return false;
    return true;
}

// Matches the field name case-insensitively and only when a colon follows directly, so
// Content-Length-X, or a space before the colon, does not match.
bool startsWithField(QByteArrayView line, QByteArrayView name)
{
    return line.size() > name.size() && line[name.size()] == ':'
        && line.first(name.size()).compare(name, Qt::CaseInsensitive) == 0;
}

QByteArrayView fieldValue(QByteArrayView line)
{
    return line.sliced(line.indexOf(':') + 1).trimmed();
}

} // namespace

HeadCheck checkRequestHead(QByteArrayView bytes, qsizetype maxHeadBytes)
{
    // Both limits count the closing CRLFCRLF. With the default 65536 bytes, a head whose blank
    // line ends at byte 65537 is TooLarge, and so are 65537 bytes with no blank line yet.
    const qsizetype end = bytes.indexOf(QByteArrayView("\r\n\r\n"));
    if (end < 0 && bytes.size() > maxHeadBytes)
        return {HeadVerdict::TooLarge};
    if (end >= 0 && end + 4 > maxHeadBytes)
        return {HeadVerdict::TooLarge};
    const QByteArrayView head = end < 0 ? bytes : bytes.first(end);
    // Lines as far as they have come; the last one may still be growing.
    qsizetype start = 0;
    int lineNo = 0;
    bool bodyAnnounced = false;
    // Uses <= so that an empty remainder after a final CRLF is still checked, as a partial line.
    while (start <= head.size()) {
        const qsizetype cr = head.indexOf(QByteArrayView("\r\n"), start);
        const bool whole = cr >= 0 || end >= 0;
        const QByteArrayView line = head.sliced(start, (cr < 0 ? head.size() : cr) - start);
        // A CR or LF inside a line is Malformed, except one CR at the very end of the last
        // unfinished line, which may be the first half of a CRLF still to arrive; that CR is
        // chopped before the line check.
        if (line.contains('\r') || line.contains('\n')) {
            // a bare CR or LF inside a line; a lone trailing CR may be half a CRLF
            if (!(end < 0 && cr < 0 && line.endsWith('\r') && line.indexOf('\r') == line.size() - 1
                  && !line.contains('\n')))
                return {HeadVerdict::Malformed};
        }
        const QByteArrayView text = (!whole && line.endsWith('\r')) ? line.chopped(1) : line;
        if (lineNo == 0 ? !requestLineOk(text, whole) : !headerLineOk(text, whole))
            return {HeadVerdict::Malformed};
        // Body fields are read only from finished header lines, so a partly received value is
        // never parsed. Content-Length: 0 is allowed; any positive length, or a Transfer-Encoding
        // field, marks a body.
        if (lineNo > 0 && whole) {
            if (startsWithField(text, "Transfer-Encoding"))
                bodyAnnounced = true;
            if (startsWithField(text, "Content-Length")) {
                bool ok = false;
                const qlonglong length = fieldValue(text).toLongLong(&ok);
                if (!ok || length < 0)
                    return {HeadVerdict::Malformed};
                bodyAnnounced = bodyAnnounced || length > 0;
            }
        }
        if (cr < 0)
            break;
        start = cr + 2;
        ++lineNo;
    }
    if (end < 0)
        return {HeadVerdict::Incomplete};
    // The request line passed requestLineOk as a whole line, so it holds a space and the method is
    // everything before it; the method is judged only once the head is complete.
    const QByteArrayView method = head.first(head.indexOf(' '));
    if (method != QByteArrayView("GET") && method != QByteArrayView("HEAD"))
        return {HeadVerdict::MethodNotAllowed};
    // A GET carries no body; one that says it does is not one we can frame.
    if (bodyAnnounced)
        return {HeadVerdict::Malformed};
    return {HeadVerdict::Complete, end + 4};
}

// Any verdict other than TooLarge and MethodNotAllowed, including Malformed, becomes 400. The body
// is the status text plus a newline, e.g. 16 bytes for "400 Bad Request\n", and Content-Length is
// computed from it.
QByteArray refusalResponse(HeadVerdict verdict)
{
    QByteArray status;
    QByteArray extra;
    switch (verdict) {
    case HeadVerdict::TooLarge:
        status = "431 Request Header Fields Too Large";
        break;
    case HeadVerdict::MethodNotAllowed:
        status = "405 Method Not Allowed";
        extra = "Allow: GET, HEAD\r\n";
        break;
    default:
        status = "400 Bad Request";
        break;
    }
    const QByteArray body = status + "\n";
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n" + extra + "Connection: close\r\n\r\n" + body;
}

} // namespace monitor
