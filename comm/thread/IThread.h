#pragma once
// A thread of the platform: started once, asked to stop, joined.

#include "comm/thread/IJoinable.h"

namespace comm::thread {

class IThread : public IJoinable
{
public:
    // Started and not asked to stop.
    virtual bool isRunning() = 0;
    // Asked to stop and no longer running.
    virtual bool isFinished() = 0;
};

} // namespace comm::thread
