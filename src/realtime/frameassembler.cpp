/*
 * Buffers a unit's incoming bytes in one string with a read offset and hands frames out through
 * scanFrame. The offset moves past each frame taken, whatever its verdict.
 */
#include "frameassembler.h"

#include <cstring>

namespace realtime {

void FrameAssembler::append(std::string_view bytes)
{
    // Compacts only when the part already taken is at least half the buffer: with 100 bytes and
    // head 60, 60 are erased and 40 kept, so erase cost stays proportional to bytes taken.
    if (m_head > 0 && m_head >= m_data.size() / 2) {
        m_data.erase(0, m_head);
        m_head = 0;
    }
    m_data.append(bytes);
}

bool FrameAssembler::hasFrameEnd() const
{
    return size() > 0 && std::memchr(m_data.data() + m_head, kx720::kSub, size()) != nullptr;
}

kx720::FrameScan FrameAssembler::next()
{
    kx720::FrameScan scan = kx720::scanFrame(pending());
    if (scan.verdict == kx720::FrameVerdict::NeedMore) {
        if (size() > kMaxPartialFrame) {
            scan.verdict = kx720::FrameVerdict::Overlong;
            scan.length = size();
            clear();
        }
        return scan;
    }
    // Malformed and out-of-range frames are consumed too, so the next call starts after them.
    m_head += scan.length;
    if (m_head == m_data.size())
        clear();
    return scan;
}

void FrameAssembler::clear()
{
    m_data.clear();
    m_head = 0;
}

} // namespace realtime
