/*
 * Creates message delegates that register with a queues service and pass delivered messages to a
 * callback, and posts messages through the calling thread's queues service. create makes and
 * starts a delegate in one step, since registering uses shared_from_this, which needs a shared
 * pointer that owns the object.
 */
#include "comm/queues/MessageDelegate.h"

#include <new>

#include "comm/thread/service/ThreadServices.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::queues {

MessageDelegate::MessageDelegate(Callback callback, std::shared_ptr<IMessageFilter> filter,
                                 std::weak_ptr<QueuesService> service)
    : _filter(std::move(filter)), _callback(std::move(callback)), _service(std::move(service))
{
}

int32 MessageDelegate::create(Callback callback, std::shared_ptr<IMessageFilter> filter,
                              std::weak_ptr<QueuesService> service, std::shared_ptr<MessageDelegate>& out)
{
    try {
        // bad_alloc is caught so that create reports eNoMemory with out empty instead of throwing.
        out = std::make_shared<MessageDelegate>(std::move(callback), std::move(filter), std::move(service));
    } catch (const std::bad_alloc&) {
        out.reset();
        return QvError::eNoMemory;
    }
    return out->_start();
}

int32 MessageDelegate::_start()
{
    std::shared_ptr<QueuesService> service = _service.lock();
    // A weak service that has gone, or none given, is replaced by the calling thread's queues
    // service, which is kept for stop.
    if (!service) {
        const int32 code = thread::service::getService(thread::service::kQueuesService, nullptr, service);
        if (qvFailed(code)) return code;
        _service = service;
    }
    std::shared_ptr<IMessageFilter> filter = _filter;
    // Without a filter of its own, the delegate is its own filter and accepts every message.
    if (!filter) filter = shared_from_this();
    return service->addHandler(shared_from_this(), std::move(filter));
}

int32 MessageDelegate::stop()
{
    if (const auto service = _service.lock()) service->removeHandler(shared_from_this());
    return QvError::eNoError;
}

void MessageDelegate::handleMessage(const std::shared_ptr<IQueueMessage>& message)
{
    if (_callback) _callback(message);
}

} // namespace comm::queues

namespace comm::thread::service {

int32 postMessage(int32 queueId, std::shared_ptr<queues::IQueueMessage> message)
{
    // An empty message fails before any service lookup.
    if (!message) return QvError::eNullPointer;
    std::shared_ptr<queues::QueuesService> service;
    const int32 found = getService(kQueuesService, nullptr, service);
    if (qvFailed(found)) return found;
    return service->postMessage(queueId, std::move(message));
}

} // namespace comm::thread::service
