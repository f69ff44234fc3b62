#pragma once
// The priority of an io component: 1 (lowest) to 10; values outside are clamped.

#include <algorithm>

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::io::stack {

class IoPriority
{
public:
    static constexpr int32 kLowest = 1;
    static constexpr int32 kHighest = 10;

    static constexpr int32 clamp(int32 priority) { return std::clamp(priority, kLowest, kHighest); }
};

} // namespace comm::io::stack
