#pragma once
// A startable component whose end can be waited for.

#include "comm/thread/IStartable.h"

namespace comm::thread {

class IJoinable : public IStartable
{
public:
    // Waits up to timeoutMs (-1: no limit) for the component to end.
    virtual int32 join(int32 timeoutMs) = 0;
};

} // namespace comm::thread
