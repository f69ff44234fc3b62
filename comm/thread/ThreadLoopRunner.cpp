/*
 * Repeats the iteration while its owner thread reports running. The owner is locked from the weak
 * pointer once, which keeps it alive for the whole loop, and any failing iteration ends the loop.
 */
#include "comm/thread/ThreadLoopRunner.h"

#include "comm/logging/Log.h"
#include "comm/time/PlatformTime.h"

namespace comm::thread {

ThreadLoopRunner::ThreadLoopRunner(std::shared_ptr<IRunnable> iteration)
    : _tag(u"ThreadLoopRunner::"), _iteration(std::move(iteration))
{
}

int32 ThreadLoopRunner::setOwner(std::weak_ptr<IThread> owner)
{
    if (_hasOwner)
        return 2009;
    _owner = std::move(owner);
    _hasOwner = true;
    return 2000;
}

int32 ThreadLoopRunner::run()
{
    int32 code = _loop();
    // An iteration answering 2028 ends the loop as a clean stop, so run returns 2000 and logs
    // nothing.
    if (code == 2028)
        return 2000;
    if (code > 2000)
        logging::logResult(code, 2, _tag, u"run: loop ended with an error");
    return code;
}

int32 ThreadLoopRunner::_loop()
{
    const std::shared_ptr<IThread> owner = _owner.lock();
    if (!owner || !_iteration)
        return 2002;
    while (owner->isRunning()) {
        if (const std::shared_ptr<time::ITimeProvider> provider = time::currentThreadTimeProvider())
            provider->resync();
        const int32 code = _iteration->run();
        if (code > 2000)
            return code;
    }
    return 2000;
}

} // namespace comm::thread
