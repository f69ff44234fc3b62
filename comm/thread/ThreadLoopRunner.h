#pragma once
// Runs an iteration over and over on its owner thread until the owner stops
// running or an iteration fails; 2028 from an iteration is a clean end. Before
// each iteration the thread's own time provider, if any, is resynced.

#include <memory>

#include "comm/logging/SimpleTag.h"
#include "comm/thread/IRunnable.h"
#include "comm/thread/IThread.h"

namespace comm::thread {

class ThreadLoopRunner final : public IRunnable
{
public:
    explicit ThreadLoopRunner(std::shared_ptr<IRunnable> iteration);

    // 2009 when an owner is set already (the first stays).
    int32 setOwner(std::weak_ptr<IThread> owner);
    // 2002 without owner or iteration.
    int32 run() override;

private:
    int32 _loop();

    logging::SimpleTag _tag;
    std::weak_ptr<IThread> _owner;
    bool _hasOwner = false;
    std::shared_ptr<IRunnable> _iteration;
};

} // namespace comm::thread
