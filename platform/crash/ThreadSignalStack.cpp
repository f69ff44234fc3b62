#include "platform/crash/ThreadSignalStack.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/crash/Win32Errors.h"

namespace platform::crash {
namespace {

// Trivially constructed and initial-exec, so the signal handler can read them
// without running an initialiser or allocating a dynamic thread-local block.
thread_local StackBounds tStackBounds __attribute__((tls_model("initial-exec")));
thread_local size_t tStackGuardSize __attribute__((tls_model("initial-exec"))) = 0;

// Owns the thread's alternate stack; its destructor runs on the thread as it ends.
class AlternateStack
{
public:
    AlternateStack() = default;
    AlternateStack(const AlternateStack&) = delete;
    AlternateStack& operator=(const AlternateStack&) = delete;

    ~AlternateStack()
    {
        if (_mapping == nullptr) return;
        // Put back what the thread had (another library's stack, or none).
        stack_t current{};
        if (::sigaltstack(nullptr, &current) == 0 && current.ss_sp == _stackStart()) {
            stack_t restore = _previous;
            if ((restore.ss_flags & SS_DISABLE) != 0 || restore.ss_sp == nullptr) {
                restore = stack_t{};
                restore.ss_flags = SS_DISABLE;
            }
            ::sigaltstack(&restore, nullptr);
        }
        ::munmap(_mapping, _mappingSize);
    }

    bool installed() const { return _mapping != nullptr; }

    bool install()
    {
        const size_t pageSize = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        const size_t mappingSize = kSignalStackSize + pageSize;
        void* mapping = ::mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (mapping == MAP_FAILED) return false;
        // The lowest page stays inaccessible, so an overflow of the handler's own
        // stack faults instead of running into the neighbouring mapping.
        ::mprotect(mapping, pageSize, PROT_NONE);

        stack_t stack{};
        stack.ss_sp = static_cast<char*>(mapping) + pageSize;
        stack.ss_size = kSignalStackSize;
        if (::sigaltstack(&stack, &_previous) != 0) {
            ::munmap(mapping, mappingSize);
            return false;
        }
        _mapping = mapping;
        _mappingSize = mappingSize;
        _pageSize = pageSize;
        return true;
    }

private:
    void* _stackStart() const { return static_cast<char*>(_mapping) + _pageSize; }

    void* _mapping = nullptr;
    size_t _mappingSize = 0;
    size_t _pageSize = 0;
    stack_t _previous{};
};

thread_local AlternateStack tAlternateStack;

void recordStackBounds()
{
    pthread_attr_t attributes;
    if (::pthread_getattr_np(::pthread_self(), &attributes) != 0) return;
    void* low = nullptr;
    size_t size = 0;
    size_t guard = 0;
    if (::pthread_attr_getstack(&attributes, &low, &size) == 0) {
        tStackBounds.low = reinterpret_cast<uintptr_t>(low);
        tStackBounds.high = tStackBounds.low + size;
    }
    if (::pthread_attr_getguardsize(&attributes, &guard) == 0) tStackGuardSize = guard;
    ::pthread_attr_destroy(&attributes);
}

} // namespace

int32_t prepareCurrentThreadForCrashes()
{
    if (!tStackBounds.known()) recordStackBounds();
    if (tAlternateStack.installed()) return kErrorSuccess;
    return tAlternateStack.install() ? kErrorSuccess : kErrorNotEnoughMemory;
}

StackBounds currentThreadStackBounds()
{
    return tStackBounds;
}

size_t currentThreadStackGuardSize()
{
    return tStackGuardSize;
}

uint32_t currentThreadId()
{
    return static_cast<uint32_t>(::syscall(SYS_gettid));
}

} // namespace platform::crash
