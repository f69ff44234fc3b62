/*
 * Keeps the session's neighbours by id, each owned by the map, and routes connection events to the
 * neighbour whose connection id matches. add makes neighbours through the borrowed factory and
 * refuses a duplicate id. remove and the destructor take neighbours out of the map before
 * destroying them. runQuantum runs every neighbour in map order.
 */
#include "comm/session/rpc/NeighborMgr.h"

#include "comm/session/rpc/IRpcNeighbor.h"

namespace comm::session::rpc {

NeighborMgr::NeighborMgr(INeighborFactory* factory) : _factory(factory) {}

NeighborMgr::~NeighborMgr()
{
    // Moved out first: a neighbour's destructor may reach the manager.
    NeighborMap neighbors;
    // The swap empties _neighbors before the local map destroys the neighbours at the end of the
    // scope, so a lookup made from a neighbour's destructor finds nothing rather than a
    // half-destroyed entry.
    neighbors.swap(_neighbors);
}

IRpcNeighbor* NeighborMgr::_ownerOf(int32 connectionId) const
{
    // Linear scan over the neighbours; if two report the same connection id, the first in map
    // order gets the event.
    for (const auto& [id, neighbor] : _neighbors) {
        if (neighbor->getConnectionId() == connectionId) return neighbor.get();
    }
    return nullptr;
}

int32 NeighborMgr::connected(int32 connectionId, const ConnectProperties&, const ConnectResponse& response)
{
    IRpcNeighbor* neighbor = _ownerOf(connectionId);
    if (!neighbor) return QvError::eNotFound;
    if (!neighbor->acceptsConnectionEvents()) return QvError::eInvalidType;
    const int32 code = neighbor->handleConnect(connectionId, response);
    return qvFailed(code) ? code : QvError::eNoError;
}

int32 NeighborMgr::disconnected(int32 connectionId)
{
    IRpcNeighbor* neighbor = _ownerOf(connectionId);
    if (!neighbor) return QvError::eNotFound;
    if (!neighbor->acceptsConnectionEvents()) return QvError::eInvalidType;
    const int32 code = neighbor->handleDisconnect(connectionId);
    return qvFailed(code) ? code : QvError::eNoError;
}

int32 NeighborMgr::add(int32 neighborId, const ConnectProperties& properties, IRpcNeighbor** out)
{
    if (out) *out = nullptr;
    if (_neighbors.contains(neighborId)) return QvError::eExists;
    if (!_factory) return QvError::ePreconditionFailed;
    std::unique_ptr<IRpcNeighbor> made;
    const int32 code = _factory->createNeighbor(neighborId, properties, made);
    if (qvFailed(code)) return code;
    // A factory that reports success but yields nothing is treated as out of memory.
    if (!made) return QvError::eNoMemory;
    // The pointer stays valid after the move, because the map then owns the same object.
    if (out) *out = made.get();
    _neighbors.emplace(neighborId, std::move(made));
    return QvError::eNoError;
}

void NeighborMgr::remove(int32 neighborId)
{
    const auto found = _neighbors.find(neighborId);
    if (found == _neighbors.end()) return;
    // Moving the neighbour out before the erase means it is destroyed after it has left the map,
    // as in the destructor.
    std::unique_ptr<IRpcNeighbor> neighbor = std::move(found->second);
    _neighbors.erase(found);
}

IRpcNeighbor* NeighborMgr::find(int32 neighborId) const
{
    const auto found = _neighbors.find(neighborId);
    return found == _neighbors.end() ? nullptr : found->second.get();
}

int32 NeighborMgr::find(int32 neighborId, IRpcNeighbor*& out) const
{
    out = find(neighborId);
    return out ? QvError::eNoError : QvError::eNotFound;
}

int32 NeighborMgr::runQuantum()
{
    int32 first = QvError::eNoError;
    for (const auto& [id, neighbor] : _neighbors) {
        const int32 code = neighbor->runQuantum();
        // Every neighbour runs even after a failure; the first failure code is returned, and
        // eNoError when none failed or the map is empty.
        if (qvFailed(code) && !qvFailed(first)) first = code;
    }
    return first;
}

} // namespace comm::session::rpc
