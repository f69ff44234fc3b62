#pragma once
// The bytes the process's heap has handed out and not yet got back, for tests
// and fuzz targets that bound what a reader of outside bytes keeps rather than
// only what it hands on: glibc's allocator statistics, or the sanitizer's
// allocator under AddressSanitizer (which replaces malloc). Other threads
// allocating at the same time show up in it: measure around work done on the
// calling thread, with a bound that leaves room for them.

#include <cstddef>

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define QV_HEAP_IN_USE_FROM_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_HEAP_IN_USE_FROM_SANITIZER 1
#endif
#endif

#if defined(QV_HEAP_IN_USE_FROM_SANITIZER)
// The sanitizer runtime's allocator statistics (GCC ships no header for them).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace qvtest {

inline std::size_t heapBytesInUse()
{
#if defined(QV_HEAP_IN_USE_FROM_SANITIZER)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

} // namespace qvtest
