/*
 * Makes one neighbour in two initialised steps: a peer controller for the neighbour id, then an
 * EPNeighbor that takes the controller over; on any failure out stays empty.
 */
#include "comm/session/rpc/NeighborFactory.h"

#include <new>

#include "comm/session/rpc/EPNeighbor.h"
#include "comm/session/rpc/RpcPeerController.h"

namespace comm::session::rpc {

int32 NeighborFactory::createNeighbor(int32 neighborId, const ConnectProperties& properties,
                                      std::unique_ptr<IRpcNeighbor>& out)
{
    out.reset();
    std::unique_ptr<RpcPeerController> controller;
    std::unique_ptr<EPNeighbor> neighbor;
    try {
        controller = std::make_unique<RpcPeerController>(_core, neighborId);
    } catch (const std::bad_alloc&) {
        return QvError::eNoMemory;
    }
    // The controller must be initialised before the neighbour takes it over; on failure it is
    // destroyed here, and its destructor removes the routing peer and channels that init left in
    // the engine.
    int32 code = controller->init();
    if (qvFailed(code)) return code;
    try {
        neighbor = std::make_unique<EPNeighbor>(neighborId, properties, _core, std::move(controller));
    } catch (const std::bad_alloc&) {
        return QvError::eNoMemory;
    }
    code = neighbor->init();
    if (qvFailed(code)) return code;
    // out is set only once both objects are made and initialised.
    out = std::move(neighbor);
    return QvError::eNoError;
}

} // namespace comm::session::rpc
