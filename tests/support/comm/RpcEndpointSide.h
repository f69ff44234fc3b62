#pragma once
// One endpoint of an in-memory RPC connection, for tests: a routing engine
// with the session's user peer and the routing peer of neighbour 1, joined to
// the channels {1, 2} to {1, 5}, and an RPC transport stack opened on an io
// stack double whose channel adaptors use the routing peer's queues. Bytes go
// in at the io stack (receive) and come out of its pulls (send). Needs the
// calling thread's scheduling service (ThreadHarness).

#include <memory>
#include <vector>

#include "comm/routing/rpc/EngineFactory.h"
#include "comm/routing/rpc/RpcChannelAdaptor.h"
#include "comm/routing/rpc/RpcEngine.h"
#include "comm/routing/rpc/UserPeer.h"
#include "comm/transport/rpc/RpcTransportStack.h"
#include "tests/support/comm/IoStackDouble.h"
#include "tests/support/comm/TransportChain.h"

namespace qvtest {

struct RpcTransportGroups
{
    std::shared_ptr<comm::transport::stack::PeerBlockConfigs> transportConfigs;
    std::shared_ptr<comm::transport::stack::PeerBlockStats> transportStats;
    std::shared_ptr<comm::transport::stack::ChannelConfigs> channelConfigs;
    std::shared_ptr<comm::transport::stack::ChannelStats> channelStats;

    // The settings' records (shaping absent) with fresh statistics records.
    static RpcTransportGroups of(const TransportSettings& settings);
};

class RpcEndpointSide
{
public:
    static constexpr int32 kNeighbour = 1;
    static constexpr int32 kFirstChannel = 2;
    static constexpr int32 kLastChannel = 5;

    // 2000, or the first failure of the engine, the open or a channel.
    static int32 build(const RpcTransportGroups& groups, uint16 protocolVersion, std::unique_ptr<RpcEndpointSide>& out);
    ~RpcEndpointSide();

    // The bytes the io stack pulls, until a pull gives nothing.
    std::vector<uint8> send();
    void receive(const std::vector<uint8>& bytes);
    // Pushes the message into the channel through the user peer.
    int32 push(int32 channel, const comm::routing::rpc::RpcMessagePtr& message);
    // Everything the user peer's queue of the channel holds.
    comm::routing::rpc::RpcMessageList pullAll(int32 channel);

    comm::routing::rpc::EngineFactory factory;
    comm::routing::rpc::RpcEngine engine;
    comm::routing::rpc::RoutingPeer* localPeer = nullptr;
    comm::routing::rpc::RoutingPeer* routingPeer = nullptr;
    std::unique_ptr<comm::routing::rpc::UserPeer> user;
    std::shared_ptr<IoStackDouble> ioStack;
    std::shared_ptr<comm::transport::rpc::RpcTransportStack> transport;
    std::vector<std::shared_ptr<comm::routing::rpc::RpcChannelAdaptor>> adaptors;

private:
    RpcEndpointSide() = default;
    int32 _build(const RpcTransportGroups& groups, uint16 protocolVersion);
};

} // namespace qvtest
