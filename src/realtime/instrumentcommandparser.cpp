/*
 * Plays the instrument's side of the protocol. feed runs a small state machine over the bytes the
 * software sends, collecting text between ETX and CR, and parseCommandText turns that text into a
 * step command. State is kept between feed calls, so a command split over several writes still
 * comes out as one event.
 */
#include "instrumentcommandparser.h"

#include "frameprotocol.h"

#include <array>

namespace realtime {

std::vector<InstrumentCommandParser::Event> InstrumentCommandParser::feed(std::string_view bytes)
{
    std::vector<Event> events;
    for (const char c : bytes) {
        switch (c) {
        case kx720::kAck:
            // A stop byte or an enquiry in the middle of command text drops the partial text
            // without an event.
            m_collecting = false;
            events.push_back({Event::Kind::Stop, {}, {}});
            break;
        case kx720::kEtx:
            m_collecting = true;
            m_text.clear();
            break;
        case kx720::kEnq:
            m_collecting = false;
            events.push_back({Event::Kind::Enquiry, {}, {}});
            break;
        case kx720::kCr:
            // A CR outside an ETX-to-CR span is ignored.
            if (m_collecting) {
                m_collecting = false;
                Event event{Event::Kind::BadCommand, {}, m_text};
                if (parseCommandText(m_text, event.command))
                    event.kind = Event::Kind::StepCommand;
                events.push_back(std::move(event));
            }
            break;
        default:
            if (!m_collecting)
                break; // SUB, the trailing "99", line noise
            // The 65th byte ends collection, and the first 64 bytes are reported as a BadCommand;
            // the bytes after it are skipped until the next ETX.
            if (m_text.size() >= kMaxCommandText) {
                m_collecting = false;
                events.push_back({Event::Kind::BadCommand, {}, m_text});
                break;
            }
            m_text.push_back(c);
        }
    }
    return events;
}

bool InstrumentCommandParser::parseCommandText(std::string_view text, StepCommand &command)
{
    std::array<std::int64_t, 5> values{};
    std::size_t index = 0;
    bool hasDigits = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            // Checked before multiplying, so a field holds at most nine digits and cannot
            // overflow.
            if (values[index] > 99999999)
                return false;
            values[index] = values[index] * 10 + (c - '0');
            hasDigits = true;
        } else if (c == ',' && hasDigits && index + 1 < values.size()) {
            ++index;
            hasDigits = false;
        } else {
            return false;
        }
    }
    if (index + 1 != values.size() || !hasDigits)
        return false;
    // Only the last three fields are kept: "01,60000,300,10000,1" gives set point 300, speed 10000
    // hundredths and combination 1.
    command = StepCommand{values[2], values[3], values[4]};
    return true;
}

} // namespace realtime
