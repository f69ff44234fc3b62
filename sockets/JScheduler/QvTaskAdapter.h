#pragma once
// The runtime task "QvTaskAdapter" that carries a job to a pool: the pool owns
// and completes the adapter, while the job itself is run on the pool thread and
// its result becomes the adapter's result. An optional afterRun is called on
// the pool thread once the job returned (a scheduler's wake-up).

#include <functional>
#include <memory>

#include "runtime/Shared/Threads/QvTask.h"

namespace sockets::jscheduler {

class QvTaskAdapter final : public QvTask
{
public:
    explicit QvTaskAdapter(std::shared_ptr<QvTask> job, std::function<void()> afterRun = nullptr);

    void run(QvResult& result, QvThread& thread) override;

private:
    std::shared_ptr<QvTask> _job;
    std::function<void()> _afterRun;
};

} // namespace sockets::jscheduler
