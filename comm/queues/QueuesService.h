#pragma once
// A thread's queues service (thread service 3): its own queue id and consumer,
// producers for the queues it posts to, and delivery of received messages to
// its handlers. Used by its owning thread only; the exchanges it talks to are
// shared and locked by themselves.
//
// Dispatch operations answer 1001 (eYes) when the inbox or the local queue
// still holds messages, 1000 (eNo) otherwise, or a failure.

#include <memory>
#include <utility>
#include <vector>

#include "comm/notify/INotifiable.h"
#include "comm/queues/IMessageFilter.h"
#include "comm/queues/IMessageHandler.h"
#include "comm/queues/SharedQueuesProvider.h"
#include "comm/thread/IStartable.h"
#include "comm/thread/service/IThreadService.h"

namespace comm::queues {

class QueuesService : public thread::service::IThreadService, public thread::IStartable
{
public:
    // Without a provider, load takes the process-wide one (QueuesProviderFactory).
    explicit QueuesService(std::shared_ptr<SharedQueuesProvider> provider = nullptr) : _provider(std::move(provider))
    {
    }
    QueuesService(const QueuesService&) = delete;
    QueuesService& operator=(const QueuesService&) = delete;

    // Takes the process-wide provider (when none), an own queue id (when none)
    // and consumes it; the first failure (the provider factory's 2007 or 2014,
    // logged) or 2000.
    int32 load();
    // Drops the notifiable, messages, handlers, producers and consumers; 2000.
    int32 unload();
    // Installing the service in a thread's services loads it, removing it unloads it.
    int32 start() override { return load(); }
    int32 stop() override { return unload(); }
    int32 getQueueId() const { return _queueId; }
    // 2002 empty; queued locally, delivered after the next pull; 2000.
    int32 enqueue(std::shared_ptr<IQueueMessage> message);
    // 2002 empty; through the queue's producer (made on first use); a message
    // without source gets this service's id. Flushed by push.
    int32 postMessage(int32 queueId, std::shared_ptr<IQueueMessage> message);
    // 2005 empty; 2009 when set; passed to every consumer.
    int32 associate(std::shared_ptr<notify::INotifiable> notifiable);
    // 2021 without provider; 2005 without policy; 2009 when the id is consumed already.
    int32 addConsumer(int32 queueId, std::shared_ptr<IConsumerPolicy> policy);
    int32 removeConsumer(int32 queueId);
    // 2005 for an empty handler or filter; effective at the next deliver.
    int32 addHandler(const std::shared_ptr<IMessageHandler>& handler, std::shared_ptr<IMessageFilter> filter);
    // 2005 empty; every entry of the handler goes at the next deliver.
    int32 removeHandler(const std::shared_ptr<IMessageHandler>& handler);

    // Dispatch side, called by the dispatch schedules.
    int32 size() const { return static_cast<int32>(_inbox.size()); }
    // Flushes every producer; count = the messages flushed.
    int32 push(int32& count);
    // With messages still in the inbox: count 0, 1001. Otherwise every
    // consumer's pull and the local queue into the inbox; count = inbox size.
    int32 pull(int32& count);
    // Hands the first inbox message to every living handler whose filter accepts it.
    int32 deliver();

private:
    using HandlerEntry = std::pair<std::weak_ptr<IMessageHandler>, std::shared_ptr<IMessageFilter>>;

    int32 _addProducer(int32 queueId, std::shared_ptr<QueueProducer>& out);
    int32 _dispatchResult() const;
    void _applyHandlerChanges();

    int32 _queueId = 0;
    std::shared_ptr<SharedQueuesProvider> _provider;
    std::vector<std::pair<int32, std::shared_ptr<QueueConsumer>>> _consumers;   // sorted by id
    std::vector<std::pair<int32, std::shared_ptr<QueueProducer>>> _producers;   // sorted by id
    std::vector<HandlerEntry> _handlers;
    std::vector<HandlerEntry> _handlersToAdd;
    std::vector<std::weak_ptr<IMessageHandler>> _handlersToRemove;
    MessageQueue _inbox;
    MessageQueue _localQueue;
    std::shared_ptr<notify::INotifiable> _notifiable;
};

} // namespace comm::queues
