#pragma once
// Wiping memory that held secrets, in a way the optimiser may not remove even
// when the buffer is freed right after.

#include <cstddef>

namespace platform::memory {

// Writes zero into every byte of the buffer (null or 0 bytes: nothing).
void secureZero(void* buffer, std::size_t byteCount);

} // namespace platform::memory
