#pragma once
// One channel of an RPC transport stack: the channel's upper stack (its
// adaptor) over a fragmentation layer, or the upper stack alone when
// fragmentation is disabled.

#include "comm/transport/stack/Block.h"
#include "comm/transport/stack/ChannelIdPair.h"
#include "comm/transport/stack/FragmentationStack.h"

namespace comm::transport::stack {

class ChannelBlock final : public Block
{
public:
    ChannelBlock(const ChannelIdPair& id, std::shared_ptr<FragmentationConfig> config,
                 std::shared_ptr<FragmentationStats> stats, comm::stack::StackPtr upper);

    // ePreconditionFailed without an upper stack or when built.
    int32 build() override;
    int32 close() override;
    comm::stack::StackPtr getTop() const override { return _upper; }
    comm::stack::StackPtr getBottom() const override;

    const ChannelIdPair& channelId() const { return _channelId; }
    const std::shared_ptr<FragmentationStack>& fragmentation() const { return _fragmentation; }

protected:
    std::vector<comm::stack::StackPtr> _innerStacks() const override;

private:
    ChannelIdPair _channelId;
    std::shared_ptr<FragmentationConfig> _config;
    std::shared_ptr<FragmentationStats> _stats;
    comm::stack::StackPtr _upper;
    std::shared_ptr<FragmentationStack> _fragmentation;
    bool _built = false;
};

} // namespace comm::transport::stack
