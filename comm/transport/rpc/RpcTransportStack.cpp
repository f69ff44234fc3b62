/*
 * Wires RPC transport into an io-stack component. open checks that all four config and stats
 * groups are present and complete, then lets the base attach and wire in the peer block, and only
 * then creates the protocol block and hangs it under the protocol id. Channels reach the protocol
 * block only while it exists, that is between open and close. close detaches the base first and
 * then closes and drops the block.
 */
#include "comm/transport/rpc/RpcTransportStack.h"

#include "comm/transport/stack/ChannelIdPair.h"
#include "comm/transport/stack/PeerBlock.h"

namespace comm::transport::rpc {

namespace cs = comm::stack;
namespace ts = comm::transport::stack;

RpcTransportStack::RpcTransportStack(comm::io::stack::ComponentSettings settings,
                                     std::shared_ptr<const ts::PeerBlockConfigs> transportConfigs,
                                     std::shared_ptr<const ts::PeerBlockStats> transportStats,
                                     std::shared_ptr<const ts::ChannelConfigs> channelConfigs,
                                     std::shared_ptr<const ts::ChannelStats> channelStats)
    : AbstractIoStackComponent(u"RpcTransportStack", std::move(settings)),
      _transportConfigs(std::move(transportConfigs)), _transportStats(std::move(transportStats)),
      _channelConfigs(std::move(channelConfigs)), _channelStats(std::move(channelStats))
{
}

int32 RpcTransportStack::protocolId() const
{
    // Versions below 16 give id 1 and all others give 2; for example, 15 gives 1, while 16 and 17
    // give 2.
    return settings().protocolVersion < kSecondProtocolVersion ? 1 : 2;
}

int32 RpcTransportStack::open(const std::shared_ptr<comm::io::stack::IComponentIoStack>& ioStack)
{
    // Every group is checked before the base attaches, so a missing or incomplete one fails with
    // nothing opened.
    if (!_transportConfigs || !_transportStats || !_channelConfigs || !_channelStats ||
        !_transportConfigs->isComplete() || !_transportStats->isComplete() || !_channelConfigs->isComplete() ||
        !_channelStats->isComplete()) {
        return QvError::eVerifyFailed;
    }
    int32 code = AbstractIoStackComponent::open(ioStack);
    if (qvFailed(code)) return code;
    code = createProtocolBlock(protocolId());
    if (qvFailed(code)) logging::logResult(code, 3, _tag, u"open: failed to initialize the protocol-block");
    return code;
}

int32 RpcTransportStack::close()
{
    // The base's result is not checked; close always answers eNoError.
    AbstractIoStackComponent::close();
    if (_protocolBlock) _protocolBlock->close();
    _protocolBlock.reset();
    return QvError::eNoError;
}

int32 RpcTransportStack::createInner(cs::StackPtr& out)
{
    std::shared_ptr<ts::PeerBlock> block;
    // The groups are dereferenced; open has already checked that they are present.
    int32 code = cs::createStack(block, *_transportConfigs, *_transportStats);
    if (!qvFailed(code)) code = block->build();
    if (qvFailed(code)) return code;
    // out is set only on success, so a failure leaves it as it was.
    out = std::move(block);
    return QvError::eNoError;
}

int32 RpcTransportStack::createProtocolBlock(int32 protocolId)
{
    std::shared_ptr<RpcProtocolBlock> block;
    int32 code = cs::createStack(block, *_channelConfigs, *_channelStats);
    if (!qvFailed(code)) code = block->build();
    // The block becomes a child only after its build succeeds, and _protocolBlock is set last, so
    // a failure leaves none.
    if (!qvFailed(code)) code = addChild(protocolId, block);
    if (qvFailed(code)) return code;
    _protocolBlock = std::move(block);
    return QvError::eNoError;
}

int32 RpcTransportStack::addChannel(int32 first, int32 second, const cs::StackPtr& channel)
{
    // There is no protocol block before open or after close.
    if (!_protocolBlock) return QvError::ePreconditionFailed;
    // The pair {first, second} becomes the channel's link id inside the protocol block.
    const int32 code = _protocolBlock->addChannel({first, second}, channel);
    if (qvFailed(code)) logging::logResult(code, 3, _tag, u"addChannel: failed to add channel %d:%d", first, second);
    return code;
}

bool RpcTransportStack::hasChannel(int64 linkId) const
{
    // False when no protocol block exists.
    return _protocolBlock && _protocolBlock->hasChannel(linkId);
}

} // namespace comm::transport::rpc
