#pragma once
// The RPC protocol of a transport stack: flow control over the channel
// multiplexer (or over an upper stack given at construction), and one channel
// block per channel above the multiplexer under the channel's link id. A new
// channel is announced at once so that it gets a turn; every NotifyEvent raised
// inside marks its channel in the multiplexer before it travels on.

#include <memory>
#include <utility>
#include <vector>

#include "comm/transport/stack/Block.h"
#include "comm/transport/stack/ChannelBlock.h"
#include "comm/transport/stack/FlowControlStack.h"
#include "comm/transport/stack/TransportGroups.h"
#include "comm/transport/stack/TransportMux.h"

namespace comm::transport::rpc {

class RpcProtocolBlock final : public comm::transport::stack::Block
{
public:
    RpcProtocolBlock(comm::transport::stack::ChannelConfigs configs, comm::transport::stack::ChannelStats stats,
                     comm::stack::StackPtr upper = nullptr);

    // Also eVerifyFailed (2022) when flow control or the channel mux is disabled
    // or a record is missing.
    int32 build() override;
    int32 close() override;
    comm::stack::StackPtr getTop() const override;
    comm::stack::StackPtr getBottom() const override { return _flowControl; }
    void handleOutbound(const comm::stack::IStackEvent& event) override;

    // A channel block over the stack, built and linked above the channel mux:
    // eNullPointer (2002) without a stack, eExists (2009) for a known id,
    // ePreconditionFailed (2021) without a channel mux, else the build's or the
    // link's failure (logged).
    int32 addChannel(const comm::transport::stack::ChannelIdPair& id, const comm::stack::StackPtr& channel);
    bool hasChannel(int64 linkId) const;
    bool hasChannels() const { return !_channels.empty(); }

    const std::shared_ptr<comm::transport::stack::ChannelMux>& channelMux() const { return _channelMux; }
    const std::shared_ptr<comm::transport::stack::FlowControlStack>& flowControl() const { return _flowControl; }
    std::shared_ptr<comm::transport::stack::ChannelBlock> findChannel(int64 linkId) const;

protected:
    std::vector<comm::stack::StackPtr> _innerStacks() const override;
    void propagateStackId(const comm::stack::StackId& id) override;

private:
    using ChannelEntry = std::pair<int64, std::shared_ptr<comm::transport::stack::ChannelBlock>>;

    int32 _openChannelMux();
    int32 _linkChannel(const std::shared_ptr<comm::transport::stack::ChannelBlock>& block, int64 linkId);

    comm::transport::stack::ChannelConfigs _configs;
    comm::transport::stack::ChannelStats _stats;
    std::shared_ptr<comm::transport::stack::ChannelMux> _channelMux;
    // Ordered by link id.
    std::vector<ChannelEntry> _channels;
    std::shared_ptr<comm::transport::stack::FlowControlStack> _flowControl;
    comm::stack::StackPtr _upper;
};

} // namespace comm::transport::rpc
