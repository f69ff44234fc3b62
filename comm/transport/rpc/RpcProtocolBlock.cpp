/*
 * Builds the RPC protocol block's inner chain and keeps its channel blocks in a vector sorted by
 * link id, searched by binary search. build makes the channel mux unless an upper stack was given,
 * then links flow control below the top. addChannel builds a channel block, links it above the mux
 * under its link id and announces it. Identities flow from the block to flow control, the mux, the
 * upper stack and, with its link id, each channel; close clears them before dropping everything.
 */
#include "comm/transport/rpc/RpcProtocolBlock.h"

#include <algorithm>

#include "comm/stack/StackLinking.h"

namespace comm::transport::rpc {

namespace cs = comm::stack;
namespace ts = comm::transport::stack;

namespace {

// Comparator for lower_bound: compares an entry's link id with a bare key.
bool byLinkId(const std::pair<int64, std::shared_ptr<ts::ChannelBlock>>& entry, int64 linkId)
{
    return entry.first < linkId;
}

} // namespace

RpcProtocolBlock::RpcProtocolBlock(ts::ChannelConfigs configs, ts::ChannelStats stats, cs::StackPtr upper)
    : Block(u"RpcProtocolBlock"), _configs(std::move(configs)), _stats(std::move(stats)),
      _upper(std::move(upper))
{
}

int32 RpcProtocolBlock::build()
{
    // Flow control is present once built, so a second build answers ePreconditionFailed until
    // close.
    if (_flowControl) return QvError::ePreconditionFailed;
    if (!_configs.isComplete() || !_stats.isComplete()) return QvError::eVerifyFailed;
    // With an upper stack given, no mux is made; getTop is that stack, and addChannel then answers
    // ePreconditionFailed.
    if (!_upper) {
        const int32 opened = _openChannelMux();
        if (qvFailed(opened)) return opened;
    }
    // Flow control is mandatory: when it is disabled, build fails.
    if (_configs.flowControl->enabled == 0) return QvError::eVerifyFailed;
    std::shared_ptr<ts::FlowControlStack> flowControl;
    int32 code = cs::createStack(flowControl, _configs.flowControl, _stats.flowControl);
    // Flow control is linked under the top (the upper stack or the mux) and becomes the bottom
    // that push and pull reach.
    if (!qvFailed(code)) code = cs::linkStacks(getTop(), flowControl);
    if (qvFailed(code)) return code;
    // It is stored only when both create and link succeed, and its presence marks the block as
    // built.
    _flowControl = std::move(flowControl);
    // Hands the block's identity to the inner stacks and channels now that they exist.
    propagateStackId(_id);
    return QvError::eNoError;
}

int32 RpcProtocolBlock::_openChannelMux()
{
    if (_channelMux) return QvError::ePreconditionFailed;
    if (_configs.channelMux->enabled == 0) return QvError::eVerifyFailed;
    const int32 code = cs::createStack(_channelMux, _configs.channelMux, _stats.channelMux);
    if (qvFailed(code)) {
        // A partly made mux is dropped, so the block holds none after a failure.
        _channelMux.reset();
        logging::logResult(code, 3, _tag, u"open: failed to add the channel-mux");
    }
    return code;
}

int32 RpcProtocolBlock::close()
{
    // clearStackIds runs first, while the inner stacks and channels are still held, so each gets
    // the empty identity before it is dropped.
    clearStackIds();
    for (const auto& [id, block] : _channels) block->close();
    _channelMux.reset();
    _channels.clear();
    _flowControl.reset();
    _upper.reset();
    return QvError::eNoError;
}

cs::StackPtr RpcProtocolBlock::getTop() const
{
    if (_upper) return _upper;
    return _channelMux;
}

void RpcProtocolBlock::handleOutbound(const cs::IStackEvent& event)
{
    // An outgoing NotifyEvent is first fed to the mux's inbound side, which marks its channel, and
    // only then passed on by the base.
    if (event.type() == cs::kNotifyEvent && _channelMux) _channelMux->handleInbound(event);
    Block::handleOutbound(event);
}

int32 RpcProtocolBlock::addChannel(const ts::ChannelIdPair& id, const cs::StackPtr& channel)
{
    if (!channel) return QvError::eNullPointer;
    const int64 linkId = id.linkId();
    // Channels are keyed by link id; for example, {1, 2} and {1, 3} differ in the low half, so
    // both may be added.
    if (hasChannel(linkId)) return QvError::eExists;
    std::shared_ptr<ts::ChannelBlock> block;
    int32 code = cs::createStack(block, id, _configs.fragmentation, _stats.fragmentation, channel);
    if (!qvFailed(code)) code = block->build();
    if (!qvFailed(code)) code = _linkChannel(block, linkId);
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"addChannel: failed to add channel %s", id.text().getText());
    }
    return code;
}

int32 RpcProtocolBlock::_linkChannel(const std::shared_ptr<ts::ChannelBlock>& block, int64 linkId)
{
    if (!_channelMux) return QvError::ePreconditionFailed;
    const int32 code = cs::linkStacks(block, _channelMux, linkId);
    if (qvFailed(code)) return code;
    // Inserting at lower_bound keeps _channels sorted; with ids 5 and 9 held, 7 goes between them.
    _channels.insert(std::lower_bound(_channels.begin(), _channels.end(), linkId, byLinkId), {linkId, block});
    // The same derived identity that propagateStackId later gives this channel.
    const cs::StackId channelId = _id.derived(_self, linkId);
    block->copyStackId(channelId);
    // The announcement goes through handleOutbound, so the mux marks the new channel before the
    // event leaves.
    handleOutbound(cs::NotifyEvent(channelId));
    return QvError::eNoError;
}

bool RpcProtocolBlock::hasChannel(int64 linkId) const
{
    auto found = std::lower_bound(_channels.begin(), _channels.end(), linkId, byLinkId);
    return found != _channels.end() && found->first == linkId;
}

std::shared_ptr<ts::ChannelBlock> RpcProtocolBlock::findChannel(int64 linkId) const
{
    auto found = std::lower_bound(_channels.begin(), _channels.end(), linkId, byLinkId);
    return found != _channels.end() && found->first == linkId ? found->second : nullptr;
}

std::vector<cs::StackPtr> RpcProtocolBlock::_innerStacks() const
{
    std::vector<cs::StackPtr> stacks;
    // Null stacks are skipped; channels are not listed here, since they get their identities in
    // propagateStackId.
    for (const cs::StackPtr& stack : {cs::StackPtr(_flowControl), cs::StackPtr(_channelMux), _upper}) {
        if (stack) stacks.push_back(stack);
    }
    return stacks;
}

void RpcProtocolBlock::propagateStackId(const cs::StackId& id)
{
    Block::propagateStackId(id);
    // An empty identity stays empty for each channel, as Block does for its inner stacks.
    for (const auto& [linkId, block] : _channels) block->copyStackId(isEmpty(id) ? cs::StackId{} : id.derived(_self, linkId));
}

} // namespace comm::transport::rpc
