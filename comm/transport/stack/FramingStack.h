#pragma once
// The framing layer: packets become frames on a byte stream on the way down and
// frames become packets on the way up (see PacketFramer and PacketUnframer).
// A failure to unframe ends the connection: the first one raises an ErrorEvent
// with 2010, and all later input is dropped until reset.

#include <memory>

#include "comm/transport/stack/PacketFramer.h"
#include "comm/transport/stack/PacketUnframer.h"
#include "comm/transport/stack/TransportLayer.h"

namespace comm::transport::stack {

class FramingStack final : public TransportLayer<FramingStats>
{
public:
    FramingStack(std::shared_ptr<FramingConfig> config, std::shared_ptr<FramingStats> stats);

    // 2021 without configuration or statistics; 2022 for the frame type
    // "explicit", whose prelude nothing supplies (logged at level 3), or an
    // unknown one; else 2000.
    int32 init() override;
    // Resets the unframer.
    void reset() override;

protected:
    int32 _pushUp(PacketList& packets, PacketList& up) override;
    int32 _pullDown(PacketList& packets, PacketList& down) override;

private:
    std::shared_ptr<FramingConfig> _config;
    PacketFramer _framer;
    PacketUnframer _unframer;
};

} // namespace comm::transport::stack
