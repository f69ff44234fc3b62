/*
 * Builds the layered transport with the stack helpers and drives it for tests. build() creates an
 * owner stack first, then the five shared layers, gives them stack ids and links each above the
 * one below it. Then it adds a fragmentation layer and a recording top for each channel, and
 * finally sends WiredEvents up from the bottom. Tests push bytes in at framing, pull frames out of
 * it, queue payloads at channel tops and read back what tops and the owner recorded. The owner's
 * outbound callback points at this chain, which is why the destructor clears it.
 */
#include "tests/support/comm/TransportChain.h"

#include "comm/stack/StackLinking.h"

namespace qvtest {

namespace ts = comm::transport::stack;
namespace cs = comm::stack;

// Each layer gets a fresh default record; the two muxes get separate records.
TransportSettings TransportSettings::defaults()
{
    TransportSettings settings;
    settings.framing = std::make_shared<ts::FramingConfig>();
    settings.keepAlive = std::make_shared<ts::KeepAliveConfig>();
    settings.protoMux = std::make_shared<ts::TransportMuxConfig>();
    settings.flowControl = std::make_shared<ts::FlowControlConfig>();
    settings.channelMux = std::make_shared<ts::TransportMuxConfig>();
    settings.fragmentation = std::make_shared<ts::FragmentationConfig>();
    return settings;
}

// The shared pointers are assigned, so the chain uses the endpoint's own records rather than
// copies.
TransportSettings TransportSettings::of(const comm::app::service::TransportConfigs& configs)
{
    TransportSettings settings;
    settings.framing = configs.layers.framing;
    settings.keepAlive = configs.layers.keepAlive;
    settings.protoMux = configs.layers.protoMux;
    settings.flowControl = configs.flowControl;
    settings.channelMux = configs.channelMux;
    settings.fragmentation = configs.fragmentation;
    return settings;
}

int32 TransportChain::build(const TransportSettings& settings, const std::vector<int64>& channelIds,
                            std::unique_ptr<TransportChain>& out)
{
    // Built with new because the constructor is private. On failure the partial chain is destroyed
    // here and out is left untouched.
    std::unique_ptr<TransportChain> chain(new TransportChain());
    const int32 code = chain->_build(settings, channelIds);
    if (code != 2000) return code;
    out = std::move(chain);
    return 2000;
}

int32 TransportChain::_build(const TransportSettings& settings, const std::vector<int64>& channelIds)
{
    int32 code = cs::createStack(owner, u"ChainOwner");
    if (code != 2000) return code;
    // Only NotifyEvents are acted on here. Both muxes see each one before wantsPull is raised, so
    // the next bottom pull finds the announced data.
    owner->onOutbound = [this](const cs::IStackEvent& event) {
        if (event.type() != cs::kNotifyEvent) return;
        if (channelMux) channelMux->handleInbound(event);
        if (protoMux) protoMux->handleInbound(event);
        _wantsPull = true;
    };

    if ((code = cs::createStack(framing, settings.framing, std::make_shared<ts::FramingStats>())) != 2000) return code;
    if ((code = cs::createStack(keepAlive, settings.keepAlive, std::make_shared<ts::KeepAliveStats>())) != 2000)
        return code;
    if ((code = cs::createStack(protoMux, settings.protoMux, std::make_shared<ts::TransportMuxStats>())) != 2000)
        return code;
    if ((code = cs::createStack(flowControl, settings.flowControl, std::make_shared<ts::FlowControlStats>())) != 2000)
        return code;
    if ((code = cs::createStack(channelMux, settings.channelMux, std::make_shared<ts::TransportMuxStats>())) != 2000)
        return code;

    // framing, keep-alive and protocol mux share the root id. Flow control and the channel mux
    // share an id derived for kProtocolId. Each channel's layers get an id derived from that one
    // with the channel id.
    cs::StackId root;
    root.owner = owner;
    framing->copyStackId(root);
    keepAlive->copyStackId(root);
    protoMux->copyStackId(root);
    const cs::StackId protocol = root.derived(owner, kProtocolId);
    flowControl->copyStackId(protocol);
    channelMux->copyStackId(protocol);

    // Each call links the first stack above the second, building upward from framing. The protocol
    // mux and channel mux links take the protocol id and the channel id.
    if ((code = cs::linkStacks(keepAlive, framing)) != 2000) return code;
    if ((code = cs::linkStacks(protoMux, keepAlive)) != 2000) return code;
    if ((code = cs::linkStacks(flowControl, protoMux, kProtocolId)) != 2000) return code;
    if ((code = cs::linkStacks(channelMux, flowControl)) != 2000) return code;

    // With no channel ids the chain stops at the channel mux, with no fragmentation layers or
    // tops.
    for (const int64 channelId : channelIds) {
        std::shared_ptr<ts::FragmentationStack> layer;
        if ((code = cs::createStack(layer, settings.fragmentation, std::make_shared<ts::FragmentationStats>())) !=
            2000)
            return code;
        std::shared_ptr<RecordingStack> top;
        if ((code = cs::createStack(top, u"ChannelTop")) != 2000) return code;
        const cs::StackId channel = protocol.derived(owner, channelId);
        layer->copyStackId(channel);
        top->copyStackId(channel);
        if ((code = cs::linkStacks(layer, channelMux, channelId)) != 2000) return code;
        if ((code = cs::linkStacks(top, layer)) != 2000) return code;
        fragmentation[channelId] = layer;
        tops[channelId] = top;
    }
    // Wired only after every layer is linked, and from the bottom up.
    framing->handleInbound(cs::WiredEvent());
    keepAlive->handleInbound(cs::WiredEvent());
    return 2000;
}

TransportChain::~TransportChain()
{
    if (owner) owner->onOutbound = nullptr;
}

void TransportChain::receive(const std::vector<uint8>& bytes)
{
    cs::PacketList packets{packetOf(bytes)};
    framing->push(packets);
}

std::vector<uint8> TransportChain::send()
{
    // Cleared before the pull, so notifies raised during the pull set it again.
    _wantsPull = false;
    cs::PacketList frames;
    framing->pull(frames);
    return concatenatedPayloads(frames);
}

void TransportChain::queue(int64 channelId, const std::vector<uint8>& payload)
{
    // An unknown channel id throws std::out_of_range from at().
    const auto top = tops.at(channelId);
    top->queue(payload);
    cs::notifyOutbound(top->getStackId());
}

std::vector<std::vector<uint8>> TransportChain::delivered(int64 channelId) const
{
    std::vector<std::vector<uint8>> payloads;
    // Walks every push batch in order and skips null packets.
    for (const cs::PacketList& batch : tops.at(channelId)->pushes) {
        for (const auto& packet : batch) {
            if (packet) payloads.push_back(payloadBytes(*packet));
        }
    }
    return payloads;
}

std::vector<int32> TransportChain::errors() const
{
    std::vector<int32> statuses;
    // The owner records all outbound events; only ErrorEvents contribute their status.
    for (const RecordedEvent& event : owner->outbound) {
        if (event.type == cs::kErrorEvent) statuses.push_back(event.status);
    }
    return statuses;
}

} // namespace qvtest
