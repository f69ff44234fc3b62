/*
 * Builds a channel's chain: the upper stack linked above a fragmentation layer when that layer is
 * enabled, else the upper stack alone, and gives both the block's identity.
 */
#include "comm/transport/stack/ChannelBlock.h"

#include "comm/stack/StackLinking.h"

namespace comm::transport::stack {

namespace cs = comm::stack;

ChannelBlock::ChannelBlock(const ChannelIdPair& id, std::shared_ptr<FragmentationConfig> config,
                           std::shared_ptr<FragmentationStats> stats, cs::StackPtr upper)
    : Block(u"ChannelBlock"), _channelId(id), _config(std::move(config)), _stats(std::move(stats)),
      _upper(std::move(upper))
{
}

int32 ChannelBlock::build()
{
    // _built blocks a second build; close does not reset it.
    if (!_upper || _built) return QvError::ePreconditionFailed;
    if (!_config || !_stats) return QvError::eVerifyFailed;
    // Disabled fragmentation is not a failure: the block is built with the upper stack alone,
    // which is then also its bottom.
    if (_config->enabled != 0) {
        std::shared_ptr<FragmentationStack> fragmentation;
        int32 code = cs::createStack(fragmentation, _config, _stats);
        if (!qvFailed(code)) code = cs::linkStacks(_upper, fragmentation);
        // On failure, _fragmentation stays empty and _built stays false.
        if (qvFailed(code)) return code;
        _fragmentation = std::move(fragmentation);
    }
    _built = true;
    propagateStackId(_id);
    return QvError::eNoError;
}

int32 ChannelBlock::close()
{
    // Identities are cleared while the stacks are still held.
    clearStackIds();
    _fragmentation.reset();
    _upper.reset();
    return QvError::eNoError;
}

cs::StackPtr ChannelBlock::getBottom() const
{
    // Fragmentation, when present, is the bottom, so push and pull pass through it before the
    // upper stack.
    if (_fragmentation) return _fragmentation;
    return _upper;
}

std::vector<cs::StackPtr> ChannelBlock::_innerStacks() const
{
    std::vector<cs::StackPtr> stacks;
    if (_fragmentation) stacks.push_back(_fragmentation);
    if (_upper) stacks.push_back(_upper);
    return stacks;
}

} // namespace comm::transport::stack
