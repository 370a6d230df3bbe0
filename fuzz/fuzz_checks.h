/*
 * Checks that the frame decoder and the instrument's command parser give the same results however
 * the input bytes are split into reads, and that what they produce stays within its stated limits.
 * checkFrameDecoder decodes the input twice through decodeInPieces, once as a single read and once
 * in read sizes taken from the first byte. It then walks the single-read frames to confirm each is
 * cut at its first SUB, parses the same way on its own, and, when valid, holds only digits, commas
 * and line ends with bounded fields and a finite reading. checkCommandParser feeds one parser all
 * bytes at once and another one byte at a time, then compares their events. Each check returns a
 * message naming the first property that failed.
 */
#pragma once
// Properties of the frame decoder and the instrument's command parser that
// must hold for any bytes at all. Shared by the libFuzzer targets and the
// corpus replay test; returns an empty string when everything holds.
#include "realtime/frameassembler.h"
#include "realtime/frameprotocol.h"
#include "realtime/instrumentcommandparser.h"
#include "realtime/instrumentreading.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzchecks {

// One result taken from the assembler: its verdict, the number of stream bytes it covers, and the
// fields parsed from them.
struct Decoded
{
    realtime::kx720::FrameVerdict verdict;
    std::size_t length;
    realtime::kx720::FrameFields fields;
};

// Feeds the stream in pieces of the given sizes (cycled), taking frames
// after each piece like a poll does.
inline std::vector<Decoded> decodeInPieces(std::string_view stream, const std::vector<std::size_t> &sizes,
                                           std::size_t &leftOver)
{
    realtime::FrameAssembler assembler;
    std::vector<Decoded> out;
    std::size_t at = 0;
    std::size_t piece = 0;
    while (at < stream.size()) {
        // A size of zero is read as one, so the loop always moves forward, and the last piece is
        // cut to what remains; for example, sizes {3, 1} on a 5-byte stream give pieces of 3, 1
        // and 1.
        const std::size_t n = std::min(stream.size() - at, std::max<std::size_t>(1, sizes[piece++ % sizes.size()]));
        assembler.append(stream.substr(at, n));
        at += n;
        // All finished frames are drained after each piece until the assembler answers NeedMore,
        // so frames are only taken from bytes that have already arrived.
        for (auto scan = assembler.next(); scan.verdict != realtime::kx720::FrameVerdict::NeedMore;
             scan = assembler.next())
            out.push_back({scan.verdict, scan.length, scan.fields});
    }
    // Bytes still held by the assembler at the end, which is an unfinished frame, are reported so
    // the caller can account for every input byte.
    leftOver = assembler.size();
    return out;
}

// The first byte chooses how the rest is cut into reads.
inline std::string checkFrameDecoder(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return {};
    // The first byte only picks the read sizes and is not part of the stream being decoded.
    const unsigned selector = data[0];
    const std::string_view stream(reinterpret_cast<const char *>(data + 1), size - 1);

    std::size_t leftWhole = 0;
    const std::vector<Decoded> whole = decodeInPieces(stream, {stream.size()}, leftWhole);
    std::vector<std::size_t> sizes;
    for (unsigned k = 0; k < 4; ++k)
        sizes.push_back(1 + ((selector >> (2 * k)) & 3u) * (1 + k * 5));
    std::size_t leftPieces = 0;
    const std::vector<Decoded> pieces = decodeInPieces(stream, sizes, leftPieces);

    std::size_t run = 0;
    std::size_t longestRun = 0; // bytes between frame ends
    for (const char c : stream) {
        // run counts the bytes since the last SUB and drops back to 0 on each SUB, so longestRun
        // is the longest stretch that any single frame would have to hold.
        run = c == realtime::kx720::kSub ? 0 : run + 1;
        longestRun = std::max(longestRun, run);
    }
    // The piecewise and single-read decodings are required to match only when this holds.
    const bool noOverlong = longestRun <= realtime::FrameAssembler::kMaxPartialFrame;

    std::size_t consumed = 0;
    std::size_t at = 0;
    // at tracks the stream offset where the next frame starts, so each frame's bytes can be taken
    // back out of the stream and checked.
    for (const Decoded &d : whole) {
        if (d.verdict == realtime::kx720::FrameVerdict::Overlong) {
            // Only an unterminated tail too long for a frame, dropped whole.
            if (&d != &whole.back() || at + d.length != stream.size()
                || d.length <= realtime::FrameAssembler::kMaxPartialFrame)
                return "overlong reported for something else than a long tail";
            consumed += d.length;
            at += d.length;
            continue;
        }
        // A frame of zero length would consume nothing, and a length past the end would point at
        // bytes that were never given.
        if (d.length == 0 || at + d.length > stream.size())
            return "frame length outside the stream";
        const std::string_view frame = stream.substr(at, d.length);
        at += d.length;
        consumed += d.length;
        // The frame must end in SUB and contain no earlier SUB; find returning size()-1 shows that
        // the last byte is the first SUB.
        if (frame.back() != realtime::kx720::kSub || frame.find(realtime::kx720::kSub) != frame.size() - 1)
            return "frame not cut at its first SUB";
        realtime::kx720::FrameFields again;
        // Parsing the frame's bytes alone must give the same verdict, so the assembler's buffering
        // does not change how a frame is judged.
        if (realtime::kx720::parseFrame(frame, again) != d.verdict)
            return "verdict differs when the frame is parsed alone";
        if (d.verdict == realtime::kx720::FrameVerdict::Valid) {
            if (!realtime::kx720::withinAcceptanceWindow(d.fields))
                return "valid frame outside the acceptance window";
            for (const char c : frame) {
                if (!((c >= '0' && c <= '9') || c == ',' || c == '\r' || c == '\n' || c == realtime::kx720::kSub))
                    return "valid frame with a foreign character";
            }
            for (const std::int64_t v : d.fields.values) {
                if (v < 0 || v > realtime::kx720::kMaxFieldValue)
                    return "field value out of bounds";
            }
            realtime::RotorBobPair pair;
            const realtime::InstrumentReading r = realtime::readingFromFrame(d.fields, pair);
            if (!std::isfinite(r.sampleTemperature) || !std::isfinite(r.shearRate) || !std::isfinite(r.shearStress)
                || !std::isfinite(r.pH) || !(pair.factor > 0))
                return "reading not finite";
        }
    }
    // Every byte must be in a frame, in a dropped tail, or left in the assembler; for a 10-byte
    // stream with one 6-byte frame, 4 bytes must be left over.
    if (consumed + leftWhole != stream.size())
        return "bytes lost or invented";

    if (noOverlong) {
        if (pieces.size() != whole.size() || leftPieces != leftWhole)
            return "read boundaries changed the frames";
        for (std::size_t i = 0; i < whole.size(); ++i) {
            if (pieces[i].verdict != whole[i].verdict || pieces[i].length != whole[i].length
                || pieces[i].fields.values != whole[i].fields.values)
                return "read boundaries changed a frame";
        }
    }
    // This holds even when long stretches are present: a pending frame no longer than
    // kMaxPartialFrame must never be dropped as overlong because of where the reads fell.
    for (const Decoded &d : pieces) {
        if (d.verdict == realtime::kx720::FrameVerdict::Overlong
            && d.length <= realtime::FrameAssembler::kMaxPartialFrame)
            return "short partial frame dropped as overlong";
    }
    return {};
}

inline std::string checkCommandParser(const std::uint8_t *data, std::size_t size)
{
    realtime::InstrumentCommandParser whole;
    realtime::InstrumentCommandParser bytewise;
    const std::string_view stream(reinterpret_cast<const char *>(data), size);
    const auto a = whole.feed(stream);
    std::vector<realtime::InstrumentCommandParser::Event> b;
    for (const char c : stream) {
        auto events = bytewise.feed(std::string_view(&c, 1));
        b.insert(b.end(), events.begin(), events.end());
    }
    if (a.size() != b.size())
        return "read boundaries changed the events";
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Events are compared field by field, and command uses operator== through negation.
        if (a[i].kind != b[i].kind || a[i].text != b[i].text || !(a[i].command == b[i].command))
            return "read boundaries changed an event";
        if (a[i].text.size() > realtime::InstrumentCommandParser::kMaxCommandText)
            return "command text longer than its limit";
        if (a[i].kind == realtime::InstrumentCommandParser::Event::Kind::StepCommand) {
            realtime::InstrumentCommandParser::StepCommand again;
            // A step command's text must parse back to the same command, so the text kept with the
            // event describes it in full.
            if (!realtime::InstrumentCommandParser::parseCommandText(a[i].text, again) || !(again == a[i].command))
                return "command text does not parse back";
        }
    }
    return {};
}

} // namespace fuzzchecks
