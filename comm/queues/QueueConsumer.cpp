/*
 * Implements the consumer's wake-up forwarding and pull, and the producer's flush into its
 * exchange.
 */
#include "comm/queues/QueueConsumer.h"

#include "comm/queues/SharedQueueExchange.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::queues {

void QueueConsumer::notify()
{
    std::shared_ptr<notify::INotifiable> notifiable;
    {
        std::lock_guard<std::mutex> guard(_notifiableMutex);
        notifiable = _notifiable;
    }
    if (notifiable) notifiable->notify();
}

int32 QueueConsumer::pull(MessageQueue& out)
{
    if (!_exchange || !_policy) return QvError::ePreconditionFailed;
    return _exchange->pull(_policy.get(), out);
}

int32 QueueConsumer::setNotifiable(std::shared_ptr<notify::INotifiable> notifiable)
{
    if (!notifiable) return QvError::eBadParameter;
    std::lock_guard<std::mutex> guard(_notifiableMutex);
    // Only the first notifiable is kept; a second call gets eExists and leaves the first in place.
    if (_notifiable) return QvError::eExists;
    _notifiable = std::move(notifiable);
    return QvError::eNoError;
}

int32 QueueProducer::flush(int32& count)
{
    // count is zeroed first so that every failure path reports 0.
    count = 0;
    if (!_exchange) return QvError::ePreconditionFailed;
    // The size is read before the push; on failure count stays 0 and _pending is not cleared.
    const int32 flushed = static_cast<int32>(_pending.size());
    const int32 code = _exchange->push(_pending);
    if (qvFailed(code)) return code;
    _pending.clear();
    count = flushed;
    return QvError::eNoError;
}

} // namespace comm::queues
