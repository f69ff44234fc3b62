#pragma once
// The containers messages travel in.

#include <deque>
#include <memory>

#include "comm/queues/IQueueMessage.h"

namespace comm::queues {

using MessageQueue = std::deque<std::shared_ptr<IQueueMessage>>;

} // namespace comm::queues
