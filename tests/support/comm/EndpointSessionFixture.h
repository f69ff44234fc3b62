#pragma once
// A session-like fixture for the neighbour and join tests: it is the endpoint
// session (its id, its quantum, its connection monitor, its transport records
// and protocol version) and its core (routing engine and factory, neighbour
// manager, neighbour factory, session scheduler) in one object. Its quantum
// does what an endpoint session's does: reset the scheduler, run the
// neighbours, run the due timed tasks and post the next quantum. The
// neighbour manager is its connection monitor. Without a poster, quanta are
// posted to the calling thread's scheduling service (ThreadHarness).

#include <memory>

#include "comm/routing/rpc/EngineFactory.h"
#include "comm/routing/rpc/RpcEngine.h"
#include "comm/session/rpc/IEPSession.h"
#include "comm/session/rpc/IEPSessionCore.h"
#include "comm/session/rpc/NeighborFactory.h"
#include "comm/session/rpc/NeighborMgr.h"
#include "comm/session/schedule/SessionScheduler.h"

namespace qvtest {

class EndpointSessionFixture final : public comm::session::rpc::IEPSession,
                                     public comm::session::rpc::IEPSessionCore,
                                     public std::enable_shared_from_this<EndpointSessionFixture>
{
public:
    // Made and initialised: 2000, or the init's failure (out empty).
    static int32 create(int64 sessionId, comm::session::rpc::SessionTransportGroups groups,
                        std::shared_ptr<EndpointSessionFixture>& out,
                        std::shared_ptr<comm::session::schedule::IQuantumPoster> poster = nullptr);
    // Stops the scheduler first, then drops the neighbours.
    ~EndpointSessionFixture() override;

    int64 sessionId() const override { return _sessionId; }
    void runQuantum() override;
    std::shared_ptr<comm::session::rpc::IRpcConnectionMonitor> getConnectionMonitor() const override;
    const comm::session::rpc::SessionTransportGroups& transportGroups() const override { return _groups; }
    uint16 protocolVersion() const override;

    std::shared_ptr<comm::session::rpc::IEPSession> getSession() const override;
    comm::session::schedule::ISessionScheduler* getScheduler() const override { return _scheduler.get(); }
    comm::routing::rpc::IRpcEngine* getEngine() const override { return _engine.get(); }
    comm::routing::rpc::IEngineFactory* getEngineFactory() const override { return _engineFactory.get(); }
    comm::session::rpc::INeighborMgr* getNeighborMgr() const override { return _neighbors.get(); }
    int32 init() override;
    int32 runNeighbors() override;

    comm::session::rpc::NeighborMgr& neighbors() const { return *_neighbors; }
    comm::session::schedule::SessionScheduler& scheduler() const { return *_scheduler; }
    int32 quanta = 0;

private:
    EndpointSessionFixture(int64 sessionId, comm::session::rpc::SessionTransportGroups groups,
                           std::shared_ptr<comm::session::schedule::IQuantumPoster> poster);

    int64 _sessionId;
    comm::session::rpc::SessionTransportGroups _groups;
    std::shared_ptr<comm::session::schedule::IQuantumPoster> _poster;
    std::unique_ptr<comm::session::schedule::SessionScheduler> _scheduler;
    std::unique_ptr<comm::routing::rpc::RpcEngine> _engine;
    std::unique_ptr<comm::routing::rpc::EngineFactory> _engineFactory;
    std::unique_ptr<comm::session::rpc::NeighborFactory> _neighborFactory;
    std::shared_ptr<comm::session::rpc::NeighborMgr> _neighbors;
};

} // namespace qvtest
