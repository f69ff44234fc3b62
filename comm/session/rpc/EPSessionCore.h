#pragma once
// The core of an endpoint session: its session scheduler, neighbour manager
// with its factory, and routing engine with its factory. Made by the core
// factory when the session opens; init makes the parts. The destructor stops
// the scheduler before anything else goes. Used on the session's thread.

#include <memory>

#include "comm/routing/rpc/EngineFactory.h"
#include "comm/routing/rpc/RpcEngine.h"
#include "comm/session/rpc/IEPSession.h"
#include "comm/session/rpc/IEPSessionCore.h"
#include "comm/session/rpc/NeighborFactory.h"
#include "comm/session/rpc/NeighborMgr.h"
#include "comm/session/schedule/SessionScheduler.h"

namespace comm::session::rpc {

class EPSessionCore final : public IEPSessionCore
{
public:
    // The session is held weakly; quanta go where the poster sends them (the
    // calling thread's scheduling service without one).
    EPSessionCore(int64 sessionId, std::weak_ptr<IEPSession> session,
                  std::shared_ptr<comm::session::schedule::IQuantumPoster> poster = nullptr);
    ~EPSessionCore() override;
    EPSessionCore(const EPSessionCore&) = delete;
    EPSessionCore& operator=(const EPSessionCore&) = delete;

    std::shared_ptr<IEPSession> getSession() const override { return _session.lock(); }
    comm::session::schedule::ISessionScheduler* getScheduler() const override { return _scheduler.get(); }
    comm::routing::rpc::IRpcEngine* getEngine() const override { return _engine.get(); }
    comm::routing::rpc::IEngineFactory* getEngineFactory() const override { return _engineFactory.get(); }
    INeighborMgr* getNeighborMgr() const override { return _neighbors.get(); }
    // ePreconditionFailed (2021) when the session is gone; the scheduler's
    // start failure; eNoMemory (2004).
    int32 init() override;
    int32 runNeighbors() override;

    // The neighbour manager as the monitor of connection events (held weakly by
    // the session's delegate).
    std::shared_ptr<NeighborMgr> neighborMgr() const { return _neighbors; }

private:
    const int64 _sessionId;
    std::weak_ptr<IEPSession> _session;
    std::shared_ptr<comm::session::schedule::IQuantumPoster> _poster;
    std::unique_ptr<comm::session::schedule::SessionScheduler> _scheduler;
    std::shared_ptr<NeighborMgr> _neighbors;
    std::unique_ptr<NeighborFactory> _neighborFactory;
    std::unique_ptr<comm::routing::rpc::RpcEngine> _engine;
    std::unique_ptr<comm::routing::rpc::EngineFactory> _engineFactory;
};

} // namespace comm::session::rpc
