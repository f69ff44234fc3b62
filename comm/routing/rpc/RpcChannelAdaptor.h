#pragma once
// The top of one channel of an RPC transport stack: it turns the packets that
// come up into RPC messages and pushes them into the routing engine through
// its endpoint (a peer's queue in the channel), and turns the messages it
// pulls from there into packets (one message a packet, no headers). When the
// endpoint has messages for it, it announces itself with a NotifyEvent.
//
// Packets are read with the message reader, which bounds what it keeps by the
// payload; a packet that is not a message is counted as a drop. A packet
// without payload bytes is skipped.

#include <memory>

#include "comm/notify/NotifyNet.h"
#include "comm/routing/rpc/ChannelQueue.h"
#include "comm/transport/stack/ChannelIdPair.h"
#include "comm/transport/stack/LayerStats.h"
#include "comm/transport/stack/TransportLayer.h"

namespace comm::routing::rpc {

class RpcChannelAdaptor final
    : public comm::transport::stack::TransportLayer<comm::transport::stack::ProtocolAdaptorStats>
{
public:
    static constexpr uint32 kInitialStoreSize = 2048;

    // The statistics record is made at init when none is given.
    RpcChannelAdaptor(const comm::transport::stack::ChannelIdPair& channel, std::shared_ptr<ChannelQueue> endpoint,
                      std::shared_ptr<comm::transport::stack::ProtocolAdaptorStats> stats = nullptr);
    ~RpcChannelAdaptor() override;

    // Names the log tag "RpcChannelAdaptor[<endpoint id>,<first>:<second>]",
    // makes a missing statistics record (eNoMemory when it cannot) and listens
    // to the endpoint.
    int32 init() override;
    // Stops listening and drops the endpoint.
    void reset() override;

    // Packets to messages, pushed into the endpoint: eNotFound (2008) without
    // one (the messages count as drops), else the first failure.
    int32 push(comm::stack::PacketList& packets) override;
    // Messages pulled from the endpoint (at most five a pull), as packets.
    int32 pull(comm::stack::PacketList& packets) override;

    const comm::transport::stack::ChannelIdPair& channelId() const { return _channel; }
    const std::shared_ptr<ChannelQueue>& endpoint() const { return _endpoint; }
    int32 endpointId() const { return _endpoint ? _endpoint->memberId() : 0; }
    // Single-message slots that this adaptor does not serve: eNotImplemented
    // (2018); the translations use the message's own wire form instead.
    int32 serializeMessage(RpcMessagePtr message);
    int32 deserializePacket(comm::stack::PacketPtr packet);

private:
    class EndpointListener;

    int32 _translatePackets(const comm::stack::PacketList& packets, RpcMessageList& messages);
    int32 _translatePacket(const comm::stack::PacketPtr& packet, RpcMessageList& messages);
    int32 _translateMessages(const RpcMessageList& messages, comm::stack::PacketList& packets);
    int32 _translateMessage(const RpcMessagePtr& message, comm::stack::PacketList& packets);
    void _onEndpointNotified();

    std::shared_ptr<EndpointListener> _listener;
    comm::transport::stack::ChannelIdPair _channel;
    comm::notify::NotifyNet<long long> _net;
    std::shared_ptr<ChannelQueue> _endpoint;
};

} // namespace comm::routing::rpc
