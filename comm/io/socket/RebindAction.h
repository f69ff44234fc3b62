#pragma once
// Moves the io stack filed under a key to a new connection descriptor: run on
// the io thread, it finds the stack in the thread's io service and passes it a
// rebind event, which re-keys the stack's device.

#include <memory>

#include "comm/io/socket/ConnectionDescriptor.h"
#include "comm/schedule/task/AbstractAction.h"

namespace comm::io::socket {

class RebindAction final : public comm::schedule::task::AbstractAction
{
public:
    RebindAction(device::DescriptorPtr key, std::shared_ptr<const ConnectionDescriptor> connection);

    // 2028 once cancelled; else 2000, also when no stack is filed under the key.
    int32 run() override;
    // Schedules the action to run at once on the calling thread's task schedule.
    static int32 scheduleNow(const std::shared_ptr<RebindAction>& action);

private:
    device::DescriptorPtr _key;
    std::shared_ptr<const ConnectionDescriptor> _connection;
};

} // namespace comm::io::socket
