#pragma once
// One side of an in-memory transport, for tests: framing, keep-alive, protocol
// mux, flow control (under protocol id 1), channel mux, and per channel
// fragmentation under a recording top stack, linked with the stack helpers. An
// owner stands in for the containers and the io stack: it hands NotifyEvents to
// both muxes and records ErrorEvents. Bytes go in at the bottom (receive) and
// come out of bottom pulls (send). Keep-alive needs the calling thread's
// scheduling service (ThreadHarness).

#include <map>
#include <memory>
#include <vector>

#include "comm/app/service/ApplicationServicesConfig.h"
#include "comm/transport/stack/FlowControlStack.h"
#include "comm/transport/stack/FragmentationStack.h"
#include "comm/transport/stack/FramingStack.h"
#include "comm/transport/stack/KeepAliveStack.h"
#include "comm/transport/stack/TransportMux.h"
#include "tests/support/comm/RecordingStack.h"

namespace qvtest {

struct TransportSettings
{
    std::shared_ptr<comm::transport::stack::FramingConfig> framing;
    std::shared_ptr<comm::transport::stack::KeepAliveConfig> keepAlive;
    std::shared_ptr<comm::transport::stack::TransportMuxConfig> protoMux;
    std::shared_ptr<comm::transport::stack::FlowControlConfig> flowControl;
    std::shared_ptr<comm::transport::stack::TransportMuxConfig> channelMux;
    std::shared_ptr<comm::transport::stack::FragmentationConfig> fragmentation;

    // The layers' own defaults.
    static TransportSettings defaults();
    // The records an endpoint's configuration holds.
    static TransportSettings of(const comm::app::service::TransportConfigs& configs);
};

class TransportChain
{
public:
    static constexpr int64 kProtocolId = 1;

    // 2000, or the first failure to create or link a layer.
    static int32 build(const TransportSettings& settings, const std::vector<int64>& channelIds,
                       std::unique_ptr<TransportChain>& out);
    ~TransportChain();

    // Pushes the bytes into the framing layer as one packet.
    void receive(const std::vector<uint8>& bytes);
    // One pull at the bottom: the bytes of the frames it gave.
    std::vector<uint8> send();
    // Queues the payload at the channel's top and announces it.
    void queue(int64 channelId, const std::vector<uint8>& payload);
    // Payloads the channel's top received, in order.
    std::vector<std::vector<uint8>> delivered(int64 channelId) const;
    // Statuses of the ErrorEvents the owner received.
    std::vector<int32> errors() const;
    // NotifyEvents reached the owner since the last send.
    bool wantsPull() const { return _wantsPull; }

    std::shared_ptr<comm::transport::stack::FramingStack> framing;
    std::shared_ptr<comm::transport::stack::KeepAliveStack> keepAlive;
    std::shared_ptr<comm::transport::stack::ProtocolMux> protoMux;
    std::shared_ptr<comm::transport::stack::FlowControlStack> flowControl;
    std::shared_ptr<comm::transport::stack::ChannelMux> channelMux;
    std::map<int64, std::shared_ptr<comm::transport::stack::FragmentationStack>> fragmentation;
    std::map<int64, std::shared_ptr<RecordingStack>> tops;
    std::shared_ptr<RecordingStack> owner;

private:
    TransportChain() = default;
    int32 _build(const TransportSettings& settings, const std::vector<int64>& channelIds);

    bool _wantsPull = false;
};

} // namespace qvtest
