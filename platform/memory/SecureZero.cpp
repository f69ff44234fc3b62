#include "platform/memory/SecureZero.h"

#include <string.h>

namespace platform::memory {

void secureZero(void* buffer, std::size_t byteCount)
{
    if (buffer == nullptr || byteCount == 0) return;
    // glibc guarantees that explicit_bzero is never optimised away.
    explicit_bzero(buffer, byteCount);
}

} // namespace platform::memory
