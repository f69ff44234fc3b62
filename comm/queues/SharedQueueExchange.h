#pragma once
// The messages of one queue id, shared between the threads that produce to it
// and the thread(s) that consume it. State is guarded by the mutex
// "SharedQueueExchange"; consumers are woken after it is released.

#include <memory>
#include <vector>

#include "comm/queues/IConsumerPolicy.h"
#include "comm/queues/QueueConsumer.h"
#include "comm/thread/Lockable.h"

namespace comm::queues {

class SharedQueueExchange : public std::enable_shared_from_this<SharedQueueExchange>
{
public:
    explicit SharedQueueExchange(int32 queueId);
    SharedQueueExchange(const SharedQueueExchange&) = delete;
    SharedQueueExchange& operator=(const SharedQueueExchange&) = delete;

    int32 queueId() const { return _queueId; }
    // 2021 without policy; moves the selected messages to the end of out.
    int32 pull(IConsumerPolicy* policy, MessageQueue& out);
    // Lenient: without consumers the messages stay queued for a later one
    // (logged at level 2). 2000.
    int32 push(MessageQueue& messages);
    // Strict: without consumers the message is dropped (logged), 2008.
    int32 post(std::shared_ptr<IQueueMessage> message);
    // 2021 without policy; 2011 when the queue is or would be consumed
    // exclusively by another; else 2000 with a new consumer (2004).
    int32 createConsumer(std::shared_ptr<IConsumerPolicy> policy, std::shared_ptr<QueueConsumer>& out);
    // 2000 with a new producer, or 2004.
    int32 createProducer(std::shared_ptr<QueueProducer>& out);

private:
    // The policy's selection from the queue into out, under the lock.
    int32 _select(IConsumerPolicy& policy, MessageQueue& out);
    int32 _push(MessageQueue& messages, bool strict);
    void _purgeConsumers();

    const int32 _queueId;
    std::shared_ptr<thread::ILockable> _lock;
    MessageQueue _queue;                                 // guarded by _lock
    std::vector<std::weak_ptr<QueueConsumer>> _consumers;   // guarded by _lock
    bool _exclusive = false;                             // guarded by _lock
};

} // namespace comm::queues
