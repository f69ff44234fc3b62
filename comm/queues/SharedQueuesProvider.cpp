/*
 * Hands out queue ids and finds or makes the exchange behind an id, all under the provider's lock.
 * Exchanges are kept in a vector of weak references sorted by id. Each operation looks up the
 * exchange under the provider lock and then calls the exchange after releasing it, so the provider
 * lock and an exchange's lock are never held together.
 */
#include "comm/queues/SharedQueuesProvider.h"

#include <algorithm>
#include <new>

#include "comm/thread/SingularGuard.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::queues {

SharedQueuesProvider::SharedQueuesProvider(int32 nextQueueId)
    : _lock(std::make_shared<thread::Lockable<QvMutex>>(u"SharedQueuesProvider")), _nextQueueId(nextQueueId)
{
}

int32 SharedQueuesProvider::acquireQueueId(int32& id)
{
    thread::ScopedSingularGuard guard(_lock);
    // The largest int32 is never handed out, so the increment cannot overflow.
    if (_nextQueueId == kNoMoreQueueIds) return QvError::eTooMany;
    id = _nextQueueId++;
    return QvError::eNoError;
}

std::shared_ptr<SharedQueueExchange> SharedQueuesProvider::_exchange(int32 queueId, bool make)
{
    auto at = std::lower_bound(_exchanges.begin(), _exchanges.end(), queueId,
                               [](const auto& entry, int32 id) { return entry.first < id; });
    if (at != _exchanges.end() && at->first == queueId) {
        if (auto living = at->second.lock()) return living;
        // An expired entry is erased, and the returned position is exactly where a new exchange
        // belongs in the order.
        at = _exchanges.erase(at);
    }
    if (!make) return nullptr;
    std::shared_ptr<SharedQueueExchange> made;
    try {
        made = std::make_shared<SharedQueueExchange>(queueId);
        // If the insert throws, the new exchange is dropped with it and null is answered.
        _exchanges.insert(at, {queueId, made});
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return made;
}

int32 SharedQueuesProvider::postMessage(int32 queueId, std::shared_ptr<IQueueMessage> message)
{
    if (!message) return QvError::eNoError;
    std::shared_ptr<SharedQueueExchange> exchange;
    {
        thread::ScopedSingularGuard guard(_lock);
        // Posting never creates an exchange: without a living producer or consumer the message is
        // dropped.
        exchange = _exchange(queueId, false);
    }
    if (!exchange) return QvError::eNotFound;
    return exchange->post(std::move(message));
}

int32 SharedQueuesProvider::createProducer(int32 queueId, std::shared_ptr<QueueProducer>& out)
{
    std::shared_ptr<SharedQueueExchange> exchange;
    {
        thread::ScopedSingularGuard guard(_lock);
        exchange = _exchange(queueId, true);
    }
    // _exchange with make set only answers null when allocation failed.
    if (!exchange) return QvError::eNoMemory;
    return exchange->createProducer(out);
}

int32 SharedQueuesProvider::createConsumer(int32 queueId, std::shared_ptr<IConsumerPolicy> policy,
                                           std::shared_ptr<QueueConsumer>& out)
{
    std::shared_ptr<SharedQueueExchange> exchange;
    {
        thread::ScopedSingularGuard guard(_lock);
        exchange = _exchange(queueId, true);
    }
    if (!exchange) return QvError::eNoMemory;
    return exchange->createConsumer(std::move(policy), out);
}

} // namespace comm::queues
