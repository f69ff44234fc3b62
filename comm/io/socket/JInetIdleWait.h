#pragma once
// The sleep of a bound io thread over the socket library: between the
// scheduler's runs it waits on the sockets of the read schedule's devices, the
// socket scheduler's own sockets and wake-up, and a wake-up descriptor of its
// own that notifications signal. Nothing runs inside the wait: the next run's
// read schedule finds the same readiness in its own wait and drives it, so the
// order of tasks and schedules is that of a timed-out sleep. Used on the io
// thread, but for wake.

#include <memory>

#include "comm/io/socket/JInetDevicePolicy.h"
#include "comm/io/socket/JSchedulerAdapter.h"
#include "comm/schedule/IIdleWait.h"
#include "sockets/JScheduler/JLoopWakeUp.h"
#include "sockets/JScheduler/JScheduler.h"

namespace comm::io::socket {

class JInetIdleWait final : public comm::schedule::IIdleWait
{
public:
    JInetIdleWait(std::shared_ptr<JSchedulerAdapter> adapter, std::shared_ptr<sockets::jscheduler::JScheduler> scheduler,
                  std::shared_ptr<JInetDevicePolicy> readPolicy);

    // Devices already found ready (waiting for their drive task) are not
    // watched: they would end every wait at once.
    bool wait(uint32 timeoutMs) override;
    void wake() override { _wakeUp.wake(); }

private:
    std::shared_ptr<JSchedulerAdapter> _adapter;
    std::shared_ptr<sockets::jscheduler::JScheduler> _scheduler;
    std::shared_ptr<JInetDevicePolicy> _readPolicy;
    // Drained only by a wait that saw it readable: a wake made at any other
    // moment keeps it readable for the next wait.
    sockets::jscheduler::JLoopWakeUp _wakeUp;
    Descriptors _watched;
};

} // namespace comm::io::socket
