#include "comm/schedule/thread/SimpleThreadContext.h"

namespace comm::schedule::thread {

int32 SimpleThreadContext::begin()
{
    _begun.store(true);
    _running.store(true);
    return 2000;
}

int32 SimpleThreadContext::end()
{
    _running.store(false);
    return 2000;
}

} // namespace comm::schedule::thread
