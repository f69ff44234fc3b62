#pragma once
// Waits on kernel objects (WaitForSingleObject, WaitForMultipleObjects).
//
// Answers: kWaitObject0 + i when object i was acquired (the lowest such i when
// waiting for any; kWaitObject0 when waiting for all), kWaitAbandoned0 + i when
// the acquired object i is a mutex whose owner ended while owning it (waiting
// for all: the lowest abandoned index), kWaitTimeout when the time ran out,
// kWaitFailed with a Win32 error for bad arguments:
//   kErrorInvalidParameter: no objects, more than 64, or the same object twice
//                           in a wait for all;
//   kErrorInvalidHandle:    a null entry, or an object not held by a shared_ptr.
//
// A wait for all takes all objects at once or none: an auto-reset event or a
// semaphore is consumed, and a mutex taken, only by the wait that is satisfied.
// The objects stay alive for the length of the wait even when the caller's
// handles are closed meanwhile. A time-out of 0 only tests; kInfinite never ends.

#include "platform/sync/KernelObject.h"
#include "platform/sync/SyncCodes.h"

#include <span>

namespace platform::sync {

WaitResult waitForSingleObject(KernelObject& object, uint32_t milliseconds);

WaitResult waitForMultipleObjects(std::span<KernelObject* const> objects, bool waitAll, uint32_t milliseconds);

} // namespace platform::sync
