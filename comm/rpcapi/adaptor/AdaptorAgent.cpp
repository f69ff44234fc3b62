/*
 * Keeps, under one registry lock, which neighbour objects, services and clients a session has and
 * the stream number each was given, and under a second lock the worker behind each number.
 * Registration opens a stream from DeliveryWorkers. Each deliver call looks its target up, wraps
 * the arguments in a task and queues it on that stream while still holding the registry lock, so
 * the target cannot be removed in between. Clients are found through _pending by client and
 * neighbour id, responses through _requestIndex by request id; removal retires streams and
 * shutdown ends them all.
 */
#include "comm/rpcapi/adaptor/AdaptorAgent.h"

#include <algorithm>
#include <new>

#include "comm/logging/Log.h"
#include "comm/rpcapi/adaptor/DeliveryTasks.h"

namespace comm::rpc {

using comm::logging::log;

AdaptorAgent::AdaptorAgent(int64 sessionId) : _tag(sessionId, u"rpc::AdaptorAgent::")
{
    // Capacity hints only; the maps grow past eight entries as needed.
    _streams.reserve(8);
    _neighbours.reserve(8);
    _services.reserve(8);
    _pending.reserve(8);
    _requestIndex.reserve(8);
}

// Ending every stream here, through shutdown, keeps workers from running a delivery once the agent
// is gone.
AdaptorAgent::~AdaptorAgent() { shutdown(); }

// The worker is stored only after DeliveryWorkers opened it, so a failed open leaves no entry
// under the number.
int32 AdaptorAgent::_ensureStream(int32 stream)
{
    std::lock_guard<std::mutex> held(_streamsLock);
    if (_streams.contains(stream)) return QvError::eExists;
    std::unique_ptr<QvWorkerThread> worker;
    const int32 opened = _workers.open(stream, worker);
    if (qvFailed(opened)) return opened;
    _streams.emplace(stream, std::move(worker));
    return QvError::eNoError;
}

int32 AdaptorAgent::_deliverTask(int32 stream, std::shared_ptr<QvTask> task)
{
    // eNotFound stands when the stream is absent, for instance already retired; otherwise the
    // queue's own answer is taken.
    int32 code = QvError::eNotFound;
    {
        std::lock_guard<std::mutex> held(_streamsLock);
        const auto found = _streams.find(stream);
        if (found != _streams.end()) code = found->second->addTask(std::move(task)).getCode();
    }
    if (qvFailed(code))
        comm::logging::logResult(code, 3, _tag, u"_deliverTask: failed to deliver task to stream %d", stream);
    return code;
}

bool AdaptorAgent::_streamIsIdle(int32 stream)
{
    std::lock_guard<std::mutex> held(_streamsLock);
    const auto found = _streams.find(stream);
    // An absent stream is not idle, so deliverResponse falls through to the queued path, where
    // _deliverTask answers eNotFound.
    return found != _streams.end() && found->second->getQueuedCount() == 0;
}

int32 AdaptorAgent::_retireStream(int32 stream)
{
    std::lock_guard<std::mutex> held(_streamsLock);
    const auto found = _streams.find(stream);
    if (found == _streams.end()) return QvError::eNotFound;
    // What a stop would drop: the task it may be running is all it has left.
    found->second->cancelQueued();
    // Joining is left to endRetiredStreams, since the caller may hold locks the running task waits
    // for.
    _retired.push_back(std::move(found->second));
    _streams.erase(found);
    return QvError::eNoError;
}

void AdaptorAgent::endRetiredStreams()
{
    uint32 current = 0;
    QvThread::getCurrentThreadId(&current);
    const auto isCurrent = [current](const std::unique_ptr<QvWorkerThread>& worker) {
        return worker->getThreadId() == current;
    };
    std::vector<std::unique_ptr<QvWorkerThread>> ending;
    {
        std::lock_guard<std::mutex> held(_streamsLock);
        // A stream never joins streams: two of them could wait for each other.
        if (std::any_of(_retired.begin(), _retired.end(), isCurrent) ||
            std::any_of(_streams.begin(), _streams.end(), [&](const auto& entry) { return isCurrent(entry.second); }))
            return;
        // Swapping out under the lock and retiring after releasing it keeps _streamsLock free
        // while a retired worker finishes its running task.
        ending.swap(_retired);
    }
    for (auto& worker : ending) _workers.retire(std::move(worker));
}

template <typename Object>
int32 AdaptorAgent::_register(Object* object, int32 neighbourId, std::unordered_map<int32, Object*>& registry)
{
    if (registry.contains(neighbourId)) return QvError::eExists;
    // The counter moves before the open, so a failed open burns its number: after streams 1 and 2,
    // a failed open of 3 makes the next registration use 4. The caller holds the registry lock,
    // which guards the counter.
    const int32 stream = ++_streamCounter;
    const int32 opened = _ensureStream(stream);
    if (opened != QvError::eNoError) return opened;
    object->setStream(stream);
    registry.emplace(neighbourId, object);
    return QvError::eNoError;
}

int32 AdaptorAgent::addNeighbor(comm::rpcapi::INeighborObject* neighbour)
{
    if (neighbour == nullptr) return QvError::eNullPointer;
    std::lock_guard<std::mutex> held(_registryLock);
    int32 id = 0;
    // The id is asked for under the registry lock; a getId failure is returned unchanged and
    // nothing is registered.
    const int32 code = neighbour->getId(id);
    if (qvFailed(code)) return code;
    return _register(neighbour, id, _neighbours);
}

int32 AdaptorAgent::addService(ServiceAdaptor* service)
{
    if (service == nullptr) return QvError::eNullPointer;
    std::lock_guard<std::mutex> held(_registryLock);
    int32 id = 0;
    const int32 code = service->getNeighborId(id);
    if (qvFailed(code)) return code;
    // Services are keyed by neighbour id, so a second service for the same neighbour gets eExists.
    return _register(service, id, _services);
}

int32 AdaptorAgent::registerRequest(comm::rpcapi::ClientAdaptor* client, int32 requestId,
                                    const comm::routing::rpc::RpcMessagePtr& request)
{
    if (client == nullptr || !request) return QvError::eNullPointer;
    std::lock_guard<std::mutex> held(_registryLock);
    ClientKey key{};
    int32 code = client->getNeighborId(key.neighbourId);
    if (qvFailed(code)) return code;
    code = client->getClientId(key.clientId);
    if (qvFailed(code)) return code;
    // Only a client's first request opens a stream; later ones reuse it, since the entry outlives
    // takeRequest.
    if (!_pending.contains(key)) {
        const int32 stream = ++_streamCounter;
        const int32 opened = _ensureStream(stream);
        if (opened != QvError::eNoError) return opened;
        client->setStream(stream);
    }
    PendingEntry& entry = _pending[key];
    // A still-pending earlier request loses its index entry, so its late response is dropped: with
    // request 5 pending, registering 6 removes 5 from _requestIndex and deliverResponse(5) finds
    // nothing.
    if (entry.request) _requestIndex.erase(entry.requestId);
    entry = PendingEntry{client, requestId, request};
    _requestIndex[requestId] = key;
    client->setRequestId(requestId);
    return QvError::eNoError;
}

void AdaptorAgent::takeRequest(int32 neighbourId, int32 clientId, int32& requestId)
{
    std::lock_guard<std::mutex> held(_registryLock);
    requestId = 0;
    // The entry, its client and its stream stay; only the index entry and the request message go,
    // so a response to that id is dropped from now on.
    const auto found = _pending.find(ClientKey{clientId, neighbourId});
    if (found == _pending.end()) return;
    requestId = found->second.requestId;
    _requestIndex.erase(requestId);
    found->second.request.reset();
}

template <typename Object>
void AdaptorAgent::_unregister(int32 neighbourId, std::unordered_map<int32, Object*>& registry)
{
    // Unlike _register, this takes the registry lock itself; a missing stream's eNotFound is
    // ignored.
    std::lock_guard<std::mutex> held(_registryLock);
    const auto found = registry.find(neighbourId);
    if (found == registry.end()) return;
    _retireStream(found->second->getStream());
    registry.erase(found);
}

void AdaptorAgent::removeNeighbor(int32 neighbourId) { _unregister(neighbourId, _neighbours); }

void AdaptorAgent::removeService(int32 neighbourId) { _unregister(neighbourId, _services); }

void AdaptorAgent::removeClient(int32 neighbourId, int32 clientId)
{
    std::lock_guard<std::mutex> held(_registryLock);
    const auto found = _pending.find(ClientKey{clientId, neighbourId});
    if (found == _pending.end()) return;
    const auto indexed = _requestIndex.find(found->second.requestId);
    // The index entry is removed only if it still names this client: if another client has since
    // registered the same request id, that client's entry stays.
    if (indexed != _requestIndex.end() && indexed->second == found->first) _requestIndex.erase(indexed);
    _retireStream(found->second.client->getStream());
    _pending.erase(found);
}

int32 AdaptorAgent::deliverRequest(const comm::rpcapi::RpcCallRequestPtr& request,
                                   const comm::rpcapi::RequestContext& context)
{
    if (!request) return QvError::eNullPointer;
    std::lock_guard<std::mutex> held(_registryLock);
    const auto found = _services.find(context.key.neighbourId);
    // A request for an unknown neighbour is logged and dropped, and the caller still sees
    // eNoError.
    if (found == _services.end()) {
        log(0, _tag, u"deliverRequest: no service is registered for neighbor %d - dropping request",
            context.key.neighbourId);
        return QvError::eNoError;
    }
    std::shared_ptr<QvTask> task;
    try {
        task = std::make_shared<RequestDelivery>(found->second, request, context);
    } catch (const std::bad_alloc&) {
        return QvError::eNoMemory;
    }
    return _deliverTask(found->second->getStream(), std::move(task));
}

int32 AdaptorAgent::deliverResponse(int32 requestId, const comm::rpcapi::RpcResponsePtr& response)
{
    if (!response) return QvError::eNullPointer;
    std::lock_guard<std::mutex> held(_registryLock);
    const auto indexed = _requestIndex.find(requestId);
    const auto pending = indexed == _requestIndex.end() ? _pending.end() : _pending.find(indexed->second);
    // The index entry goes whatever follows, so each request id is answered at most once and a
    // second response to it is dropped.
    if (indexed != _requestIndex.end()) _requestIndex.erase(indexed);
    // The entry must still hold a client and this request id; anything else is logged and dropped
    // with eNoError.
    if (pending == _pending.end() || pending->second.client == nullptr || pending->second.requestId != requestId) {
        log(0, _tag, u"deliverResponse: no client is registered for request %d - dropping response", requestId);
        return QvError::eNoError;
    }
    const PendingEntry& entry = pending->second;
    // With nothing to run before it on the client's stream, the response goes to
    // the waiting call from here, one thread hand-off fewer, in the same order.
    // The registry lock held keeps the client registered, and so alive, and keeps
    // every other delivery to it out meanwhile.
    if (_streamIsIdle(entry.client->getStream()) && entry.client->tryReceiveResponse(entry.request, response))
        return QvError::eNoError;
    // When the stream is busy or the client declines the direct hand-off, the response is queued
    // behind what its stream already holds.
    std::shared_ptr<QvTask> task;
    try {
        task = std::make_shared<ResponseDelivery>(entry.client, entry.request, response);
    } catch (const std::bad_alloc&) {
        return QvError::eNoMemory;
    }
    return _deliverTask(entry.client->getStream(), std::move(task));
}

int32 AdaptorAgent::deliverConnectionStatus(int32 neighbourId, int32 status, int32 result)
{
    std::lock_guard<std::mutex> held(_registryLock);
    const auto found = _neighbours.find(neighbourId);
    // An unknown neighbour is skipped with eNoError and, unlike requests and responses, without a
    // log line.
    if (found == _neighbours.end()) return QvError::eNoError;
    std::shared_ptr<QvTask> task;
    try {
        task = std::make_shared<ConnectionStatusDelivery>(found->second, status, result);
    } catch (const std::bad_alloc&) {
        return QvError::eNoMemory;
    }
    return _deliverTask(found->second->getStream(), std::move(task));
}

int32 AdaptorAgent::deliverServiceName(int32 neighbourId, const QvString& name)
{
    std::lock_guard<std::mutex> held(_registryLock);
    const auto found = _services.find(neighbourId);
    if (found == _services.end()) return QvError::eNoError;
    std::shared_ptr<QvTask> task;
    try {
        task = std::make_shared<ServiceNameDelivery>(found->second, name);
    } catch (const std::bad_alloc&) {
        return QvError::eNoMemory;
    }
    return _deliverTask(found->second->getStream(), std::move(task));
}

void AdaptorAgent::listNeighbors(std::vector<int32>& out)
{
    std::lock_guard<std::mutex> held(_registryLock);
    out.clear();
    for (const auto& [id, neighbour] : _neighbours) out.push_back(id);
}

std::vector<int32> AdaptorAgent::streamNumbers()
{
    std::lock_guard<std::mutex> held(_streamsLock);
    std::vector<int32> numbers;
    // Retired streams are not listed.
    for (const auto& [number, worker] : _streams) numbers.push_back(number);
    return numbers;
}

int32 AdaptorAgent::shutdown()
{
    {
        // Clearing the registry first means no delivery made from now on finds a target to queue
        // for.
        std::lock_guard<std::mutex> held(_registryLock);
        _neighbours.clear();
        _services.clear();
        _pending.clear();
        _requestIndex.clear();
    }
    std::vector<std::unique_ptr<QvWorkerThread>> ending;
    {
        // The two locks are taken one after the other, never nested, and the workers are ended
        // only after both are released.
        std::lock_guard<std::mutex> held(_streamsLock);
        for (auto& [number, worker] : _streams) ending.push_back(std::move(worker));
        _streams.clear();
        for (auto& worker : _retired) ending.push_back(std::move(worker));
        _retired.clear();
    }
    for (auto& worker : ending) endWorker(worker);
    // DeliveryWorkers is cleared only after every worker has been ended.
    _workers.clear();
    return QvError::eNoError;
}

} // namespace comm::rpc
