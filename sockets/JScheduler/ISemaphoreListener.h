#pragma once
// Told that a permit of a JAsyncSemaphore was granted.

namespace sockets::jscheduler {

class ISemaphoreListener
{
public:
    virtual ~ISemaphoreListener() = default;
    virtual void onGranted() = 0;
};

} // namespace sockets::jscheduler
