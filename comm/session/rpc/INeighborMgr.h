#pragma once
// The neighbours of a session by id: it makes them through its factory, runs
// their quanta and passes the transport's connection events to the neighbour
// whose connection they concern. Used on the session's thread.

#include <map>
#include <memory>

#include "comm/session/rpc/ConnectProperties.h"

namespace comm::session::rpc {

class IRpcNeighbor;

class INeighborMgr
{
public:
    using NeighborMap = std::map<int32, std::unique_ptr<IRpcNeighbor>>;

    virtual ~INeighborMgr() = default;
    // eExists (2009) when the id is present (the first neighbour stays); the
    // factory's failure; else eNoError with the neighbour (kept by the manager).
    virtual int32 add(int32 neighborId, const ConnectProperties& properties, IRpcNeighbor** out = nullptr) = 0;
    virtual void remove(int32 neighborId) = 0;
    virtual IRpcNeighbor* find(int32 neighborId) const = 0;
    // eNotFound (2008) when absent.
    virtual int32 find(int32 neighborId, IRpcNeighbor*& out) const = 0;
    virtual const NeighborMap& neighbors() const = 0;
    // Every neighbour's quantum, in id order, even after a failure: the first
    // failure, else eNoError.
    virtual int32 runQuantum() = 0;
};

} // namespace comm::session::rpc
