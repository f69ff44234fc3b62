#pragma once
// Makes the neighbours of a session with their peer controllers.

#include <memory>

#include "comm/session/rpc/ConnectProperties.h"

namespace comm::session::rpc {

class IRpcNeighbor;

class INeighborFactory
{
public:
    virtual ~INeighborFactory() = default;
    // An initialised neighbour: eNoError, or eNoMemory (2004), or the
    // controller's or the neighbour's init failure (nothing is kept then).
    virtual int32 createNeighbor(int32 neighborId, const ConnectProperties& properties,
                                 std::unique_ptr<IRpcNeighbor>& out) = 0;
};

} // namespace comm::session::rpc
