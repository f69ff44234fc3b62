#pragma once
// Cuts an incoming byte stream into frames and rebuilds their packets, whose
// header bytes are left raw for the layers above to pop. A frame may span any
// number of incoming buffers. What it keeps is bounded: one prelude, at most 255
// header bytes (plus the prelude in "explicit" mode) and one payload of at most
// the limit (the smaller of "maxSize" and the frame type's largest frame). After
// a failure it stays failed until reset. Logs through "PacketUnframer::".

#include <array>
#include <memory>

#include "comm/logging/SimpleTag.h"
#include "comm/stack/Packet.h"
#include "comm/transport/stack/FramingConfig.h"
#include "comm/transport/stack/FramingHeader.h"
#include "comm/transport/stack/LayerStats.h"

namespace comm::transport::stack {

class PacketUnframer
{
public:
    PacketUnframer(std::shared_ptr<FramingConfig> config, std::shared_ptr<FramingStats> stats);

    // Appends the completed packets to `out`. Once failed, every packet is a drop
    // and the answer 2019. A bad prelude size is 2017; on a failure the packets
    // from the failing one on are drops.
    int32 unframe(const comm::stack::PacketList& packets, comm::stack::PacketList& out);
    // Forgets the partial frame and the failure.
    void reset();
    bool failed() const { return _failed; }

private:
    enum State
    {
        kPrelude = 0,
        kHeader = 1,
        kPayload = 2,
        kComplete = 3,
    };

    int32 _consume(QvMemReader& reader, comm::stack::PacketList& out);
    int32 _readPrelude(QvMemReader& reader);
    int32 _readHeader(QvMemReader& reader);
    int32 _readPayload(QvMemReader& reader);
    int32 _complete(comm::stack::PacketList& out);
    // Waits for the next prelude.
    void _startFrame();
    uint32 _limit() const;

    std::shared_ptr<FramingConfig> _config;
    std::shared_ptr<FramingStats> _stats;
    FramingHeader _header;
    State _state = kPrelude;
    bool _failed = false;
    std::array<uint8, 5> _prelude{};
    uint32 _preludeBytes = 0;
    std::shared_ptr<QvMemStore> _headerBytes;
    uint32 _headerWanted = 0;
    std::shared_ptr<QvMemStore> _payload;
    uint32 _payloadWanted = 0;
    logging::SimpleTag _tag{u"PacketUnframer::"};
};

} // namespace comm::transport::stack
