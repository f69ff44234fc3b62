/*
 * Implements the session adaptor: start builds one RpcAgent from a config holding the session id,
 * the socket instance as services selector and, when test certificates are allowed, a freshly
 * built services record. The neighbour calls create, look up and remove RpcNeighborAdaptor objects
 * bound to that agent, keyed by an increasing id. One mutex guards the state, the idle parameters,
 * the agent and the neighbour map. removeNeighbor and shutdown take neighbours out under the lock
 * and dissociate them only after releasing it. shutdown, also run by the destructor, dissociates
 * every neighbour before it stops and joins the agent, so neighbours detach while the agent still
 * runs.
 */
#include "wizard/lib/Rpc/RpcSessionAdaptor.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/app/service/ApplicationServicesFactory.h"
#include "comm/logging/Log.h"
#include "runtime/Shared/Threads/QvMutexLock.h"

namespace comm::wiz {

namespace {
// The owner of configuration handles that the adaptor builds for its agent.
constexpr uint16 kOwnerKey = 1;
} // namespace

RpcSessionAdaptor::RpcSessionAdaptor(int64 sessionId, int64 socketInstanceId,
                                     comm::rpcapi::RpcSessionOpener openSession)
    : _sessionId(sessionId), _socketInstanceId(socketInstanceId), _openSession(std::move(openSession)),
      _tag(sessionId, u"RpcSessionAdaptor::")
{
}

RpcSessionAdaptor::~RpcSessionAdaptor()
{
    // shutdown returns at once unless the session is started, so destroying a session that was
    // never started or is already shut down touches no agent.
    shutdown();
}

int32 RpcSessionAdaptor::getSessionId(int64& out) const
{
    out = _sessionId;
    return QvError::eNoError;
}

int32 RpcSessionAdaptor::getState(int32& out)
{
    const QvMutexLock held(_lock);
    out = _state;
    return QvError::eNoError;
}

int32 RpcSessionAdaptor::getIdleThreshold(int32& out)
{
    const QvMutexLock held(_lock);
    out = _idleThreshold;
    return QvError::eNoError;
}

int32 RpcSessionAdaptor::getIdleTimeout(int32& out)
{
    const QvMutexLock held(_lock);
    out = _idleTimeout;
    return QvError::eNoError;
}

int32 RpcSessionAdaptor::start()
{
    const QvMutexLock held(_lock);
    if (_state != kCreated)
        return QvError::ePreconditionFailed;
    comm::rpcapi::RpcAgentConfig config;
    config.sessionId = _sessionId;
    config.servicesSelector = _socketInstanceId;
    config.sessionKind = kSessionKind;
    if (_allowTestCerts) {
        // The agent keeps handles that are complete: the security record is built
        // here so that the flag reaches its io service.
        config.services = collect::makeSharedNoThrow<comm::app::service::ApplicationServicesConfig>();
        // The record is built only when test certificates are allowed; otherwise config.services
        // keeps the RpcAgentConfig default.
        if (!config.services)
            return QvError::eNoMemory;
        config.services->ownerKey = kOwnerKey;
        // A build failure is returned with the state still kCreated and no agent made, so start
        // can be called again.
        const QvResult built = comm::app::service::ApplicationServicesFactory::buildConfig(*config.services);
        if (built.failed())
            return built.getCode();
        config.services->io.security->allowTestCerts = 1;
    }
    auto agent = collect::makeUniqueNoThrow<comm::rpcapi::RpcAgent>(config, comm::rpcapi::RpcAgentStats{}, _openSession);
    if (!agent)
        return QvError::eNoMemory;
    // Channel priority is set only when the agent started. idle needs a started session, so at
    // this point the stored values are still the defaults, threshold 1 and timeout 300.
    int32 code = agent->start();
    if (code <= QvError::eNoError)
        code = agent->setChannelPriority(_idleThreshold, _idleTimeout);
    // The agent is stored even when start or setChannelPriority failed; the state then stays
    // kCreated, and a later start replaces and destroys this agent.
    _agent = std::move(agent);
    if (code > QvError::eNoError)
        return code;
    _state = kStarted;
    return QvError::eNoError;
}

int32 RpcSessionAdaptor::idle(int32 threshold, int32 timeout)
{
    const QvMutexLock held(_lock);
    if (_state != kStarted)
        return QvError::ePreconditionFailed;
    // The new values are stored before the agent call, so after a failed call the getters already
    // report them.
    _idleThreshold = threshold;
    _idleTimeout = timeout;
    const int32 code = _agent->setChannelPriority(threshold, timeout);
    if (code > QvError::eNoError) {
        comm::logging::logResult(code, 3, _tag, u"idle: failed to set new idle parameters: threshold=%d, timeout=%d",
                                 threshold, timeout);
        return code;
    }
    return QvError::eNoError;
}

int32 RpcSessionAdaptor::getNeighborCount(int32& out)
{
    const QvMutexLock held(_lock);
    out = static_cast<int32>(_neighbours.size());
    return QvError::eNoError;
}

int32 RpcSessionAdaptor::getNeighbor(int32 neighbourId, std::shared_ptr<RpcNeighborAdaptor>& out)
{
    const QvMutexLock held(_lock);
    // After shutdown the map is empty, so every id answers eNotFound rather than
    // ePreconditionFailed.
    if (_state == kCreated)
        return QvError::ePreconditionFailed;
    const auto found = _neighbours.find(neighbourId);
    if (found == _neighbours.end())
        return QvError::eNotFound;
    out = found->second;
    return QvError::eNoError;
}

int32 RpcSessionAdaptor::createNeighbor(const comm::config::ServerAddresses& addresses,
                                        std::shared_ptr<RpcNeighborAdaptor>& out)
{
    const QvMutexLock held(_lock);
    if (_state != kStarted)
        return QvError::ePreconditionFailed;
    // Ids start at 1 and are never reused: if init fails for id 3, that id is still used up and
    // the next neighbour gets 4.
    const int32 neighbourId = ++_neighbourCounter;
    const auto neighbour = collect::makeSharedNoThrow<RpcNeighborAdaptor>(neighbourId, addresses, _agent.get());
    if (!neighbour)
        return QvError::eNoMemory;
    // init registers the neighbour with the agent while the session lock is held; the neighbour
    // enters the map only if init succeeds.
    const int32 code = neighbour->init();
    if (code > QvError::eNoError) {
        comm::logging::logResult(code, 3, _tag, u"createNeighbor: failed to initialize neighbor %d", neighbourId);
        return code;
    }
    _neighbours.emplace(neighbourId, neighbour);
    out = neighbour;
    return QvError::eNoError;
}

int32 RpcSessionAdaptor::removeNeighbor(int32 neighbourId)
{
    std::shared_ptr<RpcNeighborAdaptor> neighbour;
    {
        const QvMutexLock held(_lock);
        if (_state == kCreated)
            return QvError::ePreconditionFailed;
        const auto found = _neighbours.find(neighbourId);
        if (found == _neighbours.end())
            return QvError::eNotFound;
        neighbour = found->second;
        // The neighbour leaves the map before dissociating, so it is gone from the session even
        // when dissociate fails. The local shared_ptr keeps it alive until the call returns.
        _neighbours.erase(found);
    }
    // Dissociate runs without the session lock because it calls into the agent, which may call
    // back.
    const int32 code = neighbour->dissociate();
    if (code > QvError::eNoError) {
        comm::logging::logResult(code, 3, _tag, u"removeNeighbor: failed to dissociate from neighbor %d cleanly",
                                 neighbourId);
        return code;
    }
    return QvError::eNoError;
}

int32 RpcSessionAdaptor::shutdown()
{
    // Not const, because the lock is released partway through.
    QvMutexLock held(_lock);
    if (_state != kStarted)
        return QvError::eNoError;
    comm::logging::log(1, _tag, u"shutdown: shutting-down session");
    std::map<int32, std::shared_ptr<RpcNeighborAdaptor>> neighbours;
    neighbours.swap(_neighbours);
    std::unique_ptr<comm::rpcapi::RpcAgent> agent = std::move(_agent);
    // The map, the agent and the shut-down state change together under the lock, so concurrent
    // calls see either a started session or an empty, agent-less one.
    _state = kShutDown;
    held.unlock();

    int32 code = QvError::eNoError;
    // Every neighbour is dissociated even after a failure, and code keeps only the first: if two
    // neighbours fail, the first failure is returned.
    for (const auto& [id, neighbour] : neighbours) {
        const int32 dissociated = neighbour->dissociate();
        if (code <= QvError::eNoError)
            code = dissociated;
    }
    // The session's references to the neighbours are dropped before the agent is stopped and
    // joined.
    neighbours.clear();
    agent->stop();
    agent->join(-1);
    agent.reset();
    // The session is shut down and its agent destroyed even when this reports a failure.
    if (code > QvError::eNoError) {
        comm::logging::logResult(code, 3, _tag, u"shutdown: failed to shutdown cleanly");
        return code;
    }
    return QvError::eNoError;
}

} // namespace comm::wiz
