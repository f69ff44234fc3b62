#pragma once
// The process-wide hand-out of queue ids and the exchanges behind them. The
// provider keeps only weak references: an exchange lives as long as one of its
// consumers or producers, and dead entries are purged when met. State is
// guarded by the mutex "SharedQueuesProvider".

#include <memory>
#include <utility>
#include <vector>

#include "comm/queues/SharedQueueExchange.h"

namespace comm::queues {

class SharedQueuesProvider
{
public:
    static constexpr int32 kFirstQueueId = 9;   // 1 to 8 are never handed out
    static constexpr int32 kNoMoreQueueIds = 2147483647;

    // nextQueueId: where the hand-out starts (tests start near the end).
    explicit SharedQueuesProvider(int32 nextQueueId = kFirstQueueId);
    virtual ~SharedQueuesProvider() = default;
    SharedQueuesProvider(const SharedQueuesProvider&) = delete;
    SharedQueuesProvider& operator=(const SharedQueuesProvider&) = delete;

    // 2000 with a new id; 2011 once every id has been handed out (id unchanged).
    int32 acquireQueueId(int32& id);
    // Strict post: an empty message is ignored (2000); 2008 without a living
    // exchange for the id (message dropped); else the exchange's post.
    int32 postMessage(int32 queueId, std::shared_ptr<IQueueMessage> message);
    // Make the exchange when needed (2004), then ask it.
    int32 createProducer(int32 queueId, std::shared_ptr<QueueProducer>& out);
    int32 createConsumer(int32 queueId, std::shared_ptr<IConsumerPolicy> policy, std::shared_ptr<QueueConsumer>& out);

private:
    // Under the lock: the living exchange of the id, made when asked.
    std::shared_ptr<SharedQueueExchange> _exchange(int32 queueId, bool make);

    std::shared_ptr<thread::ILockable> _lock;
    std::vector<std::pair<int32, std::weak_ptr<SharedQueueExchange>>> _exchanges;   // sorted by id
    int32 _nextQueueId;
};

} // namespace comm::queues
