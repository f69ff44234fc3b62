#pragma once
// Chooses which messages a handler receives.

#include <memory>

#include "comm/queues/IQueueMessage.h"

namespace comm::queues {

class IMessageFilter
{
public:
    virtual ~IMessageFilter() = default;
    virtual bool accept(const std::shared_ptr<IQueueMessage>& message) const = 0;
};

// Accepts the messages of one type.
class MessageTypeFilter : public IMessageFilter
{
public:
    explicit MessageTypeFilter(int32 type) : _type(type) {}
    bool accept(const std::shared_ptr<IQueueMessage>& message) const override
    {
        return message && message->type() == _type;
    }

private:
    int32 _type;
};

} // namespace comm::queues
