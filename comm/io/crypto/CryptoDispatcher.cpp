/*
 * Routes threaded crypto work between handles and the shared executor. postRequest stamps each
 * request with this thread's reply queue and posts it to the executor's queue. The delegate made
 * in create brings executed requests back to handleMessage, which finds the listener by the
 * handle's address. A handle must be registered before its responses arrive, or they are dropped.
 */
#include "comm/io/crypto/CryptoDispatcher.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/io/crypto/CryptoExecutor.h"
#include "comm/thread/service/ThreadServices.h"

namespace comm::io::crypto {

int32 CryptoDispatcher::create(std::shared_ptr<CryptoDispatcher>& out)
{
    out.reset();
    std::shared_ptr<queues::QueuesService> queues;
    int32 code = thread::service::getService(thread::service::kQueuesService, nullptr, queues);
    if (qvFailed(code)) return code;
    const auto dispatcher = collect::makeSharedNoThrow<CryptoDispatcher>();
    const auto filter = collect::makeSharedNoThrow<queues::MessageTypeFilter>(queues::kCryptoMessage);
    if (!dispatcher || !filter) return QvError::eNoMemory;
    // The calling thread's queue id is stamped into every request as the queue the executor
    // answers on.
    dispatcher->_replyQueue = static_cast<uint32>(queues->getQueueId());
    code = CryptoExecutor::acquire(dispatcher->_executor);
    if (qvFailed(code)) return code;
    // The delegate holds the dispatcher weakly so that it does not keep its owner alive.
    const std::weak_ptr<CryptoDispatcher> weak = dispatcher;
    code = queues::MessageDelegate::create(
        [weak](const std::shared_ptr<queues::IQueueMessage>& message) {
            if (const auto alive = weak.lock()) alive->handleMessage(message);
        },
        filter, queues, dispatcher->_delegate);
    // On any failure out stays empty and the partly built dispatcher is discarded.
    if (qvFailed(code)) return code;
    out = dispatcher;
    return QvError::eNoError;
}

CryptoDispatcher::~CryptoDispatcher()
{
    if (_delegate) _delegate->stop();
}

void CryptoDispatcher::handleMessage(const std::shared_ptr<queues::IQueueMessage>& message)
{
    const auto response = std::dynamic_pointer_cast<CryptoRequest>(message);
    if (!response) return;
    // The map is keyed by the handle's address; a response whose listener has expired is dropped.
    const auto entry = _listeners.find(response->handle().get());
    if (entry == _listeners.end()) return;
    if (const auto listener = entry->second.lock()) listener->handleResponse(*response);
}

int32 CryptoDispatcher::postRequest(int32 command, const std::shared_ptr<ICryptoHandle>& handle,
                                    std::shared_ptr<QvMemStore> data)
{
    if (!handle) return QvError::eNullPointer;
    const auto request = collect::makeSharedNoThrow<CryptoRequest>(command, handle, std::move(data));
    if (!request) return QvError::eNoMemory;
    // The executor posts the executed request back to the queue held in this spare field.
    request->setSpare(_replyQueue);
    const int32 code = thread::service::postMessage(CryptoExecutor::kRequestQueue, request);
    return qvFailed(code) ? code : QvError::eNoError;
}

int32 CryptoDispatcher::registerHandle(const std::shared_ptr<ICryptoHandle>& handle,
                                       const std::shared_ptr<ICryptoResponseListener>& listener)
{
    if (!handle || !listener) return QvError::eNullPointer;
    // A duplicate registration keeps the first listener.
    if (!_listeners.try_emplace(handle.get(), listener).second) return QvError::eExists;
    return QvError::eNoError;
}

int32 CryptoDispatcher::unregisterHandle(const std::shared_ptr<ICryptoHandle>& handle)
{
    if (!handle) return QvError::eNullPointer;
    // Erasing a handle that was never registered is not an error.
    _listeners.erase(handle.get());
    return QvError::eNoError;
}

} // namespace comm::io::crypto
