#pragma once
#include <QByteArray>
#include <QByteArrayView>

// Looks at a request's head as its bytes arrive, before the HTTP parser
// sees them: what the parser would silently drop (a malformed line) or
// swallow whole (a header of megabytes) is answered with a 4xx here, and
// methods that could change anything never reach a handler.
namespace monitor {

enum class HeadVerdict {
    Incomplete,       // fine so far; more bytes needed
    Complete,         // a whole, acceptable head (no body follows)
    Malformed,        // 400
    TooLarge,         // 431
    MethodNotAllowed, // 405
};

struct HeadCheck
{
    HeadVerdict verdict = HeadVerdict::Incomplete;
    qsizetype headLength = 0; // bytes of the head, CRLFCRLF included, when Complete
};

constexpr qsizetype kMaxHeadBytes = 64 * 1024;

// Checks the bytes of one request from its first byte on. Only GET and
// HEAD without a body pass; everything else that is a well-formed request
// is MethodNotAllowed.
HeadCheck checkRequestHead(QByteArrayView bytes, qsizetype maxHeadBytes = kMaxHeadBytes);

// A complete response that ends the connection: status line, a short
// plain-text body, Connection: close (and Allow for 405).
QByteArray refusalResponse(HeadVerdict verdict);

} // namespace monitor
