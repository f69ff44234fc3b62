/*
 * Both createThread forms funnel into _make, which builds a QvThreadWrapper and passes the factory
 * name as its fallback. Only the form taking a context rejects a missing one, answering 2002.
 */
#include "comm/thread/QvThreadFactory.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/thread/QvThreadWrapper.h"

namespace comm::thread {

int32 QvThreadFactory::createThread(std::shared_ptr<IRunnable> work, std::shared_ptr<IThreadContext> context,
                                    std::shared_ptr<IThread>& out)
{
    if (!context)
        return 2002;
    return _make(std::move(work), std::move(context), out);
}

int32 QvThreadFactory::createThread(std::shared_ptr<IRunnable> work, std::shared_ptr<IThread>& out)
{
    return _make(std::move(work), nullptr, out);
}

int32 QvThreadFactory::_make(std::shared_ptr<IRunnable> work, std::shared_ptr<IThreadContext> context,
                             std::shared_ptr<IThread>& out)
{
    // An empty result from the no-throw make is reported as 2004. Otherwise the wrapper is
    // returned unstarted.
    out = collect::makeSharedNoThrow<QvThreadWrapper>(std::move(work), std::move(context), _name);
    return out ? 2000 : 2004;
}

} // namespace comm::thread
