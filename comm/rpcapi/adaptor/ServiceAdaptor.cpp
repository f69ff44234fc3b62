/*
 * Keeps one service's state (created, registered, dissociated), its name and its name listeners,
 * and runs each incoming request through the handler. init registers the adaptor with the agent
 * and moves it to registered; processRequest, setServiceName and addListener act only in that
 * state. processRequest copies the handler and agent out under _lock and calls both with no lock
 * held, so a dissociate on another thread can clear them without waiting for a handler to return.
 * dissociate runs again from the destructor and returns at once the second time.
 */
#include "comm/rpcapi/adaptor/ServiceAdaptor.h"

#include <algorithm>
#include <new>

#include "comm/logging/Log.h"
#include "comm/rpcapi/RpcLimits.h"
#include "runtime/Shared/Threads/QvMutexLock.h"

namespace comm::rpc {

using comm::logging::log;
using comm::rpcapi::RpcResponse;

namespace {

constexpr int32 kTagLimit = 64;

QvString serviceTag(int32 neighbourId)
{
    QvString text;
    // The tag is cut at 64 characters; neighbour 7 gives "rpc::ServiceAdaptor(7)::".
    text.formatLimited(kTagLimit, u"rpc::ServiceAdaptor(%d)::", neighbourId);
    return text;
}

} // namespace

ServiceAdaptor::ServiceAdaptor(int32 neighbourId, std::shared_ptr<IRpcServiceHandler> handler,
                               comm::rpcapi::IRpcAgent* agent)
    : _neighbourId(neighbourId),
      _agent(agent),
      _handler(std::move(handler)),
      _lock(u"RpcServiceAdaptor"),
      _listenersLock(u"RpcServiceListeners"),
      _tag(agent != nullptr ? agent->getSessionId() : 0, serviceTag(neighbourId))
{
}

ServiceAdaptor::~ServiceAdaptor() { dissociate(); }

int32 ServiceAdaptor::getServiceName(QvString& out)
{
    QvMutexLock held(_lock);
    out = _serviceName;
    return QvError::eNoError;
}

int32 ServiceAdaptor::getNeighborId(int32& out) const
{
    out = _neighbourId;
    return QvError::eNoError;
}

int32 ServiceAdaptor::getState(int32& out)
{
    QvMutexLock held(_lock);
    out = _state;
    return QvError::eNoError;
}

int32 ServiceAdaptor::init()
{
    QvMutexLock held(_lock);
    // init succeeds once only: a second call, or one after dissociate, finds a state other than
    // kCreated.
    if (_state != kCreated) return QvError::ePreconditionFailed;
    if (!_handler || _agent == nullptr) return QvError::eNullPointer;
    // The agent is called with _lock held, so processRequest and the getters wait until
    // registration is done.
    const int32 code = _agent->associateService(this);
    if (qvFailed(code)) {
        comm::logging::logResult(code, 3, _tag, u"init: failed to register self as a service");
        return code;
    }
    _state = kRegistered;
    return QvError::eNoError;
}

QvResult ServiceAdaptor::handleRequest(const std::shared_ptr<IRpcServiceHandler>& handler,
                                       const comm::rpcapi::RpcCallRequestPtr& request,
                                       comm::rpcapi::RpcResponsePtr& response)
{
    // The handler is the caller's copy, not _handler, so a dissociate during the call does not
    // release it.
    const QvResult handled = handler->handleRequest(request, response);
    if (handled.failed()) {
        comm::logging::logResult(handled, 2, _tag, u"handleRequest: error returned by service handler");
        return handled;
    }
    // A success without a response goes back unchanged; processRequest turns it into an error
    // response.
    if (!response) return handled;
    const int64 size = response->size();
    // A null request leaves both names empty in the log lines below.
    const QvChar* service = request ? request->service().getText() : u"";
    const QvChar* procedure = request ? request->procedure().getText() : u"";
    // Over the hard limit the response is dropped and eTooMany returned, so processRequest sends
    // an error response instead; over the soft limit only a warning is logged and the response
    // still goes out.
    if (size > comm::rpcapi::kHardSizeLimit) {
        log(3, _tag, u"_checkLimits: dropping response to request %s:%s with size %d over the hard-limit %d", service,
            procedure, static_cast<int32>(size), static_cast<int32>(comm::rpcapi::kHardSizeLimit));
        response.reset();
        return QvResult(QvError::eTooMany);
    }
    if (size > comm::rpcapi::kSoftSizeLimit) {
        log(2, _tag, u"_checkLimits: response to request %s:%s with size %d is over soft-limit %d", service, procedure,
            static_cast<int32>(size), static_cast<int32>(comm::rpcapi::kSoftSizeLimit));
    }
    return handled;
}

int32 ServiceAdaptor::processRequest(const comm::rpcapi::RpcCallRequestPtr& request,
                                     const comm::rpcapi::RequestContext& context)
{
    std::shared_ptr<IRpcServiceHandler> handler;
    {
        QvMutexLock held(_lock);
        // Requests before init or after dissociate are refused and nothing is posted.
        if (_state != kRegistered) return QvError::ePreconditionFailed;
        handler = _handler;
    }
    if (!handler) return QvError::eVerifyFailed;

    comm::rpcapi::RpcResponsePtr response;
    QvResult result = handleRequest(handler, request, response);
    // A success without a response lands here too; its eNoError (2000) lies outside the RPC range,
    // so it becomes kServiceFailed, as does eTooMany from the hard limit.
    if (!response || result.failed()) {
        // Only an RPC status of 8000-8899 reaches the requester as it is.
        if (comm::rpcapi::rpcStatusClass(result.getCode()) == comm::rpcapi::kOutsideRpcRange)
            result = QvResult(static_cast<int8>(0), comm::rpcapi::kServiceFailed, nullptr);
        try {
            response = std::make_shared<RpcResponse>(result);
        } catch (const std::bad_alloc&) {
            return QvError::eNoMemory;
        }
    }

    // The agent is read again after the handler ran: a dissociate meanwhile leaves it null and the
    // answer is dropped with eNoError.
    comm::rpcapi::IRpcAgent* agent = nullptr;
    {
        QvMutexLock held(_lock);
        agent = _agent;
    }
    if (agent == nullptr) return QvError::eNoError;
    const int32 posted = agent->postResponse(response, context);
    return qvFailed(posted) ? posted : QvError::eNoError;
}

void ServiceAdaptor::_forget(const IServiceNameListener* listener)
{
    // Each add or remove also prunes listeners that have expired.
    std::erase_if(_listeners, [listener](const std::weak_ptr<IServiceNameListener>& entry) {
        const auto alive = entry.lock();
        return !alive || alive.get() == listener;
    });
}

int32 ServiceAdaptor::setServiceName(const QvString& name)
{
    std::vector<std::weak_ptr<IServiceNameListener>> told;
    {
        QvMutexLock held(_lock);
        if (_state != kRegistered) return QvError::eBadStatus;
        // The same name again is refused with eInUse and no listener is told.
        if (_serviceName == name) return QvError::eInUse;
        _serviceName = name;
    }
    // Listeners are told under their own lock only, from a copy.
    QvMutexLock listeners(_listenersLock);
    // _lock is already released here, so a listener can read the name through getServiceName
    // during its callback.
    told = _listeners;
    for (const auto& weak : told) {
        // Listeners that expired are skipped here, not removed.
        if (const auto listener = weak.lock()) listener->serviceNameChanged(_neighbourId, name);
    }
    return QvError::eNoError;
}

int32 ServiceAdaptor::addListener(const std::weak_ptr<IServiceNameListener>& listener)
{
    const auto alive = listener.lock();
    if (!alive) return QvError::eNullPointer;
    // Lock order is _lock, then _listenersLock, as in removeListener and dissociate.
    QvMutexLock held(_lock);
    QvMutexLock listeners(_listenersLock);
    if (_state != kRegistered) return QvError::eBadStatus;
    // Adding a listener already present moves it to the end instead of adding it twice.
    _forget(alive.get());
    _listeners.push_back(listener);
    return QvError::eNoError;
}

int32 ServiceAdaptor::removeListener(const std::shared_ptr<IServiceNameListener>& listener)
{
    QvMutexLock held(_lock);
    QvMutexLock listeners(_listenersLock);
    // Works in any state; a null listener only prunes expired entries.
    _forget(listener.get());
    return QvError::eNoError;
}

int32 ServiceAdaptor::dissociate()
{
    comm::rpcapi::IRpcAgent* agent = nullptr;
    {
        QvMutexLock held(_lock);
        if (_state == kDissociated) return QvError::eNoError;
        log(0, _tag, u"dissociate: dissociating service");
        agent = _agent;
        // The agent is taken out under the lock and told afterwards, so dissociateService runs
        // with neither lock held.
        _agent = nullptr;
        _state = kDissociated;
        _handler.reset();
        QvMutexLock listeners(_listenersLock);
        _listeners.clear();
    }
    if (agent == nullptr) return QvError::eNoError;
    const int32 code = agent->dissociateService(_neighbourId);
    if (qvFailed(code)) comm::logging::logResult(code, 3, _tag, u"dissociate: failed to teardown cleanly");
    return code;
}

} // namespace comm::rpc
