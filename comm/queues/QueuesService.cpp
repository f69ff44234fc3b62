/*
 * Gives one thread its own queue and the traffic to other queues. load gets a provider and a queue
 * id, then registers a single-consumer policy on that id. postMessage buffers messages in
 * per-queue producers until push flushes them. pull gathers what the consumers select, plus
 * locally enqueued messages, into the inbox, and deliver hands the inbox messages to the
 * registered handlers one at a time. Producers and consumers live in vectors kept sorted by queue
 * id. A producer can only be made once a provider is set, that is after load or with a provider
 * given to the constructor.
 */
#include "comm/queues/QueuesService.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "comm/logging/Log.h"
#include "comm/logging/StaticTags.h"
#include "comm/queues/QueuesProviderFactory.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::queues {

namespace {

const logging::LogTag& queuesTag()
{
    return logging::staticTag(logging::StaticTag::QueuesService);
}

// Binary search over a vector sorted by id. It returns the first entry whose id is not below
// queueId, which is both the hit to test and the insert position that keeps the order. Example:
// for ids {9, 12} and queueId 10 it points at 12, and inserting there gives {9, 10, 12}.
template <typename Entries>
auto findQueueEntry(Entries& entries, int32 queueId)
{
    return std::lower_bound(entries.begin(), entries.end(), queueId,
                            [](const auto& entry, int32 id) { return entry.first < id; });
}

} // namespace

int32 QueuesService::load()
{
    // A provider given to the constructor, or taken by an earlier load, is kept.
    if (!_provider) {
        const int32 current = QueuesProviderFactory::currentProvider(_provider);
        if (qvFailed(current)) {
            logging::logResult(current, 3, queuesTag(), u"load: unable to obtain a queues provider");
            return current;
        }
    }
    // An id of 0 means none has been acquired yet. unload does not clear the id, so a load after
    // an unload consumes the same id again.
    if (_queueId == 0) {
        const int32 code = _provider->acquireQueueId(_queueId);
        if (qvFailed(code)) {
            logging::logResult(code, 3, queuesTag(), u"load: unable to acquire a unique queue id");
            return code;
        }
    }
    std::shared_ptr<IConsumerPolicy> policy;
    try {
        policy = std::make_shared<SingleConsumerPolicy>();
    } catch (const std::bad_alloc&) {
        return QvError::eNoMemory;
    }
    // A second load without an unload in between fails here with eExists, because the own id is
    // still consumed.
    return addConsumer(_queueId, std::move(policy));
}

// The provider and the queue id survive, so load can be called again afterwards.
int32 QueuesService::unload()
{
    _notifiable.reset();
    _inbox.clear();
    _localQueue.clear();
    _handlers.clear();
    _handlersToAdd.clear();
    _handlersToRemove.clear();
    _producers.clear();
    _consumers.clear();
    return QvError::eNoError;
}

// Never touches an exchange; the message only reaches the inbox at the next pull, after that
// pull's consumer messages.
int32 QueuesService::enqueue(std::shared_ptr<IQueueMessage> message)
{
    if (!message) return QvError::eNullPointer;
    _localQueue.push_back(std::move(message));
    return QvError::eNoError;
}

int32 QueuesService::postMessage(int32 queueId, std::shared_ptr<IQueueMessage> message)
{
    if (!message) return QvError::eNullPointer;
    std::shared_ptr<QueueProducer> producer;
    const auto found = findQueueEntry(_producers, queueId);
    if (found != _producers.end() && found->first == queueId) {
        producer = found->second;
    } else {
        const int32 code = _addProducer(queueId, producer);
        if (qvFailed(code)) {
            logging::logResult(code, 3, queuesTag(), u"postMessage: unable to post message for queue %u", queueId);
            return code;
        }
    }
    // A source that is already set is kept, so forwarded messages keep their origin.
    if (!message->hasSource()) message->setSource(_queueId);
    producer->push(std::move(message));
    return QvError::eNoError;
}

int32 QueuesService::_addProducer(int32 queueId, std::shared_ptr<QueueProducer>& out)
{
    // Without a provider there is nothing to make the producer from, so posting fails until one is
    // set.
    if (!_provider) return QvError::ePreconditionFailed;
    const int32 code = _provider->createProducer(queueId, out);
    if (qvFailed(code)) {
        logging::logResult(code, 3, queuesTag(), u"addProducer: unable to create producer for queue %u", queueId);
        return code;
    }
    // Only reached when the id is absent, so this insert never duplicates an entry.
    _producers.insert(findQueueEntry(_producers, queueId), {queueId, out});
    return QvError::eNoError;
}

int32 QueuesService::associate(std::shared_ptr<notify::INotifiable> notifiable)
{
    if (!notifiable) return QvError::eBadParameter;
    // Only one notifiable can be set. It stays set even when some consumers reject it, so calling
    // associate again answers eExists.
    if (_notifiable) return QvError::eExists;
    _notifiable = std::move(notifiable);
    int32 first = QvError::eNoError;
    // Every consumer is tried; only the first failure is kept and answered.
    for (const auto& entry : _consumers) {
        const int32 code = entry.second->setNotifiable(_notifiable);
        if (qvFailed(code) && !qvFailed(first)) first = code;
    }
    if (qvFailed(first)) {
        logging::logResult(first, 3, queuesTag(), u"associate: unable to associate notifiable with one or more consumers");
    }
    return first;
}

int32 QueuesService::addConsumer(int32 queueId, std::shared_ptr<IConsumerPolicy> policy)
{
    if (!_provider) return QvError::ePreconditionFailed;
    if (!policy) return QvError::eBadParameter;
    const auto at = findQueueEntry(_consumers, queueId);
    // The duplicate check comes before the provider is asked, so the exchange never gets a second
    // consumer from this service.
    if (at != _consumers.end() && at->first == queueId) return QvError::eExists;
    std::shared_ptr<QueueConsumer> consumer;
    int32 code = _provider->createConsumer(queueId, std::move(policy), consumer);
    if (qvFailed(code)) {
        logging::logResult(code, 3, queuesTag(), u"addConsumer: unable to create consumer for queue %u", queueId);
        return code;
    }
    // A consumer that rejects the notifiable is discarded without being recorded.
    if (_notifiable) {
        code = consumer->setNotifiable(_notifiable);
        if (qvFailed(code)) {
            logging::logResult(code, 3, queuesTag(), u"addConsumer: unable to associate notifiable for queue %u",
                               queueId);
            return code;
        }
    }
    // at is still valid here because nothing touched _consumers since the search.
    _consumers.insert(at, {queueId, std::move(consumer)});
    return QvError::eNoError;
}

int32 QueuesService::removeConsumer(int32 queueId)
{
    const auto at = findQueueEntry(_consumers, queueId);
    // An id that is not consumed is not an error.
    if (at != _consumers.end() && at->first == queueId) _consumers.erase(at);
    return QvError::eNoError;
}

int32 QueuesService::addHandler(const std::shared_ptr<IMessageHandler>& handler, std::shared_ptr<IMessageFilter> filter)
{
    if (!handler || !filter) return QvError::eBadParameter;
    // The handler is held weakly and the filter strongly; the pair only joins _handlers at the
    // next deliver.
    _handlersToAdd.emplace_back(handler, std::move(filter));
    return QvError::eNoError;
}

int32 QueuesService::removeHandler(const std::shared_ptr<IMessageHandler>& handler)
{
    if (!handler) return QvError::eBadParameter;
    _handlersToRemove.push_back(handler);
    return QvError::eNoError;
}

// eYes while the inbox or the local queue still holds any message, so a scheduler knows to keep
// dispatching.
int32 QueuesService::_dispatchResult() const
{
    return (_inbox.empty() && _localQueue.empty()) ? QvStatus::eNo : QvStatus::eYes;
}

int32 QueuesService::push(int32& count)
{
    count = 0;
    int32 first = QvError::eNoError;
    // Every producer is flushed even after a failure, and count sums all of them.
    for (const auto& entry : _producers) {
        int32 flushed = 0;
        const int32 code = entry.second->flush(flushed);
        count += flushed;
        if (qvFailed(code) && !qvFailed(first)) first = code;
    }
    if (qvFailed(first)) {
        logging::logResult(first, 3, queuesTag(), u"push: unable to push messages from producer(s).");
        return first;
    }
    return _dispatchResult();
}

int32 QueuesService::pull(int32& count)
{
    count = 0;
    // The inbox must be drained by deliver before new messages come in; count stays 0.
    if (!_inbox.empty()) return QvStatus::eYes;
    int32 first = QvError::eNoError;
    for (const auto& entry : _consumers) {
        const int32 code = entry.second->pull(_inbox);
        if (qvFailed(code) && !qvFailed(first)) first = code;
    }
    // Local messages go after the consumers' messages. The swap avoids moving elements when no
    // consumer gave anything. Example: consumers give [a, b] and the local queue holds [x], so the
    // inbox becomes [a, b, x].
    if (_inbox.empty()) {
        _inbox.swap(_localQueue);
    } else {
        _inbox.insert(_inbox.end(), std::make_move_iterator(_localQueue.begin()),
                      std::make_move_iterator(_localQueue.end()));
        _localQueue.clear();
    }
    count = static_cast<int32>(_inbox.size());
    // Messages already pulled stay in the inbox even when a failure is answered.
    if (qvFailed(first)) {
        logging::logResult(first, 3, queuesTag(), u"pull: failed to pull messages from one or more consumers");
        return first;
    }
    return _dispatchResult();
}

void QueuesService::_applyHandlerChanges()
{
    // Additions are applied before removals, so a handler added and then removed before the same
    // deliver ends up absent.
    _handlers.insert(_handlers.end(), _handlersToAdd.begin(), _handlersToAdd.end());
    _handlersToAdd.clear();
    for (const auto& removed : _handlersToRemove) {
        const auto target = removed.lock();
        _handlers.erase(std::remove_if(_handlers.begin(), _handlers.end(),
                                       [&](const HandlerEntry& entry) {
                                           const auto handler = entry.first.lock();
                                           // Expired entries are dropped by every removal pass as
                                           // well.
                                           return !handler || handler == target;
                                       }),
                        _handlers.end());
    }
    _handlersToRemove.clear();
}

int32 QueuesService::deliver()
{
    if (_inbox.empty()) return QvStatus::eNo;
    // The message leaves the inbox before any handler runs, so a handler's own calls never meet it
    // again.
    const std::shared_ptr<IQueueMessage> message = std::move(_inbox.front());
    _inbox.pop_front();
    _applyHandlerChanges();
    // A handler may add or remove handlers: those wait for the next deliver,
    // so the list walked here does not change under the walk.
    bool dead = false;
    for (std::size_t index = 0; index < _handlers.size(); ++index) {
        // Locking keeps the handler alive for the length of its call.
        const auto handler = _handlers[index].first.lock();
        if (!handler) {
            dead = true;
            continue;
        }
        const std::shared_ptr<IMessageFilter> filter = _handlers[index].second;
        if (filter->accept(message)) handler->handleMessage(message);
    }
    // Expired entries are erased only after the walk, so indices stay valid while handlers run.
    if (dead) {
        _handlers.erase(std::remove_if(_handlers.begin(), _handlers.end(),
                                       [](const HandlerEntry& entry) { return entry.first.expired(); }),
                        _handlers.end());
    }
    return _dispatchResult();
}

} // namespace comm::queues
