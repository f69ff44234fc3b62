#pragma once
// The bottom of an RPC transport stack: the shaping layer unless its mode is
// "absent", framing, then keep-alive and the protocol multiplexer when
// enabled. The stacks of each protocol hang on its top under their protocol id
// (on framing itself when the other two are off).

#include "comm/io/stack/ShapingStack.h"
#include "comm/transport/stack/Block.h"
#include "comm/transport/stack/FramingStack.h"
#include "comm/transport/stack/KeepAliveStack.h"
#include "comm/transport/stack/TransportGroups.h"
#include "comm/transport/stack/TransportMux.h"

namespace comm::transport::stack {

class PeerBlock final : public Block
{
public:
    PeerBlock(PeerBlockConfigs configs, PeerBlockStats stats);

    // Also the shaping layer's init failure.
    int32 build() override;
    int32 close() override;
    comm::stack::StackPtr getTop() const override;
    comm::stack::StackPtr getBottom() const override;
    // WiredEvent and DetachEvent go to keep-alive, NotifyEvent to the protocol
    // mux; others as any stack.
    void handleInbound(const comm::stack::IStackEvent& event) override;

    const std::shared_ptr<io::stack::ShapingStack>& shaping() const { return _shaping; }
    const std::shared_ptr<FramingStack>& framing() const { return _framing; }
    const std::shared_ptr<KeepAliveStack>& keepAlive() const { return _keepAlive; }
    const std::shared_ptr<ProtocolMux>& protoMux() const { return _protoMux; }

protected:
    std::vector<comm::stack::StackPtr> _innerStacks() const override;

private:
    PeerBlockConfigs _configs;
    PeerBlockStats _stats;
    std::shared_ptr<io::stack::ShapingStack> _shaping;
    std::shared_ptr<FramingStack> _framing;
    std::shared_ptr<KeepAliveStack> _keepAlive;
    std::shared_ptr<ProtocolMux> _protoMux;
};

} // namespace comm::transport::stack
