/*
 * Builds channels and peers on the heap and turns allocation failure into eNoMemory instead of an
 * exception.
 */
#include "comm/routing/rpc/EngineFactory.h"

#include <new>

#include "comm/routing/rpc/RoutingChannel.h"
#include "comm/routing/rpc/RoutingPeer.h"

namespace comm::routing::rpc {

namespace {

template <typename Made, typename... Arguments>
int32 makeInto(std::unique_ptr<Made>& out, Arguments&&... arguments)
{
    // Only bad_alloc is caught, so other exceptions from a constructor propagate. On failure out
    // keeps its previous value.
    try {
        out = std::make_unique<Made>(std::forward<Arguments>(arguments)...);
    } catch (const std::bad_alloc&) {
        return QvError::eNoMemory;
    }
    return QvError::eNoError;
}

} // namespace

int32 EngineFactory::createChannel(const ChannelKey& key, std::unique_ptr<RoutingChannel>& out)
{
    return makeInto(out, key);
}

int32 EngineFactory::createPeer(int32 id, std::unique_ptr<RoutingPeer>& out)
{
    return makeInto(out, id);
}

} // namespace comm::routing::rpc
