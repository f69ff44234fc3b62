#pragma once
// A lockable that locks nothing: for objects that are only ever used from
// their own thread, where a real lock would only cost.

#include "comm/thread/ILockable.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::thread {

class EmptyLock final : public ILockable
{
public:
    int32 lock() override { return QvError::eNoError; }
    int32 unlock() override { return QvError::eNoError; }
};

} // namespace comm::thread
