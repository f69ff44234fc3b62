#pragma once
// Writes packets as frames (prelude, headers outermost first, payload) packed
// back to back into output buffers. Each buffer is sized once, as the smaller of
// the limit and the remaining payload bytes plus 255 per remaining packet, and
// never holds more than the limit (the smaller of "maxSize" and the frame type's
// largest frame) unless one frame alone fills it. Logs through "PacketFramer::".

#include <memory>

#include "comm/logging/SimpleTag.h"
#include "comm/stack/Packet.h"
#include "comm/transport/stack/FramingConfig.h"
#include "comm/transport/stack/FramingHeader.h"
#include "comm/transport/stack/LayerStats.h"

namespace comm::transport::stack {

class PacketFramer
{
public:
    PacketFramer(std::shared_ptr<FramingConfig> config, std::shared_ptr<FramingStats> stats);

    // Frames every non-null packet into buffers appended to `out`. A packet that
    // cannot be framed (headers over 255 bytes, payload over the limit: 2017) is
    // counted as a drop and left out; the others are framed. 2000, or the first
    // failure.
    int32 frame(const comm::stack::PacketList& packets, comm::stack::PacketList& out);

private:
    int32 _framePacket(const comm::stack::Packet& packet, QvMemWriter& writer, uint32 limit);
    uint32 _limit() const;

    std::shared_ptr<FramingConfig> _config;
    std::shared_ptr<FramingStats> _stats;
    FramingHeader _header;
    logging::SimpleTag _tag{u"PacketFramer::"};
};

} // namespace comm::transport::stack
