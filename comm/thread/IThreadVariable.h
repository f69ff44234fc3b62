#pragma once
// A per-thread value reached through a process-wide variable.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::thread {

template <typename T>
class IThreadVariable
{
public:
    virtual ~IThreadVariable() = default;
    // 2000 with the calling thread's value; 2007 when it has none or the
    // variable holds no slot.
    virtual int32 get(std::shared_ptr<T>& out) const = 0;
    // Stores (an empty pointer clears) the calling thread's value: 2000, or
    // 2007 when the variable holds no slot.
    virtual int32 set(std::shared_ptr<T> value) = 0;
};

} // namespace comm::thread
