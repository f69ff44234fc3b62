#pragma once
// Makes the channels and peers of a routing engine and numbers the peers.

#include <memory>

#include "comm/routing/rpc/ChannelKey.h"

namespace comm::routing::rpc {

class RoutingChannel;
class RoutingPeer;

class IEngineFactory
{
public:
    virtual ~IEngineFactory() = default;

    // 1 first, then one more each call.
    virtual int32 nextPeerId() = 0;
    // A channel with its member table; eNoMemory (2004) when it cannot be made.
    virtual int32 createChannel(const ChannelKey& key, std::unique_ptr<RoutingChannel>& out) = 0;
    virtual int32 createPeer(int32 id, std::unique_ptr<RoutingPeer>& out) = 0;
};

} // namespace comm::routing::rpc
