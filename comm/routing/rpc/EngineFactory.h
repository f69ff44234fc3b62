/*
 * Numbers peers from a per-factory counter that starts at 0 and is incremented before use.
 */
#pragma once
// The engine factory of a session.

#include "comm/routing/rpc/IEngineFactory.h"

namespace comm::routing::rpc {

class EngineFactory final : public IEngineFactory
{
public:
    int32 nextPeerId() override { return ++_lastPeerId; }
    int32 createChannel(const ChannelKey& key, std::unique_ptr<RoutingChannel>& out) override;
    int32 createPeer(int32 id, std::unique_ptr<RoutingPeer>& out) override;

private:
    int32 _lastPeerId = 0;
};

} // namespace comm::routing::rpc
