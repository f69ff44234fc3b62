/*
 * Builds one side of an in-memory RPC link. It sets up an engine with two routing peers, joins and
 * resumes channels 2 to 5 of neighbour 1 on both peers, and opens an RPC transport stack over an
 * io stack double with one channel adaptor per channel. build must succeed before any other call,
 * since send, receive, push and pullAll use the io stack and user peer it creates. Messages pushed
 * through the user peer are collected from the io stack by send, and bytes given to receive are
 * pushed into the io stack.
 */
#include "tests/support/comm/RpcEndpointSide.h"

namespace qvtest {

namespace cs = comm::stack;
namespace rr = comm::routing::rpc;
namespace ts = comm::transport::stack;

RpcTransportGroups RpcTransportGroups::of(const TransportSettings& settings)
{
    // Each call makes fresh statistics records, so sides built from separate groups count
    // independently. The config records come from the settings, except shaping, which gets a
    // default-constructed config.
    RpcTransportGroups groups;
    groups.transportConfigs = std::make_shared<ts::PeerBlockConfigs>(ts::PeerBlockConfigs{
        settings.framing, std::make_shared<comm::io::stack::ShapingConfig>(), settings.keepAlive, settings.protoMux});
    groups.transportStats = std::make_shared<ts::PeerBlockStats>(
        ts::PeerBlockStats{std::make_shared<ts::FramingStats>(), std::make_shared<ts::KeepAliveStats>(),
                           std::make_shared<comm::io::stack::ShapingStackStats>(),
                           std::make_shared<ts::TransportMuxStats>()});
    groups.channelConfigs = std::make_shared<ts::ChannelConfigs>(
        ts::ChannelConfigs{settings.channelMux, settings.fragmentation, settings.flowControl});
    groups.channelStats = std::make_shared<ts::ChannelStats>(
        ts::ChannelStats{std::make_shared<ts::TransportMuxStats>(), std::make_shared<ts::FragmentationStats>(),
                         std::make_shared<ts::FlowControlStats>(), std::make_shared<ts::ProtocolAdaptorStats>()});
    return groups;
}

int32 RpcEndpointSide::build(const RpcTransportGroups& groups, uint16 protocolVersion,
                             std::unique_ptr<RpcEndpointSide>& out)
{
    // The private constructor and _build mean a caller only ever receives a fully built side; on
    // failure the partial side is destroyed here.
    std::unique_ptr<RpcEndpointSide> side(new RpcEndpointSide());
    const int32 code = side->_build(groups, protocolVersion);
    if (code != 2000) return code;
    out = std::move(side);
    return 2000;
}

int32 RpcEndpointSide::_build(const RpcTransportGroups& groups, uint16 protocolVersion)
{
    // localPeer and then routingPeer are made the same way, and the raw pointer is taken before
    // ownership moves into the engine.
    for (rr::RoutingPeer** peer : {&localPeer, &routingPeer}) {
        std::unique_ptr<rr::RoutingPeer> made;
        int32 code = factory.createPeer(factory.nextPeerId(), made);
        *peer = made.get();
        if (code == 2000) code = engine.addPeer(std::move(made));
        if (code != 2000) return code;
    }
    // The user peer wraps localPeer, so push and pullAll act through the local peer.
    user = std::make_unique<rr::UserPeer>(*localPeer);
    // Each channel is created, added to the engine, joined by both peers and resumed by both; the
    // first failing step ends the build with its code.
    for (int32 channel = kFirstChannel; channel <= kLastChannel; ++channel) {
        const rr::ChannelKey key{kNeighbour, channel};
        std::unique_ptr<rr::RoutingChannel> made;
        int32 code = factory.createChannel(key, made);
        if (code == 2000) code = engine.addChannel(std::move(made));
        std::shared_ptr<rr::ChannelQueue> queue;
        if (code == 2000) code = localPeer->joinByKey(key, queue);
        if (code == 2000) code = routingPeer->joinByKey(key, queue);
        if (code == 2000) code = localPeer->resume(key);
        if (code == 2000) code = routingPeer->resume(key);
        if (code != 2000) return code;
    }

    comm::io::stack::ComponentSettings settings;
    settings.protocolVersion = protocolVersion;
    // The io stack double is created first because transport->open takes it as the stack below.
    int32 code = cs::createStack(ioStack);
    if (code == 2000) {
        code = cs::createStack(transport, settings, groups.transportConfigs, groups.transportStats,
                               groups.channelConfigs, groups.channelStats);
    }
    if (code == 2000) code = transport->open(ioStack);
    for (int32 channel = kFirstChannel; channel <= kLastChannel && code == 2000; ++channel) {
        std::shared_ptr<rr::RpcChannelAdaptor> adaptor;
        // Each adaptor is given the routing peer's queue for its channel and is kept in `adaptors`
        // for the side's lifetime.
        code = cs::createStack(adaptor, ts::ChannelIdPair{kNeighbour, channel},
                               routingPeer->findQueue({kNeighbour, channel}), groups.channelStats->channelAdaptor);
        if (code == 2000) code = transport->addChannel(kNeighbour, channel, adaptor);
        adaptors.push_back(std::move(adaptor));
    }
    return code;
}

RpcEndpointSide::~RpcEndpointSide()
{
    // `transport` is set only once its creation succeeded, so a side whose build failed earlier
    // closes nothing.
    if (transport) transport->close();
}

std::vector<uint8> RpcEndpointSide::send()
{
    std::vector<uint8> bytes;
    while (true) {
        cs::PacketList frames;
        // Pulls repeat until one yields no payload bytes. For example, frames of 10 and then 6
        // bytes over two pulls, followed by an empty pull, return 16 bytes.
        ioStack->pull(frames);
        const std::vector<uint8> pulled = concatenatedPayloads(frames);
        if (pulled.empty()) return bytes;
        bytes.insert(bytes.end(), pulled.begin(), pulled.end());
    }
}

void RpcEndpointSide::receive(const std::vector<uint8>& bytes)
{
    // The whole byte vector arrives as one packet, however many frames it holds.
    cs::PacketList packets{packetOf(bytes)};
    ioStack->push(packets);
}

int32 RpcEndpointSide::push(int32 channel, const rr::RpcMessagePtr& message)
{
    // The channel is addressed under neighbour 1, as every channel of this side is.
    return user->push({kNeighbour, channel}, message);
}

rr::RpcMessageList RpcEndpointSide::pullAll(int32 channel)
{
    rr::RpcMessageList out;
    // The result code of pullAll is not returned; an empty list is all the caller sees.
    user->pullAll({kNeighbour, channel}, out);
    return out;
}

} // namespace qvtest
