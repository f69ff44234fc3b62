#pragma once
// One service of a platform thread's registry (configuration, statistics,
// queues, scheduling, io).

namespace comm::thread::service {

class IThreadService
{
public:
    virtual ~IThreadService() = default;
};

} // namespace comm::thread::service
