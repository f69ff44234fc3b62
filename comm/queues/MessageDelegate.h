#pragma once
// Turns a callback into a message handler registered with a queues service.
// Without a filter of its own it accepts every message.

#include <functional>
#include <memory>

#include "comm/queues/IMessageFilter.h"
#include "comm/queues/IMessageHandler.h"
#include "comm/queues/QueuesService.h"

namespace comm::queues {

class MessageDelegate : public IMessageFilter,
                        public IMessageHandler,
                        public std::enable_shared_from_this<MessageDelegate>
{
public:
    using Callback = std::function<void(const std::shared_ptr<IQueueMessage>&)>;

    MessageDelegate(Callback callback, std::shared_ptr<IMessageFilter> filter, std::weak_ptr<QueuesService> service);

    // Makes the delegate into out (2004), then registers it with the service
    // (the calling thread's queues service when none is given or it has gone:
    // 2007 without one); the registration's answer.
    static int32 create(Callback callback, std::shared_ptr<IMessageFilter> filter,
                        std::weak_ptr<QueuesService> service, std::shared_ptr<MessageDelegate>& out);

    // Unregisters from the service when it still exists; 2000.
    int32 stop();

    bool accept(const std::shared_ptr<IQueueMessage>&) const override { return true; }
    void handleMessage(const std::shared_ptr<IQueueMessage>& message) override;

private:
    int32 _start();

    std::shared_ptr<IMessageFilter> _filter;
    Callback _callback;
    std::weak_ptr<QueuesService> _service;
};

} // namespace comm::queues

namespace comm::thread::service {

// The calling thread's queues service's postMessage: 2002 for an empty message
// (whether or not the thread has services); 2007 without a queues service.
int32 postMessage(int32 queueId, std::shared_ptr<queues::IQueueMessage> message);

} // namespace comm::thread::service
