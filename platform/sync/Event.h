#pragma once
// Stand-in for a Win32 event: manual reset (stays set until reset, releases
// every waiter) or auto reset (a satisfied wait resets it, so one set releases
// exactly one waiter).

#include "platform/sync/KernelObject.h"
#include "platform/sync/NameTable.h"

#include <string_view>

namespace platform::sync {

class Event final : public KernelObject
{
public:
    // CreateEventW. Opening an existing name keeps that event's state and kind.
    static Created<Event> create(std::u16string_view name, bool manualReset, bool initiallySet);

    Event(bool manualReset, bool initiallySet);

    // SetEvent and ResetEvent; they cannot fail on a live object.
    void set();
    void reset();

    bool isManualReset() const { return _manualReset; }

protected:
    bool _isSignalledFor(uint32_t threadId) const override;
    bool _acquireFor(uint32_t threadId) override;

private:
    const bool _manualReset;
    bool _set;   // guarded by _stateLock
};

} // namespace platform::sync
