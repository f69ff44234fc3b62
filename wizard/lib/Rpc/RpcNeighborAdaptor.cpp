/*
 * Stands for one RPC neighbour towards an agent and tracks its life. init registers it (kCreated
 * to kRegistered), and connect and disconnect move it between kRegistered and kConnected. A dead
 * connection status moves it to kDead, and dissociate ends in kDissociated for good. It owns the
 * neighbour's clients, keyed by id, and at most one service, and it holds its listeners weakly.
 * _lock guards the state, the clients and the service; _listenersLock is taken inside it.
 * Dissociation and listener calls run after _lock is released, while connect, disconnect and init
 * call the agent while holding it.
 */
#include "wizard/lib/Rpc/RpcNeighborAdaptor.h"

#include <algorithm>

#include "comm/collect/NoThrowMake.h"
#include "comm/logging/Log.h"
#include "runtime/Shared/Threads/QvMutexLock.h"

namespace comm::wiz {

namespace {

// Example: neighbour 7 gives "rpc::NeighborAdaptor(7)::", limited to 64 characters.
QvString neighbourTagText(int32 neighbourId)
{
    QvString text;
    text.formatLimited(64, u"rpc::NeighborAdaptor(%d)::", neighbourId);
    return text;
}

// Codes above eNoError are failures, and the first failure kept wins. Example: a kept eNoError
// followed by a failure gives the failure, and a kept failure stays whatever comes next.
int32 firstFailure(int32 kept, int32 next)
{
    return kept > QvError::eNoError ? kept : next;
}

} // namespace

// Without an agent, the tag's session id is 0 and init later answers eNullPointer.
RpcNeighborAdaptor::RpcNeighborAdaptor(int32 neighbourId, comm::config::ServerAddresses addresses,
                                       comm::rpcapi::IRpcAgent* agent)
    : _neighbourId(neighbourId), _addresses(std::move(addresses)), _agent(agent),
      _tag(agent ? agent->getSessionId() : 0, neighbourTagText(neighbourId))
{
}

RpcNeighborAdaptor::~RpcNeighborAdaptor()
{
    // Dissociating here unregisters the neighbour from its agent if the owner did not do so.
    dissociate();
}

int32 RpcNeighborAdaptor::getId(int32& out) const
{
    out = _neighbourId;
    return QvError::eNoError;
}

int32 RpcNeighborAdaptor::getState(int32& out)
{
    const QvMutexLock held(_lock);
    out = _state;
    return QvError::eNoError;
}

int32 RpcNeighborAdaptor::getConnectionStatus(int32& out)
{
    const QvMutexLock held(_lock);
    out = _connectionStatus;
    return QvError::eNoError;
}

int32 RpcNeighborAdaptor::getNeighborStatus(int32& out)
{
    comm::rpcapi::IRpcAgent* agent = nullptr;
    {
        const QvMutexLock held(_lock);
        // The agent is read under the lock but asked outside it. A dissociated adaptor or a
        // missing agent answers kDeadStatus without any call.
        agent = _state == kDissociated ? nullptr : _agent;
    }
    out = agent ? agent->getNeighborStatus(_neighbourId, 1) : kDeadStatus;
    return QvError::eNoError;
}

int32 RpcNeighborAdaptor::getLastStatusResult(int32& out)
{
    const QvMutexLock held(_lock);
    out = _lastStatusResult;
    return QvError::eNoError;
}

int32 RpcNeighborAdaptor::connect()
{
    QvMutexLock held(_lock);
    // Only a registered neighbour connects, and a failed agent call leaves the state at
    // kRegistered.
    if (_state != kRegistered)
        return QvError::ePreconditionFailed;
    comm::logging::log(0, _tag, u"connect: initiating connection to neighbor");
    const int32 code = _agent->connectNeighbor(_neighbourId);
    if (code > QvError::eNoError) {
        comm::logging::logResult(code, 3, _tag, u"connect: failed to initiate the connection");
        return code;
    }
    _state = kConnected;
    return QvError::eNoError;
}

int32 RpcNeighborAdaptor::disconnect()
{
    QvMutexLock held(_lock);
    if (_state != kConnected)
        return QvError::eNoError;
    comm::logging::log(0, _tag, u"disconnect: disconnecting from neighbor");
    // The clients are closed before the agent disconnects. They are marked closed when the last
    // reported status is the dead one.
    _closeClients(_connectionStatus == kDeadStatus);
    // The state returns to kRegistered before the agent call, so it is the same whether that call
    // fails or not.
    _state = kRegistered;
    const int32 code = _agent->disconnectNeighbor(_neighbourId);
    if (code > QvError::eNoError)
        comm::logging::logResult(code, 3, _tag, u"disconnect: failed to disconnect cleanly");
    // Only failures are passed on; any other agent code becomes eNoError.
    return code > QvError::eNoError ? code : QvError::eNoError;
}

// The caller holds _lock.
void RpcNeighborAdaptor::_closeClients(bool markClosed)
{
    for (const auto& [id, client] : _clients)
        client->close(markClosed);
}

int32 RpcNeighborAdaptor::getClientCount(int32& out)
{
    const QvMutexLock held(_lock);
    out = static_cast<int32>(_clients.size());
    return QvError::eNoError;
}

int32 RpcNeighborAdaptor::getClient(int32 clientId, std::shared_ptr<comm::rpcapi::ClientAdaptor>& out)
{
    const QvMutexLock held(_lock);
    // No lookup is allowed before init. After dissociate the map is empty, so the answer is
    // eNotFound.
    if (_state == kCreated)
        return QvError::ePreconditionFailed;
    const auto found = _clients.find(clientId);
    if (found == _clients.end())
        return QvError::eNotFound;
    out = found->second;
    return QvError::eNoError;
}

int32 RpcNeighborAdaptor::createClient(std::shared_ptr<comm::rpcapi::ClientAdaptor>& out)
{
    const QvMutexLock held(_lock);
    // A dead neighbour answers eBadStatus; any other state except kRegistered and kConnected
    // answers ePreconditionFailed.
    if (_state == kDead)
        return QvError::eBadStatus;
    if (_state != kRegistered && _state != kConnected)
        return QvError::ePreconditionFailed;
    // The id is used up even when creation or init fails, so a failed attempt leaves a gap in the
    // ids.
    const int32 clientId = ++_clientCounter;
    const auto client = collect::makeSharedNoThrow<comm::rpcapi::ClientAdaptor>(clientId, _neighbourId, _agent);
    if (!client)
        return QvError::eNoMemory;
    const int32 code = client->init();
    if (code > QvError::eNoError) {
        comm::logging::logResult(code, 3, _tag, u"createClient: failed to initialize client %d", clientId);
        return code;
    }
    // The client is stored only after init has succeeded, so a failed client is not kept.
    _clients.emplace(clientId, client);
    out = client;
    return QvError::eNoError;
}

int32 RpcNeighborAdaptor::removeClient(int32 clientId)
{
    std::shared_ptr<comm::rpcapi::ClientAdaptor> client;
    {
        const QvMutexLock held(_lock);
        if (_state == kCreated)
            return QvError::ePreconditionFailed;
        const auto found = _clients.find(clientId);
        if (found == _clients.end())
            return QvError::eNotFound;
        client = found->second;
        // The client is erased under the lock and dissociated outside it. It stays removed even
        // when its dissociate fails.
        _clients.erase(found);
    }
    const int32 code = client->dissociate();
    if (code > QvError::eNoError) {
        comm::logging::logResult(code, 3, _tag, u"removeClient: failed to dissociate from client %d cleanly", clientId);
        return code;
    }
    return QvError::eNoError;
}

int32 RpcNeighborAdaptor::hasService()
{
    const QvMutexLock held(_lock);
    // This answers a QvStatus, not an error code.
    return _service ? QvStatus::eYes : QvStatus::eNo;
}

int32 RpcNeighborAdaptor::getService(std::shared_ptr<comm::rpc::ServiceAdaptor>& out)
{
    const QvMutexLock held(_lock);
    if (_state == kCreated)
        return QvError::ePreconditionFailed;
    if (!_service)
        return QvError::eNotFound;
    out = _service;
    return QvError::eNoError;
}

int32 RpcNeighborAdaptor::createService(std::shared_ptr<comm::rpc::IRpcServiceHandler> handler,
                                        std::shared_ptr<comm::rpc::ServiceAdaptor>& out)
{
    const QvMutexLock held(_lock);
    if (_state == kDead)
        return QvError::eBadStatus;
    if (_state != kRegistered && _state != kConnected)
        return QvError::ePreconditionFailed;
    // Each neighbour has only one service, so a second one answers eExists.
    if (_service)
        return QvError::eExists;
    const auto service = collect::makeSharedNoThrow<comm::rpc::ServiceAdaptor>(_neighbourId, std::move(handler), _agent);
    if (!service)
        return QvError::eNoMemory;
    const int32 code = service->init();
    if (code > QvError::eNoError) {
        comm::logging::logResult(code, 3, _tag, u"createService: failed to initialize service instance");
        return code;
    }
    _service = service;
    out = service;
    return QvError::eNoError;
}

int32 RpcNeighborAdaptor::removeService()
{
    std::shared_ptr<comm::rpc::ServiceAdaptor> service;
    {
        const QvMutexLock held(_lock);
        if (_state == kCreated)
            return QvError::ePreconditionFailed;
        if (!_service)
            return QvError::eNotFound;
        // The service leaves the adaptor before its dissociate runs outside the lock, and a
        // failure there does not bring it back.
        service = std::move(_service);
        _service.reset();
    }
    const int32 code = service->dissociate();
    if (code > QvError::eNoError) {
        comm::logging::logResult(code, 3, _tag, u"removeService: failed to dissociate from service cleanly");
        return code;
    }
    return QvError::eNoError;
}

int32 RpcNeighborAdaptor::addListener(const std::shared_ptr<IRpcConnectionListener>& listener)
{
    if (!listener)
        return QvError::eNullPointer;
    const QvMutexLock held(_lock);
    if (_state != kRegistered && _state != kConnected)
        return QvError::eBadStatus;
    // Lock order is _lock first, then _listenersLock, in every member that takes both.
    const QvMutexLock listeners(_listenersLock);
    // Forgetting first keeps one entry per listener, so a repeated add moves it to the end. It
    // also drops listeners that have expired.
    _forgetListener(listener);
    _listeners.push_back(listener);
    return QvError::eNoError;
}

int32 RpcNeighborAdaptor::removeListener(const std::shared_ptr<IRpcConnectionListener>& listener)
{
    // This works in any state, and a listener that is not in the list still answers eNoError.
    const QvMutexLock held(_lock);
    const QvMutexLock listeners(_listenersLock);
    _forgetListener(listener);
    return QvError::eNoError;
}

void RpcNeighborAdaptor::_forgetListener(const std::shared_ptr<IRpcConnectionListener>& listener)
{
    // Removes the given listener and every entry whose listener is gone.
    std::erase_if(_listeners, [&](const std::weak_ptr<IRpcConnectionListener>& each) {
        const auto live = each.lock();
        return !live || live == listener;
    });
}

comm::config::ServerAddresses RpcNeighborAdaptor::getAddresses() const
{
    return _addresses;
}

int32 RpcNeighborAdaptor::getStream() const
{
    // _stream is read and written atomically, without taking _lock.
    return _stream.load();
}

void RpcNeighborAdaptor::setStream(int32 stream)
{
    _stream.store(stream);
}

int32 RpcNeighborAdaptor::handleConnectionStatus(int32 status, int32 result)
{
    QvMutexLock held(_lock);
    if (_state == kDissociated)
        return QvError::eBadStatus;
    // The result is kept even for a repeated status, which then answers eInUse and tells no
    // listener.
    _lastStatusResult = result;
    if (status == _connectionStatus)
        return QvError::eInUse;
    _connectionStatus = status;
    // A dead status moves the state to kDead, so connect and createClient refuse from then on. The
    // clients are closed and marked.
    if (status == kDeadStatus) {
        _state = kDead;
        _closeClients(true);
        comm::logging::log(0, _tag, u"handleConnectionStatus: neighbor is now dead");
    }
    std::vector<std::weak_ptr<IRpcConnectionListener>> listeners;
    {
        const QvMutexLock listenersHeld(_listenersLock);
        listeners = _listeners;
    }
    // Listeners are called on a copy after the lock is released, so a listener may call back into
    // this adaptor. A listener that expires in the meantime is skipped.
    held.unlock();
    for (const auto& each : listeners) {
        if (const auto listener = each.lock())
            listener->connectionStatusChanged(_neighbourId, status, result);
    }
    return QvError::eNoError;
}

int32 RpcNeighborAdaptor::init()
{
    const QvMutexLock held(_lock);
    // Only the first init registers; any later call answers ePreconditionFailed.
    if (_state != kCreated)
        return QvError::ePreconditionFailed;
    if (!_agent)
        return QvError::eNullPointer;
    const int32 code = _agent->associateNeighbor(this);
    if (code > QvError::eNoError) {
        comm::logging::logResult(code, 3, _tag, u"init: failed to register self as a neighbor");
        return code;
    }
    _state = kRegistered;
    return QvError::eNoError;
}

int32 RpcNeighborAdaptor::dissociate()
{
    ClientMap clients;
    std::shared_ptr<comm::rpc::ServiceAdaptor> service;
    comm::rpcapi::IRpcAgent* agent = nullptr;
    {
        const QvMutexLock held(_lock);
        // A second dissociate, including the one from the destructor, answers eNoError and does
        // nothing.
        if (_state == kDissociated)
            return QvError::eNoError;
        clients.swap(_clients);
        service = std::move(_service);
        _service.reset();
        agent = _agent;
        _agent = nullptr;
        _state = kDissociated;
        // Listeners are cleared without being told about this dead status.
        _connectionStatus = kDeadStatus;
        const QvMutexLock listeners(_listenersLock);
        _listeners.clear();
    }
    int32 code = QvError::eNoError;
    // Every client and the service are dissociated even after a failure, and only the first
    // failure is returned.
    for (const auto& [id, client] : clients)
        code = firstFailure(code, client->dissociate());
    if (service)
        code = firstFailure(code, service->dissociate());
    // The agent unregisters the neighbour last, after its clients and its service.
    if (agent)
        agent->dissociateNeighbor(_neighbourId);
    if (code > QvError::eNoError) {
        comm::logging::logResult(code, 3, _tag, u"dissociate: failed to teardown cleanly");
        return code;
    }
    return QvError::eNoError;
}

} // namespace comm::wiz
