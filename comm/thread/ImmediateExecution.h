#pragma once
// An executor that runs work on the calling thread.

#include <memory>

#include "comm/thread/IExecutor.h"

namespace comm::thread {

class ImmediateExecution final : public IExecutor
{
public:
    // The process-wide instance.
    static const std::shared_ptr<ImmediateExecution>& instance();

    // 2002 without work; else runs it and answers 2000.
    int32 execute(std::shared_ptr<IRunnable> work) override;
    bool isRunning() override { return true; }
    bool isStopped() override { return false; }
};

} // namespace comm::thread
