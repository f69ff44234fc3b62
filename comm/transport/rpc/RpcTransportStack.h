#pragma once
// The io-stack component that carries RPC messages: the peer block (framing,
// keep-alive, protocol mux) as its inner stack above the io stack, the RPC
// protocol block above the protocol mux, and a channel block per channel. The
// protocol block hangs under protocol id 1 when the settings' protocol version
// is below 16, else under 2: that id is the byte the protocol mux writes.

#include <memory>

#include "comm/io/stack/AbstractIoStackComponent.h"
#include "comm/transport/rpc/RpcProtocolBlock.h"
#include "comm/transport/stack/TransportGroups.h"

namespace comm::transport::rpc {

class RpcTransportStack final : public comm::io::stack::AbstractIoStackComponent
{
public:
    static constexpr uint16 kSecondProtocolVersion = 16;

    RpcTransportStack(comm::io::stack::ComponentSettings settings,
                      std::shared_ptr<const comm::transport::stack::PeerBlockConfigs> transportConfigs,
                      std::shared_ptr<const comm::transport::stack::PeerBlockStats> transportStats,
                      std::shared_ptr<const comm::transport::stack::ChannelConfigs> channelConfigs,
                      std::shared_ptr<const comm::transport::stack::ChannelStats> channelStats);

    // The protocol id the settings' protocol version gives.
    int32 protocolId() const;

    // eVerifyFailed (2022) when a group is missing or incomplete; else attaches
    // to the io stack and wires the peer block in (their failures answered),
    // then adds the protocol block (a failure is logged and answered).
    int32 open(const std::shared_ptr<comm::io::stack::IComponentIoStack>& ioStack) override;
    // Detaches, then drops the protocol block.
    int32 close() override;
    // ePreconditionFailed (2021) before open; else the protocol block's
    // addChannel (a failure is logged with the pair).
    int32 addChannel(int32 first, int32 second, const comm::stack::StackPtr& channel) override;
    bool hasChannel(int64 linkId) const override;
    const std::shared_ptr<RpcProtocolBlock>& protocolBlock() const { return _protocolBlock; }

protected:
    int32 createInner(comm::stack::StackPtr& out) override;
    int32 createProtocolBlock(int32 protocolId) override;

private:
    std::shared_ptr<const comm::transport::stack::PeerBlockConfigs> _transportConfigs;
    std::shared_ptr<const comm::transport::stack::PeerBlockStats> _transportStats;
    std::shared_ptr<const comm::transport::stack::ChannelConfigs> _channelConfigs;
    std::shared_ptr<const comm::transport::stack::ChannelStats> _channelStats;
    std::shared_ptr<RpcProtocolBlock> _protocolBlock;
};

} // namespace comm::transport::rpc
