/*
 * Puts the io thread to sleep on the scheduler's idle wait with the read schedule's not-yet-ready
 * devices watched for reading, and unwatches them afterwards.
 */
#include "comm/io/socket/JInetIdleWait.h"

#include <algorithm>

namespace comm::io::socket {

JInetIdleWait::JInetIdleWait(std::shared_ptr<JSchedulerAdapter> adapter,
                             std::shared_ptr<sockets::jscheduler::JScheduler> scheduler,
                             std::shared_ptr<JInetDevicePolicy> readPolicy)
    : _adapter(std::move(adapter)), _scheduler(std::move(scheduler)), _readPolicy(std::move(readPolicy))
{
}

bool JInetIdleWait::wait(uint32 timeoutMs)
{
    _watched.clear();
    if (_adapter && _readPolicy) {
        const Descriptors& ready = _readPolicy->readyWithoutDrive();
        for (const device::DescriptorPtr& device : _readPolicy->monitored()) {
            if (std::none_of(ready.begin(), ready.end(),
                             [&](const device::DescriptorPtr& each) { return each->equals(*device); }))
                _watched.push_back(device);
        }
        // The read schedule watches its devices only inside its own wait.
        _adapter->monitor(_watched, JSchedulerAdapter::kReadMask);
    }
    bool woken = false;
    // Without a scheduler the wait returns at once and reports no early end.
    const bool endedEarly = _scheduler ? _scheduler->waitIdle(timeoutMs, _wakeUp.getHandle(), woken) : false;
    // Watching is switched off after the sleep, whatever it ended on; the read schedule's own wait
    // watches these devices again.
    if (_adapter && _readPolicy)
        _adapter->monitor(_watched, 0);
    // woken tells whether the wake-up handle ended the sleep; draining resets it before the next
    // wait.
    if (woken)
        _wakeUp.drain();
    return endedEarly;
}

} // namespace comm::io::socket
