#pragma once
// Reads this process's memory without ever faulting, for code that follows
// pointers it cannot trust (stack walks, dumps of a crashed thread's stack).
// The kernel copies the bytes (process_vm_readv; /proc/self/mem where that call
// is refused), so an unmapped or unreadable address gives a short read instead of
// a signal. Async-signal-safe: no allocation, no locks.

#include <cstddef>
#include <cstdint>

namespace platform::crash {

// Copies up to size bytes from address into buffer and answers how many were
// copied: size when the whole range is readable, fewer when the range runs into an
// unreadable page (the bytes before it are copied), 0 when address itself is not
// readable.
size_t readMemory(uintptr_t address, void* buffer, size_t size);

// True when all size bytes from address can be read.
bool isReadable(uintptr_t address, size_t size);

} // namespace platform::crash
