#pragma once
// The neighbour manager of an endpoint session, and its connection monitor:
// the transport's connection events go to the neighbour whose peer
// controller owns the connection.

#include "comm/logging/SimpleTag.h"
#include "comm/session/rpc/INeighborFactory.h"
#include "comm/session/rpc/INeighborMgr.h"
#include "comm/session/rpc/IRpcConnectionMonitor.h"

namespace comm::session::rpc {

class NeighborMgr final : public INeighborMgr, public IRpcConnectionMonitor
{
public:
    // The factory is borrowed from the session core, which outlives this.
    explicit NeighborMgr(INeighborFactory* factory);
    // Destroys every neighbour.
    ~NeighborMgr() override;
    NeighborMgr(const NeighborMgr&) = delete;
    NeighborMgr& operator=(const NeighborMgr&) = delete;

    // eNotFound (2008) when no neighbour owns the connection; eInvalidType
    // (2026) for a neighbour that takes no connection events; else the
    // neighbour's handleConnect (a success as eNoError).
    int32 connected(int32 connectionId, const ConnectProperties& request, const ConnectResponse& response) override;
    int32 changed(int32, const ConnectProperties&, const ConnectResponse&) override { return QvError::eNotImplemented; }
    // As connected, with the neighbour's handleDisconnect.
    int32 disconnected(int32 connectionId) override;

    int32 add(int32 neighborId, const ConnectProperties& properties, IRpcNeighbor** out = nullptr) override;
    void remove(int32 neighborId) override;
    IRpcNeighbor* find(int32 neighborId) const override;
    int32 find(int32 neighborId, IRpcNeighbor*& out) const override;
    const NeighborMap& neighbors() const override { return _neighbors; }
    int32 runQuantum() override;

private:
    IRpcNeighbor* _ownerOf(int32 connectionId) const;

    INeighborFactory* _factory;
    NeighborMap _neighbors;
    logging::SimpleTag _tag{u"rpc::NeighborMgr::"};
};

} // namespace comm::session::rpc
