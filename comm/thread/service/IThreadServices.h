#pragma once
// The registry of a platform thread's services, by number. It is made by the
// code that assembles a thread; the access functions in ThreadServices.h find
// the calling thread's registry.

#include <memory>

#include "comm/thread/ILockable.h"
#include "comm/thread/service/IThreadService.h"
#include "comm/time/ITimeProvider.h"
#include "runtime/Shared/Code/QvTypes.h"

namespace comm::thread::service {

enum ServiceIndex : int32
{
    kConfigurationService = 0,
    kStatisticsService = 1,
    kQueuesService = 3,
    kSchedulingService = 4,
    kIoService = 5,
};

class IThreadServices
{
public:
    virtual ~IThreadServices() = default;
    // 2000 with the service (out may be empty when none is registered), or a failure.
    virtual int32 getService(int32 index, std::shared_ptr<IThreadService>& out) const = 0;
    virtual int32 setService(int32 index, std::shared_ptr<IThreadService> service) = 0;
    // The lock held by everything that runs the thread's scheduler (null: none).
    virtual std::shared_ptr<ILockable> lockable() const = 0;
    // The thread's own time provider (null: none).
    virtual std::shared_ptr<time::ITimeProvider> timeProvider() const = 0;
};

} // namespace comm::thread::service
