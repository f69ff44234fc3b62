/*
 * Builds and tears down an endpoint session's core. init locks the weakly held session, then makes
 * and starts the scheduler before making the engine, its factory, the neighbour factory and the
 * neighbour manager. runNeighbors runs the manager's quantum.
 */
#include "comm/session/rpc/EPSessionCore.h"

#include <new>

namespace comm::session::rpc {

namespace css = comm::session::schedule;

EPSessionCore::EPSessionCore(int64 sessionId, std::weak_ptr<IEPSession> session,
                             std::shared_ptr<css::IQuantumPoster> poster)
    : _sessionId(sessionId), _session(std::move(session)), _poster(std::move(poster))
{
}

EPSessionCore::~EPSessionCore()
{
    // The scheduler stops first, so that no quantum reaches the parts as they go.
    if (_scheduler) _scheduler->stop();
    // The manager holds a raw pointer to the neighbour factory, so it must go before the factory
    // does.
    _neighbors.reset();
    _neighborFactory.reset();
    _engineFactory.reset();
    _engine.reset();
    _scheduler.reset();
}

int32 EPSessionCore::init()
{
    const std::shared_ptr<IEPSession> session = _session.lock();
    if (!session) return QvError::ePreconditionFailed;
    try {
        _scheduler = std::make_unique<css::SessionScheduler>(
            _sessionId, std::make_shared<css::SessionQuantumFactory>(session), _poster);
        const int32 started = _scheduler->start();
        // On a start failure the scheduler stays and the later parts remain null.
        if (qvFailed(started)) return started;
        _engine = std::make_unique<comm::routing::rpc::RpcEngine>();
        _engineFactory = std::make_unique<comm::routing::rpc::EngineFactory>();
        _neighborFactory = std::make_unique<NeighborFactory>(this);
        _neighbors = std::make_shared<NeighborMgr>(_neighborFactory.get());
    } catch (const std::bad_alloc&) {
        return QvError::eNoMemory;
    }
    return QvError::eNoError;
}

int32 EPSessionCore::runNeighbors()
{
    // Before init there is no manager, so this answers eNoError.
    const int32 code = _neighbors ? _neighbors->runQuantum() : QvError::eNoError;
    return qvFailed(code) ? code : QvError::eNoError;
}

} // namespace comm::session::rpc
