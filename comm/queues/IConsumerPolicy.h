#pragma once
// How a consumer takes messages from an exchange's queue, and whether it wants
// the queue for itself alone.

#include "comm/queues/QueueTypes.h"
#include "runtime/Shared/Code/QvTypes.h"

namespace comm::queues {

class IConsumerPolicy
{
public:
    virtual bool isExclusive() const = 0;
    virtual ~IConsumerPolicy() = default;
    // Moves the selected messages of the exchange queue to the end of out.
    virtual int32 select(MessageQueue& queue, MessageQueue& out) = 0;
};

// The one consumer of a queue: takes every message (a swap when out is empty).
class SingleConsumerPolicy : public IConsumerPolicy
{
public:
    bool isExclusive() const override { return true; }
    int32 select(MessageQueue& queue, MessageQueue& out) override;
};

} // namespace comm::queues
