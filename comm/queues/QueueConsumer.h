#pragma once
// The receiving end of one exchange for one thread: pulls with its policy and
// passes the exchange's wake-ups on to the thread's notifiable.

#include <memory>
#include <mutex>

#include "comm/notify/INotifiable.h"
#include "comm/queues/IConsumerPolicy.h"

namespace comm::queues {

class SharedQueueExchange;

class QueueConsumer : public notify::INotifiable
{
public:
    QueueConsumer(std::shared_ptr<IConsumerPolicy> policy, std::shared_ptr<SharedQueueExchange> exchange)
        : _policy(std::move(policy)), _exchange(std::move(exchange))
    {
    }

    // Forwards to the notifiable when one is set. Any thread.
    void notify() override;
    // 2021 without exchange or policy; else the exchange's pull.
    int32 pull(MessageQueue& out);
    // 2005 empty, 2009 when one is set; else 2000. Any thread: a producer that
    // knows the queue may already be waking it.
    int32 setNotifiable(std::shared_ptr<notify::INotifiable> notifiable);

private:
    std::shared_ptr<IConsumerPolicy> _policy;
    std::shared_ptr<SharedQueueExchange> _exchange;
    std::mutex _notifiableMutex;   // guards _notifiable only, never held while notifying
    std::shared_ptr<notify::INotifiable> _notifiable;
};

// The sending end of one exchange for one thread: collects messages and hands
// them over in one locked append.
class QueueProducer
{
public:
    explicit QueueProducer(std::shared_ptr<SharedQueueExchange> exchange) : _exchange(std::move(exchange)) {}

    void push(std::shared_ptr<IQueueMessage> message) { _pending.push_back(std::move(message)); }
    // 2021 without exchange; the exchange's push of every pending message (its
    // failure returned); count = the messages flushed.
    int32 flush(int32& count);

private:
    std::shared_ptr<SharedQueueExchange> _exchange;
    MessageQueue _pending;
};

} // namespace comm::queues
