/*
 * Parses KX720 reading frames. scanFrame cuts the first SUB-terminated frame from a buffer, and
 * parseFrame checks its eight digit fields. The acceptance window then sorts well-formed frames
 * into Valid or OutOfRange.
 */
#include "frameprotocol.h"

#include <cstring>

namespace realtime {

namespace kx720 {

FrameVerdict parseFrame(std::string_view frame, FrameFields &fields)
{
    if (!frame.empty() && frame.back() == kSub)
        frame.remove_suffix(1);
    while (!frame.empty() && (frame.back() == '\r' || frame.back() == '\n'))
        frame.remove_suffix(1);

    // Reset first so values from an earlier frame never leak into this one; an empty field reads
    // as 0.
    fields = FrameFields{};
    int index = 0;
    bool overflow = false;
    std::int64_t value = 0;
    for (const char c : frame) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            if (value > kMaxFieldValue) {
                overflow = true;
                // Clamping and scanning on lets a later bad byte still make the frame Malformed
                // rather than OutOfRange.
                value = kMaxFieldValue; // keep scanning for the verdict
            }
        } else if (c == ',') {
            if (index == kFieldCount - 1)
                return FrameVerdict::Malformed; // an eighth comma
            fields.values[std::size_t(index++)] = value;
            value = 0;
        } else {
            return FrameVerdict::Malformed;
        }
    }
    // Seven commas make eight fields; "1,2,3" stops at index 2 and is Malformed.
    if (index != kFieldCount - 1)
        return FrameVerdict::Malformed;
    fields.values[std::size_t(index)] = value;
    if (overflow || !withinAcceptanceWindow(fields))
        return FrameVerdict::OutOfRange;
    return FrameVerdict::Valid;
}

bool withinAcceptanceWindow(const FrameFields &f)
{
    return f.field(1) >= 1 && f.field(2) >= 1 && f.field(2) < 59999 && f.field(3) >= 10 && f.field(4) < 5001;
}

FrameScan scanFrame(std::string_view buffer)
{
    FrameScan scan;
    // memchr is never given an empty buffer; with no SUB, the scan keeps its default NeedMore and
    // length 0.
    const void *end = buffer.empty() ? nullptr : std::memchr(buffer.data(), kSub, buffer.size());
    if (!end)
        return scan;
    scan.length = std::size_t(static_cast<const char *>(end) - buffer.data()) + 1;
    scan.verdict = parseFrame(buffer.substr(0, scan.length), scan.fields);
    return scan;
}

} // namespace kx720

} // namespace realtime
