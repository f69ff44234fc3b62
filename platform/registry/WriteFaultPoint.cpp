/*
 * Keeps one process-wide hook in an atomic. Tests store it, and each fault point loads it with a
 * relaxed read and calls it when it is set.
 */
#include "platform/registry/WriteFaultPoint.h"

#include <atomic>

namespace platform::registry {

namespace {

std::atomic<WriteFaultHook>& faultHook()
{
    // A function-local static is built on first use, so a fault point reached during static
    // initialization still finds a null hook.
    static std::atomic<WriteFaultHook> hook{nullptr};
    return hook;
}

}  // namespace

void setWriteFaultHookForTesting(WriteFaultHook hook)
{
    faultHook().store(hook);
}

void reachWriteFaultPoint(WriteFaultPoint point)
{
    if (const WriteFaultHook hook = faultHook().load(std::memory_order_relaxed)) {
        hook(point);
    }
}

}  // namespace platform::registry
