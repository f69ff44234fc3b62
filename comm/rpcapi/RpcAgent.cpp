/*
 * Runs one RPC session's API on an application thread of its own. start, under _lock, creates and
 * starts the thread, publishes a new services warden over the thread's services, then opens the
 * session and starts the session agent inside that warden. Each API call copies the current
 * warden, enters it, checks that the agent runs with a session agent, calls it and usually
 * notifies the warden afterwards. stop stops the session agent and then the thread; join waits for
 * the thread and, once stopped, shuts the session agent down outside the lock.
 */
#include "comm/rpcapi/RpcAgent.h"

#include "comm/app/service/ApplicationServicesFactory.h"
#include "comm/app/thread/PooledThreadingProviderFactory.h"
#include "comm/collect/NoThrowMake.h"
#include "comm/logging/Log.h"
#include "comm/schedule/thread/ServicesScope.h"
#include "comm/schedule/thread/SimpleThreadContext.h"
#include "comm/thread/Lockable.h"
#include "comm/thread/SingularGuard.h"
#include "comm/time/PlatformTime.h"

namespace comm::rpcapi {

namespace {

using app::service::ApplicationServicesConfig;
using app::service::ApplicationServicesFactory;
using app::service::ApplicationServicesStats;

// The owner of the configuration trees an agent builds for itself.
constexpr uint16 kAgentOwnerKey = 1;

// Folds every code at or below eNoError into exactly eNoError; failure codes pass through
// unchanged.
int32 succeeded(int32 code)
{
    return code <= QvError::eNoError ? QvError::eNoError : code;
}

} // namespace

// The first warden has no services and shares _lock; _startThread swaps it for one over the
// thread's services. Missing handles become empty ones here, so later code dereferences
// _config.services and _stats.services without checking.
RpcAgent::RpcAgent(const RpcAgentConfig& config, const RpcAgentStats& stats, RpcSessionOpener openSession)
    : _config(config), _stats(stats), _openSession(std::move(openSession)),
      _lock(std::make_shared<comm::thread::Lockable<QvMutex>>(u"ServicesWarden::Lock")),
      _warden(std::make_shared<agent::ServicesWarden>(nullptr, _lock)), _tag(config.sessionId, u"RpcAgent::")
{
    if (!_config.services)
        _config.services = std::make_shared<ApplicationServicesConfig>();
    if (!_stats.services)
        _stats.services = std::make_shared<ApplicationServicesStats>();
}

RpcAgent::~RpcAgent()
{
    stop();
    join(-1);
}

// The returned shared pointer keeps the entered warden alive even if _startThread publishes
// another one meanwhile.
std::shared_ptr<agent::ServicesWarden> RpcAgent::_currentWarden() const
{
    const std::lock_guard<std::mutex> held(_wardenSwap);
    return _warden;
}

// The result stays eBadStatus unless the warden is entered, the state reports running and a
// session agent exists. The notify follows the guard's release and happens whether or not the call
// ran.
template <typename Call>
int32 RpcAgent::_forward(Call&& call, ThreadWake wake)
{
    const std::shared_ptr<agent::ServicesWarden> warden = _currentWarden();
    int32 code = QvError::eBadStatus;
    {
        const comm::thread::ScopedSingularGuard entered(warden);
        if (entered.isLocked() && _state.checkRunning() <= QvError::eNoError && _sessionAgent)
            code = succeeded(call(*_sessionAgent));
    }
    // The application thread looks at what the call posted.
    if (wake == ThreadWake::kWake) warden->notify();
    return code;
}

// The session agent is captured inside the call, so it is set only when the dissociation ran. The
// local pointer keeps it alive for endRetiredStreams after the guard is released, even if join
// drops _sessionAgent in between.
template <typename Call>
int32 RpcAgent::_dissociate(Call&& call, ThreadWake wake)
{
    std::shared_ptr<agent::SessionAgent> sessionAgent;
    const int32 code = _forward(
        [&](agent::SessionAgent& agent) {
            sessionAgent = _sessionAgent;
            return call(agent);
        },
        wake);
    if (sessionAgent)
        sessionAgent->endRetiredStreams();
    return code;
}

// Unlike forwarded calls this skips the running check and never notifies the warden.
int32 RpcAgent::getNeighborStatus(int32 neighbourId, int32 flags)
{
    constexpr int32 kDead = 3;
    const std::shared_ptr<agent::ServicesWarden> warden = _currentWarden();
    const comm::thread::ScopedSingularGuard entered(warden);
    if (!entered.isLocked() || !_sessionAgent)
        return kDead;
    return _sessionAgent->getNeighborStatus(neighbourId, flags);
}

int32 RpcAgent::associateNeighbor(INeighborObject* neighbour)
{
    return _forward([&](agent::SessionAgent& agent) { return agent.associateNeighbor(neighbour); });
}

int32 RpcAgent::associateService(comm::rpc::ServiceAdaptor* service)
{
    return _forward([&](agent::SessionAgent& agent) { return agent.associateService(service); });
}

int32 RpcAgent::dissociateNeighbor(int32 neighbourId)
{
    return _dissociate([&](agent::SessionAgent& agent) { return agent.dissociateNeighbor(neighbourId); });
}

int32 RpcAgent::dissociateClient(int32 neighbourId, int32 clientId)
{
    // Forgetting a client leaves the application thread nothing new to run (as
    // cancelling a request does), so the thread is not woken for it: a wake-up
    // would only have it take the warden back before the caller's next call.
    return _dissociate([&](agent::SessionAgent& agent) { return agent.dissociateClient(neighbourId, clientId); },
                       ThreadWake::kNone);
}

int32 RpcAgent::dissociateService(int32 neighbourId)
{
    return _dissociate([&](agent::SessionAgent& agent) { return agent.dissociateService(neighbourId); });
}

int32 RpcAgent::connectNeighbor(int32 neighbourId)
{
    return _forward([&](agent::SessionAgent& agent) { return agent.connectNeighbor(neighbourId); });
}

int32 RpcAgent::disconnectNeighbor(int32 neighbourId)
{
    return _forward([&](agent::SessionAgent& agent) { return agent.disconnectNeighbor(neighbourId); });
}

int32 RpcAgent::setChannelPriority(int32 priorityClass, int32 value)
{
    return _forward([&](agent::SessionAgent& agent) { return agent.setChannelPriority(priorityClass, value); });
}

int32 RpcAgent::postRequest(ClientAdaptor* client, const RpcCallRequestPtr& request)
{
    return _forward([&](agent::SessionAgent& agent) { return agent.postRequest(client, request); });
}

int32 RpcAgent::cancelRequest(int32 neighbourId, int32 clientId)
{
    const std::shared_ptr<agent::ServicesWarden> warden = _currentWarden();
    {
        const comm::thread::ScopedSingularGuard entered(warden);
        if (entered.isLocked() && _sessionAgent)
            _sessionAgent->cancelRequest(neighbourId, clientId);
    }
    // Cancelling only forgets the request: it leaves the application thread
    // nothing new to run, so the thread is not woken for it.
    return QvError::eNoError;
}

int32 RpcAgent::postResponse(const RpcResponsePtr& response, const RequestContext& context)
{
    return _forward([&](agent::SessionAgent& agent) { return agent.postResponse(response, context); });
}

// _thread is read under _lock, which start holds while _startThread sets it.
QvString RpcAgent::threadName() const
{
    const comm::thread::ScopedSingularGuard held(_lock);
    return _thread ? _thread->name() : QvString();
}

bool RpcAgent::_needsOwnServices() const
{
    return _config.servicesSelector != 0 || _config.services->wantsDedicatedScheduling();
}

// Completes the handles as stand-alone trees first: an incomplete configuration gets the agent's
// owner key unless it has one and is built, then incomplete stats. The first failing build is
// returned with no services made.
int32 RpcAgent::_buildServices()
{
    ApplicationServicesConfig& config = *_config.services;
    ApplicationServicesStats& stats = *_stats.services;
    if (!config.isComplete()) {
        if (config.ownerKey == 0)
            config.ownerKey = kAgentOwnerKey;
        const QvResult built = ApplicationServicesFactory::buildConfig(config);
        if (built.failed())
            return built.getCode();
    }
    if (!stats.isComplete()) {
        const QvResult built = ApplicationServicesFactory::buildStats(stats);
        if (built.failed())
            return built.getCode();
    }
    const ApplicationServicesFactory factory(_config.services, _stats.services, _config.servicesSelector,
                                             _config.sessionKind);
    return factory.createWith(_config.services, _stats.services, _services);
}

// Fails with ePreconditionFailed once a thread exists. Each later step runs only while code is a
// success; on the first failure any created thread is stopped and the failure logged. Only on
// success are _thread, the services context and a new warden published, the pointer swapped under
// _wardenSwap.
int32 RpcAgent::_startThread()
{
    if (_thread)
        return QvError::ePreconditionFailed;
    const bool ownServices = _needsOwnServices();
    int32 code = QvError::eNoError;
    if (!_services && ownServices)
        code = _buildServices();
    QvString name;
    if (code <= QvError::eNoError)
        code = succeeded(name.format(u"%s/%I64d", u"rpc-agent", comm::time::nowMicroseconds()).getCode());
    std::shared_ptr<app::thread::PooledThreadingProvider> provider;
    if (code <= QvError::eNoError)
        code = app::thread::PooledThreadingProviderFactory::currentProvider(provider);
    std::shared_ptr<app::thread::ApplicationThread> thread;
    if (code <= QvError::eNoError)
        code = _services ? provider->createThread(name, _services, thread) : provider->createThread(name, thread);
    if (code <= QvError::eNoError && _services && ownServices) {
        // The thread runs the services' scheduler on a thread of its own.
        const auto binding = collect::makeSharedNoThrow<schedule::thread::SchedulerBinding>(
            name, kBoundThreadPriority, _config.services->scheduling.scheduler, _stats.services->scheduling.scheduler);
        code = binding ? thread->bind(binding) : QvError::eNoMemory;
    }
    if (code <= QvError::eNoError)
        code = thread->start();
    // Handles without a tree of their own are attached to the thread's nodes only after the thread
    // has started.
    if (code <= QvError::eNoError && !_config.services->tree())
        code = _attachHandles(*thread);
    if (code > QvError::eNoError) {
        if (thread)
            thread->stop();
        logging::logResult(code, 3, _tag, u"start: failed to start a new application thread");
        return code;
    }
    _thread = thread;
    _context.first = thread->services();
    const auto warden = std::make_shared<agent::ServicesWarden>(_context.first, _lock);
    const std::lock_guard<std::mutex> held(_wardenSwap);
    _warden = warden;
    return QvError::eNoError;
}

// Handles that are not stand-alone get their nodes under the thread's own.
int32 RpcAgent::_attachHandles(app::thread::ApplicationThread& thread)
{
    ApplicationServicesConfig& config = *_config.services;
    ApplicationServicesStats& stats = *_stats.services;
    // Binding needs the thread's services in scope and both thread nodes; binding that still
    // leaves a handle incomplete is also eVerifyFailed.
    if (config.isComplete() && stats.isComplete())
        return QvError::eNoError;
    const schedule::thread::ServicesScope scope(thread.services());
    if (!scope.bound() || !thread.configNode() || !thread.statsNode())
        return QvError::eVerifyFailed;
    if (config.ownerKey == 0)
        config.ownerKey = kAgentOwnerKey;
    if (!config.isComplete())
        config.bind(*thread.configNode());
    if (!stats.isComplete())
        stats.bind(*thread.statsNode());
    return config.isComplete() && stats.isComplete() ? QvError::eNoError : QvError::eVerifyFailed;
}

// A session is opened only when the context holds none. Without an opener the result is
// eNotInitialized; an opener that succeeds without a session counts as eNoMemory. Whenever a
// session is present, a new session agent is made over the whole context and started.
int32 RpcAgent::_startAgents()
{
    int32 code = QvError::eNoError;
    if (!_context.second) {
        std::shared_ptr<session::rpc::IRpcSession> session;
        const RpcSessionParameters parameters{_config.sessionId, _config.sessionKind, _config.services,
                                              _stats.services};
        code = _openSession ? _openSession(parameters, session) : QvError::eNotInitialized;
        if (code <= QvError::eNoError && !session)
            code = QvError::eNoMemory;
        if (code <= QvError::eNoError)
            _context.second = session;
        else
            logging::logResult(code, 3, _tag, u"start: failed to start the underlying session");
    }
    if (_context.second) {
        _sessionAgent = collect::makeSharedNoThrow<agent::SessionAgent>(_context);
        code = _sessionAgent ? _sessionAgent->start() : QvError::eNoMemory;
    }
    return code;
}

// The agents start inside the freshly published warden, so no forwarded call reaches a
// half-started session agent. On their failure the session agent is dropped and the thread told to
// stop, but the state stays started, so later forwarded calls answer eBadStatus.
int32 RpcAgent::start()
{
    const comm::thread::ScopedSingularGuard held(_lock);
    int32 code = _state.start();
    if (code > QvError::eNoError)
        return code;
    code = _startThread();
    if (code > QvError::eNoError)
        return code;
    {
        const comm::thread::ScopedSingularGuard entered(_currentWarden());
        code = _startAgents();
    }
    if (code > QvError::eNoError) {
        logging::logResult(code, 3, _tag, u"start: failed to start one or more agents");
        _sessionAgent.reset();
        _thread->stop();
    }
    return succeeded(code);
}

// The warden releases its services only after the session agent has stopped, and before _lock is
// taken to stop the state and the thread. Without a thread the result is eNoError.
int32 RpcAgent::stop()
{
    const std::shared_ptr<agent::ServicesWarden> warden = _currentWarden();
    {
        const comm::thread::ScopedSingularGuard entered(warden);
        if (entered.isLocked() && _sessionAgent)
            _sessionAgent->stop();
    }
    warden->releaseServices();
    const comm::thread::ScopedSingularGuard held(_lock);
    _state.stop();
    return _thread ? succeeded(_thread->stop()) : QvError::eNoError;
}

// _lock is released during the wait so that stop, which takes it, can run meanwhile. Unless the
// state is stopped afterwards, join returns eNoError and keeps everything; once stopped, it clears
// the context and shuts the session agent down after releasing _lock.
int32 RpcAgent::join(int32 timeoutMs)
{
    comm::thread::ScopedSingularGuard held(_lock);
    int32 code = _state.checkStarted();
    if (code > QvError::eNoError)
        return code;
    if (const std::shared_ptr<app::thread::ApplicationThread> thread = _thread) {
        held.unlock();
        code = thread->join(timeoutMs);
        held.lock();
        if (code > QvError::eNoError)
            return code;
    }
    if (_state.state() != comm::thread::StartableState::kStopped)
        return QvError::eNoError;
    _context = {};
    const std::shared_ptr<agent::SessionAgent> sessionAgent = std::move(_sessionAgent);
    _sessionAgent.reset();
    held.unlock();
    return sessionAgent ? succeeded(sessionAgent->shutdown()) : QvError::eNoError;
}

} // namespace comm::rpcapi
