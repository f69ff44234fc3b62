#pragma once
// The scheduler of a pooled logical thread: each run and next-run query happens
// inside a ServicesScope of the logical thread's services (holding their lock),
// whichever OS thread drives it.

#include <memory>

#include "comm/logging/SimpleTag.h"
#include "comm/schedule/thread/LockingScheduler.h"
#include "comm/thread/service/IThreadServices.h"

namespace comm::schedule::thread {

class LogicalScheduler final : public LockingScheduler
{
public:
    LogicalScheduler(std::shared_ptr<IScheduler> scheduler,
                     std::shared_ptr<comm::thread::service::IThreadServices> services, const QvString& threadName);

    // 2035 when the services cannot be installed (the run is not counted).
    int32 run(int64 now) override;
    // 0 when the services cannot be installed.
    int64 nextRun(int64 now) override;

    int64 runs() const { return _runs; }

private:
    std::shared_ptr<comm::thread::service::IThreadServices> _services;
    int64 _runs = 0;
    logging::SimpleTag _tag;
};

} // namespace comm::schedule::thread
