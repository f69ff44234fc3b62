#include "platform/crash/SafeMemoryReader.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace platform::crash {
namespace {

// /proc/self/mem, opened the first time process_vm_readv is refused (seccomp
// profiles of some containers forbid it). -1 until then.
std::atomic<int> gProcMemFd{-1};

int procMemFd()
{
    int fd = gProcMemFd.load(std::memory_order_acquire);
    if (fd >= 0) return fd;
    const int opened = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (opened < 0) return -1;
    int expected = -1;
    if (!gProcMemFd.compare_exchange_strong(expected, opened, std::memory_order_acq_rel)) {
        ::close(opened);
        return expected;
    }
    return opened;
}

std::atomic<bool> gUseProcMem{false};

// One kernel copy; answers the bytes copied, or -1 with errno.
ssize_t copyOnce(uintptr_t address, void* buffer, size_t size)
{
    if (!gUseProcMem.load(std::memory_order_relaxed)) {
        iovec local{buffer, size};
        iovec remote{reinterpret_cast<void*>(address), size};
        const ssize_t copied = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
        if (copied >= 0 || (errno != ENOSYS && errno != EPERM)) return copied;
        gUseProcMem.store(true, std::memory_order_relaxed);
    }
    const int fd = procMemFd();
    if (fd < 0) return -1;
    // Addresses above the off_t range are in kernel space: never readable.
    if (address > static_cast<uintptr_t>(INT64_MAX) - size) return -1;
    return ::pread(fd, buffer, size, static_cast<off_t>(address));
}

} // namespace

size_t readMemory(uintptr_t address, void* buffer, size_t size)
{
    const int savedErrno = errno;
    size_t total = 0;
    while (total < size) {
        const ssize_t copied =
            copyOnce(address + total, static_cast<char*>(buffer) + total, size - total);
        if (copied < 0 && errno == EINTR) continue;
        if (copied <= 0) break;
        total += static_cast<size_t>(copied);
    }
    errno = savedErrno;
    return total;
}

bool isReadable(uintptr_t address, size_t size)
{
    if (size == 0) return true;
    if (address + size < address) return false;
    // Readability changes only at page boundaries: one byte per page answers for it.
    // 4096 is the smallest page size, so stepping by it never skips a page.
    constexpr uintptr_t kStep = 4096;
    const uintptr_t lastPage = (address + size - 1) & ~(kStep - 1);
    unsigned char probe = 0;
    for (uintptr_t page = address & ~(kStep - 1);; page += kStep) {
        const uintptr_t at = page < address ? address : page;
        if (readMemory(at, &probe, 1) != 1) return false;
        if (page == lastPage) return true;
    }
}

} // namespace platform::crash
