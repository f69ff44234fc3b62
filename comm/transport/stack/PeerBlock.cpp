/*
 * Builds and owns the layers of the peer block, bottom to top: an optional shaping stack, the
 * framing stack, then keep-alive and the protocol mux when enabled, each linked onto the one
 * below. Members are set only after every step succeeds, so getTop, getBottom and _innerStacks see
 * either a full block or none. close releases the layers top down and lets build run again.
 */
#include "comm/transport/stack/PeerBlock.h"

#include "comm/stack/StackLinking.h"

namespace comm::transport::stack {

namespace cs = comm::stack;

namespace {

constexpr int32 kShapingAbsent = 0;

} // namespace

PeerBlock::PeerBlock(PeerBlockConfigs configs, PeerBlockStats stats)
    : Block(u"PeerBlock"), _configs(std::move(configs)), _stats(std::move(stats))
{
}

int32 PeerBlock::build()
{
    // A block that already holds framing has been built; build can run again only after close.
    if (_framing) return QvError::ePreconditionFailed;
    if (!_configs.isComplete() || !_stats.isComplete() || _configs.framing->enabled == 0) {
        return QvError::eVerifyFailed;
    }
    std::shared_ptr<io::stack::ShapingStack> shaping;
    int32 code = QvError::eNoError;
    // Mode 0 means no shaping layer, and framing is then the bottom.
    if (_configs.shaping->mode != kShapingAbsent) {
        code = cs::createStack(shaping, _configs.shaping, _stats.shaping);
        if (qvFailed(code)) return code;
    }
    std::shared_ptr<FramingStack> framing;
    code = cs::createStack(framing, _configs.framing, _stats.framing);
    if (!qvFailed(code) && shaping) code = cs::linkStacks(framing, shaping);
    if (qvFailed(code)) return code;
    cs::StackPtr top = framing;
    std::shared_ptr<KeepAliveStack> keepAlive;
    if (_configs.keepAlive->enabled != 0) {
        code = cs::createStack(keepAlive, _configs.keepAlive, _stats.keepAlive);
        if (!qvFailed(code)) code = cs::linkStacks(keepAlive, top);
        if (qvFailed(code)) return code;
        top = keepAlive;
    }
    // The protocol mux sits on keep-alive when it exists, else straight on framing.
    std::shared_ptr<ProtocolMux> protoMux;
    if (_configs.protoMux->enabled != 0) {
        code = cs::createStack(protoMux, _configs.protoMux, _stats.protoMux);
        if (!qvFailed(code)) code = cs::linkStacks(protoMux, top);
        if (qvFailed(code)) return code;
    }
    // Reached only when every layer was created and linked; on an earlier return the locals are
    // released and the block stays empty.
    _shaping = std::move(shaping);
    _framing = std::move(framing);
    _keepAlive = std::move(keepAlive);
    _protoMux = std::move(protoMux);
    propagateStackId(_id);
    return QvError::eNoError;
}

int32 PeerBlock::close()
{
    // Ids are cleared before the layers are released, top layer first.
    clearStackIds();
    _protoMux.reset();
    _keepAlive.reset();
    _framing.reset();
    _shaping.reset();
    return QvError::eNoError;
}

cs::StackPtr PeerBlock::getBottom() const
{
    if (_shaping) return _shaping;
    return _framing;
}

cs::StackPtr PeerBlock::getTop() const
{
    if (_protoMux) return _protoMux;
    if (_keepAlive) return _keepAlive;
    return _framing;
}

void PeerBlock::handleInbound(const cs::IStackEvent& event)
{
    switch (event.type()) {
    case cs::kWiredEvent:
    case cs::kDetachEvent:
        if (_keepAlive) _keepAlive->handleInbound(event);
        return;
    case cs::kNotifyEvent:
        if (_protoMux) _protoMux->handleInbound(event);
        return;
    default:
        Block::handleInbound(event);
    }
}

std::vector<cs::StackPtr> PeerBlock::_innerStacks() const
{
    std::vector<cs::StackPtr> stacks;
    // Listed bottom to top, skipping layers that were not built.
    for (const cs::StackPtr& stack : {cs::StackPtr(_shaping), cs::StackPtr(_framing), cs::StackPtr(_keepAlive), cs::StackPtr(_protoMux)}) {
        if (stack) stacks.push_back(stack);
    }
    return stacks;
}

} // namespace comm::transport::stack
