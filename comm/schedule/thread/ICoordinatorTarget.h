#pragma once
// What a coordinator is attached to (the scheduler handle of a logical thread):
// notify marks a notification pending and wakes the driver; wake only wakes it;
// takePending answers whether a notification came since the last ask.

#include "comm/notify/INotifiable.h"

namespace comm::schedule::thread {

class ICoordinatorTarget : public notify::INotifiable
{
public:
    virtual void wake() = 0;
    virtual bool takePending() = 0;
};

} // namespace comm::schedule::thread
