#pragma once
// Receives the messages a queues service delivers, on the service's thread.

#include <memory>

#include "comm/queues/IQueueMessage.h"

namespace comm::queues {

class IMessageHandler
{
public:
    virtual ~IMessageHandler() = default;
    virtual void handleMessage(const std::shared_ptr<IQueueMessage>& message) = 0;
};

} // namespace comm::queues
