#pragma once
// Makes a session's neighbours: a peer controller for the neighbour
// (initialised: its routing peer and channels made in the session's engine),
// then the neighbour that takes it over (initialised).

#include "comm/session/rpc/INeighborFactory.h"

namespace comm::session::rpc {

class IEPSessionCore;

class NeighborFactory final : public INeighborFactory
{
public:
    // The core is borrowed; it owns this factory.
    explicit NeighborFactory(IEPSessionCore* core) : _core(core) {}

    int32 createNeighbor(int32 neighborId, const ConnectProperties& properties,
                         std::unique_ptr<IRpcNeighbor>& out) override;

private:
    IEPSessionCore* _core;
};

} // namespace comm::session::rpc
