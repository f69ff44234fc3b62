#pragma once
// Stand-in for a Win32 semaphore: a count between 0 and a maximum; a satisfied
// wait takes one, a release adds some back.

#include "platform/sync/KernelObject.h"
#include "platform/sync/NameTable.h"

#include <string_view>

namespace platform::sync {

class Semaphore final : public KernelObject
{
public:
    // CreateSemaphoreW. kErrorInvalidParameter unless 0 <= initial <= maximum
    // and maximum > 0. Opening an existing name keeps that semaphore's counts.
    static Created<Semaphore> create(std::u16string_view name, int32_t initialCount, int32_t maximumCount);

    Semaphore(int32_t initialCount, int32_t maximumCount);

    // ReleaseSemaphore: adds count and stores the count before it in
    // previousCount (when given). kErrorInvalidParameter for count <= 0,
    // kErrorTooManyPosts when the maximum would be passed; the count is then
    // unchanged.
    uint32_t release(int32_t count, int32_t* previousCount = nullptr);

protected:
    bool _isSignalledFor(uint32_t threadId) const override;
    bool _acquireFor(uint32_t threadId) override;

private:
    const int32_t _maximum;
    int32_t _count;   // guarded by _stateLock
};

} // namespace platform::sync
