#pragma once
// The configuration and statistics records that the RPC transport stack hands
// its blocks, grouped as the blocks use them: the peer block's layers (framing,
// shaping, keep-alive, protocol mux) and the channel side (channel mux,
// fragmentation, flow control and the channel adaptors). The records are the
// application's own, shared; a group only points at them.

#include <memory>

#include "comm/io/stack/ShapingConfig.h"
#include "comm/io/stack/ShapingStackStats.h"
#include "comm/transport/stack/FlowControlConfig.h"
#include "comm/transport/stack/FragmentationConfig.h"
#include "comm/transport/stack/FramingConfig.h"
#include "comm/transport/stack/KeepAliveConfig.h"
#include "comm/transport/stack/LayerStats.h"
#include "comm/transport/stack/TransportMuxConfig.h"

namespace comm::transport::stack {

struct PeerBlockConfigs
{
    std::shared_ptr<FramingConfig> framing;
    std::shared_ptr<io::stack::ShapingConfig> shaping;
    std::shared_ptr<KeepAliveConfig> keepAlive;
    std::shared_ptr<TransportMuxConfig> protoMux;

    bool isComplete() const { return framing && shaping && keepAlive && protoMux; }
};

struct PeerBlockStats
{
    std::shared_ptr<FramingStats> framing;
    std::shared_ptr<KeepAliveStats> keepAlive;
    std::shared_ptr<io::stack::ShapingStackStats> shaping;
    std::shared_ptr<TransportMuxStats> protoMux;

    bool isComplete() const { return framing && keepAlive && shaping && protoMux; }
};

struct ChannelConfigs
{
    std::shared_ptr<TransportMuxConfig> channelMux;
    std::shared_ptr<FragmentationConfig> fragmentation;
    std::shared_ptr<FlowControlConfig> flowControl;

    bool isComplete() const { return channelMux && fragmentation && flowControl; }
};

struct ChannelStats
{
    std::shared_ptr<TransportMuxStats> channelMux;
    std::shared_ptr<FragmentationStats> fragmentation;
    std::shared_ptr<FlowControlStats> flowControl;
    std::shared_ptr<ProtocolAdaptorStats> channelAdaptor;

    bool isComplete() const { return channelMux && fragmentation && flowControl && channelAdaptor; }
};

} // namespace comm::transport::stack
