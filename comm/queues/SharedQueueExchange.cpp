/*
 * Holds one queue id's pending messages behind its own lock. Producers append to the queue, and
 * consumers take what their policy selects. When a push finds the queue empty, every registered
 * consumer is woken after the lock is released. Consumers are held weakly and purged when found
 * expired. The consumers and producers made here hold the exchange through shared_from_this, so
 * the exchange must itself be owned by a shared_ptr.
 */
#include "comm/queues/SharedQueueExchange.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "comm/logging/Log.h"
#include "comm/logging/StaticTags.h"
#include "comm/thread/SingularGuard.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::queues {

SharedQueueExchange::SharedQueueExchange(int32 queueId)
    : _queueId(queueId), _lock(std::make_shared<thread::Lockable<QvMutex>>(u"SharedQueueExchange"))
{
}

int32 SharedQueueExchange::pull(IConsumerPolicy* policy, MessageQueue& out)
{
    if (!policy) return QvError::ePreconditionFailed;
    // An empty target takes the selection itself: no queue is made per pull.
    if (out.empty()) return _select(*policy, out);
    // A non-empty out keeps its contents first: the policy fills a fresh queue, which is appended
    // even when a failure is answered.
    MessageQueue selected;
    const int32 code = _select(*policy, selected);
    out.insert(out.end(), std::make_move_iterator(selected.begin()), std::make_move_iterator(selected.end()));
    return code;
}

int32 SharedQueueExchange::_select(IConsumerPolicy& policy, MessageQueue& out)
{
    thread::ScopedSingularGuard guard(_lock);
    // On an empty queue the policy is not consulted at all.
    return _queue.empty() ? QvError::eNoError : policy.select(_queue, out);
}

int32 SharedQueueExchange::push(MessageQueue& messages)
{
    return _push(messages, false);
}

int32 SharedQueueExchange::post(std::shared_ptr<IQueueMessage> message)
{
    MessageQueue single;
    if (message) single.push_back(std::move(message));
    return _push(single, true);
}

int32 SharedQueueExchange::_push(MessageQueue& messages, bool strict)
{
    // An empty batch never wakes anyone and never reports a missing consumer.
    if (messages.empty()) return QvError::eNoError;
    bool hasConsumers = false;
    std::vector<std::weak_ptr<QueueConsumer>> toWake;
    {
        thread::ScopedSingularGuard guard(_lock);
        // Expired weak entries that have not been purged yet still count as consumers here.
        hasConsumers = !_consumers.empty();
        if (hasConsumers || !strict) {
            const bool wasEmpty = _queue.empty();
            _queue.insert(_queue.end(), std::make_move_iterator(messages.begin()),
                          std::make_move_iterator(messages.end()));
            messages.clear();
            // Consumers are woken only when the queue goes from empty to non-empty; a queue that
            // already held messages has woken them before.
            if (wasEmpty) toWake = _consumers;
        }
    }
    bool expired = false;
    // Waking runs outside the lock, on a snapshot, so notify cannot block on this exchange's lock.
    for (const auto& weak : toWake) {
        if (const auto consumer = weak.lock()) {
            consumer->notify();
        } else {
            expired = true;
        }
    }
    if (expired) _purgeConsumers();
    if (hasConsumers) return QvError::eNoError;
    logging::log(2, logging::staticTag(logging::StaticTag::SharedQueueExchange),
                 u"_push: pushing to queue %d which has no consumers", _queueId);
    if (!strict) return QvError::eNoError;
    // In strict mode the unaccepted messages are discarded from the caller's queue.
    messages.clear();
    return QvError::eNotFound;
}

void SharedQueueExchange::_purgeConsumers()
{
    thread::ScopedSingularGuard guard(_lock);
    _consumers.erase(std::remove_if(_consumers.begin(), _consumers.end(),
                                    [](const std::weak_ptr<QueueConsumer>& weak) { return weak.expired(); }),
                     _consumers.end());
}

int32 SharedQueueExchange::createConsumer(std::shared_ptr<IConsumerPolicy> policy,
                                          std::shared_ptr<QueueConsumer>& out)
{
    if (!policy) return QvError::ePreconditionFailed;
    // Expired consumers are purged first so that they cannot count against exclusivity.
    _purgeConsumers();
    const bool exclusive = policy->isExclusive();
    std::shared_ptr<QueueConsumer> consumer;
    try {
        // The consumer is made before the lock is taken, and it is discarded if the check below
        // refuses it.
        consumer = std::make_shared<QueueConsumer>(std::move(policy), shared_from_this());
    } catch (const std::bad_alloc&) {
        return QvError::eNoMemory;
    }
    thread::ScopedSingularGuard guard(_lock);
    // The first consumer sets the mode. After that, an exclusive queue refuses any newcomer, and
    // an exclusive newcomer is refused by any occupied queue.
    if (_consumers.empty()) {
        _exclusive = exclusive;
    } else if (_exclusive || exclusive) {
        return QvError::eTooMany;
    }
    _consumers.push_back(consumer);
    out = std::move(consumer);
    return QvError::eNoError;
}

int32 SharedQueueExchange::createProducer(std::shared_ptr<QueueProducer>& out)
{
    try {
        out = std::make_shared<QueueProducer>(shared_from_this());
    } catch (const std::bad_alloc&) {
        return QvError::eNoMemory;
    }
    return QvError::eNoError;
}

} // namespace comm::queues
