#pragma once
// The bytes the process's heap has handed out and not yet got back, for tests
// that bound what a reader of outside bytes keeps: glibc's allocator statistics,
// or the sanitizer's allocator under AddressSanitizer (which replaces malloc).
// Other threads allocating at the same time show up in it: measure around work
// done on the calling thread, with a bound that leaves room for them.

#include <cstddef>

namespace qvtest {

std::size_t heapBytesInUse();

} // namespace qvtest
