/*
 * Hands a consumer everything queued: the whole queue moves to the end of out, by swap when out is
 * empty, and the queue is left empty either way.
 */
#include "comm/queues/IConsumerPolicy.h"

#include <iterator>

#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::queues {

int32 SingleConsumerPolicy::select(MessageQueue& queue, MessageQueue& out)
{
    if (out.empty()) {
        out.swap(queue);
    } else {
        out.insert(out.end(), std::make_move_iterator(queue.begin()), std::make_move_iterator(queue.end()));
        queue.clear();
    }
    return QvError::eNoError;
}

} // namespace comm::queues
