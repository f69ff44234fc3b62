#pragma once
// The heap bytes the process holds now, for fuzz targets that bound what a
// reader keeps rather than only what it hands on: the sanitizer allocator's count
// under AddressSanitizer (libFuzzer builds, the sanitized replay), glibc's
// otherwise. Every thread's blocks count: compare with a margin.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define QV_HEAP_IN_USE_FROM_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_HEAP_IN_USE_FROM_SANITIZER 1
#endif
#endif

#if defined(QV_HEAP_IN_USE_FROM_SANITIZER)
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

namespace qvtest {

inline std::size_t heapInUse()
{
#if defined(QV_HEAP_IN_USE_FROM_SANITIZER)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

} // namespace qvtest
