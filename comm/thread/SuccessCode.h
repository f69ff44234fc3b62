#pragma once
// Forwards that report any success of the callee as 2000 and pass failures on.

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::thread {

constexpr int32 successAs2000(int32 code)
{
    return code > 2000 ? code : 2000;
}

} // namespace comm::thread
