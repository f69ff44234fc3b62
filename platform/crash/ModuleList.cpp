/*
 * Reports loaded modules from the dynamic loader's list. Each public call packs its arguments into
 * a request struct, dl_iterate_phdr calls the matching callback once per module, and the callback
 * fills a ModuleInfo through describe. The first module the loader reports is taken as the
 * executable, and its path comes from /proc/self/exe instead of the loader's name. executablePath
 * reads that path once into a static buffer guarded by a three-state atomic.
 */
#include "platform/crash/ModuleList.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace platform::crash {
namespace {

// Spans are widened to whole 4096-byte pages: a segment from 0x401234 to 0x402001 gives base
// 0x401000 and end 0x403000.
constexpr uintptr_t kPageMask = ~static_cast<uintptr_t>(4095);

// The executable's path, read on first use; 0 not read yet, 1 being read, 2 done.
char gExecutablePath[kModulePathCapacity];
std::atomic<int> gExecutablePathState{0};

// Reads the executable's path into target (kModulePathCapacity bytes), terminated;
// empty when it cannot be read.
void readExecutablePath(char* target)
{
    // readlink writes no terminator and answers -1 on failure, so one byte is kept for the
    // terminator and a failure leaves an empty string; a longer path is cut.
    const ssize_t length = ::readlink("/proc/self/exe", target, kModulePathCapacity - 1);
    target[length > 0 ? length : 0] = '\0';
}

void copyPath(char* target, const char* source)
{
    const size_t length = ::strnlen(source, kModulePathCapacity - 1);
    ::memcpy(target, source, length);
    target[length] = '\0';
}

// The span of a module's PT_LOAD segments.
bool loadedSpan(const dl_phdr_info& info, uintptr_t& start, uintptr_t& end)
{
    bool found = false;
    // The span runs from the lowest segment start to the highest segment end, each start being the
    // load bias dlpi_addr plus the segment's virtual address.
    for (ElfW(Half) index = 0; index < info.dlpi_phnum; ++index) {
        const ElfW(Phdr)& header = info.dlpi_phdr[index];
        if (header.p_type != PT_LOAD) continue;
        const uintptr_t segmentStart = info.dlpi_addr + header.p_vaddr;
        const uintptr_t segmentEnd = segmentStart + header.p_memsz;
        if (!found || segmentStart < start) start = segmentStart;
        if (!found || segmentEnd > end) end = segmentEnd;
        found = true;
    }
    start &= kPageMask;
    end = (end + 4095) & kPageMask;
    return found;
}

bool containsAddress(const dl_phdr_info& info, uintptr_t address)
{
    for (ElfW(Half) index = 0; index < info.dlpi_phnum; ++index) {
        const ElfW(Phdr)& header = info.dlpi_phdr[index];
        if (header.p_type != PT_LOAD) continue;
        const uintptr_t segmentStart = info.dlpi_addr + header.p_vaddr;
        // Comparing the offset with p_memsz, instead of adding p_memsz to the start, cannot
        // overflow; the segment end is exclusive.
        if (address >= segmentStart && address - segmentStart < header.p_memsz) return true;
    }
    return false;
}

void describe(const dl_phdr_info& info, bool isExecutable, ModuleInfo& module)
{
    uintptr_t start = 0;
    uintptr_t end = 0;
    // The result is not checked: a module without PT_LOAD segments keeps start and end at zero and
    // is reported with base 0 and size 0.
    loadedSpan(info, start, end);
    module.base = start;
    module.size = end - start;
    if (isExecutable) {
        readExecutablePath(module.path);
    } else {
        copyPath(module.path, info.dlpi_name != nullptr ? info.dlpi_name : "");
    }
}

struct ListRequest
{
    ModuleInfo* modules;
    size_t capacity;
    size_t count;
};

int listOne(dl_phdr_info* info, size_t, void* data)
{
    auto& request = *static_cast<ListRequest*>(data);
    if (request.count < request.capacity) {
        describe(*info, request.count == 0, request.modules[request.count]);
    }
    ++request.count;
    return 0;
}

struct VisitRequest
{
    ModuleVisitor visitor;
    void* context;
    size_t index;
    ModuleInfo module;
};

int visitOne(dl_phdr_info* info, size_t, void* data)
{
    auto& request = *static_cast<VisitRequest*>(data);
    // The same ModuleInfo is refilled for every module, so the visitor must copy whatever it keeps
    // past its call; a false answer returns 1, which stops the iteration.
    describe(*info, request.index++ == 0, request.module);
    return request.visitor(request.module, request.context) ? 0 : 1;
}

struct FindRequest
{
    uintptr_t address;
    ModuleInfo* module;
    size_t index;
    bool found;
};

int findOne(dl_phdr_info* info, size_t, void* data)
{
    auto& request = *static_cast<FindRequest*>(data);
    // The index advances for every module, matching or not, so isExecutable is true only for the
    // loader's first module.
    const bool isExecutable = request.index++ == 0;
    if (!containsAddress(*info, request.address)) return 0;
    describe(*info, isExecutable, *request.module);
    request.found = true;
    return 1;
}

} // namespace

const char* executablePath()
{
    int state = gExecutablePathState.load(std::memory_order_acquire);
    if (state == 2) return gExecutablePath;
    int expected = 0;
    // Only the thread that moves the state from 0 to 1 reads the path, and the release store of 2
    // publishes the buffer.
    if (gExecutablePathState.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
        readExecutablePath(gExecutablePath);
        gExecutablePathState.store(2, std::memory_order_release);
        return gExecutablePath;
    }
    // Another thread is reading it (or this thread, interrupted by a signal): wait
    // briefly for it, never on a lock.
    const timespec pause{0, 1000000};
    // Polls at most 1000 times with 1 ms pauses, about a second; a signal handler that interrupted
    // its own thread mid-read gets an empty string instead of waiting forever, while later calls
    // may still get the path.
    for (int attempt = 0; attempt < 1000 && gExecutablePathState.load(std::memory_order_acquire) != 2; ++attempt) {
        ::nanosleep(&pause, nullptr);
    }
    return gExecutablePathState.load(std::memory_order_acquire) == 2 ? gExecutablePath : "";
}

size_t listModules(ModuleInfo* modules, size_t capacity)
{
    // A null buffer counts as capacity 0, so the call only counts modules.
    ListRequest request{modules, modules != nullptr ? capacity : 0, 0};
    ::dl_iterate_phdr(listOne, &request);
    return request.count;
}

void visitModules(ModuleVisitor visitor, void* context)
{
    if (visitor == nullptr) return;
    VisitRequest request{visitor, context, 0, {}};
    ::dl_iterate_phdr(visitOne, &request);
}

bool findModule(uintptr_t address, ModuleInfo& module)
{
    FindRequest request{address, &module, 0, false};
    ::dl_iterate_phdr(findOne, &request);
    return request.found;
}

bool findSymbol(uintptr_t address, SymbolInfo& symbol)
{
    Dl_info info{};
    // dladdr answers 0 when no loaded object contains the address, and leaves dli_sname null when
    // it finds no symbol.
    if (::dladdr(reinterpret_cast<void*>(address), &info) == 0 || info.dli_sname == nullptr) return false;
    symbol.address = reinterpret_cast<uintptr_t>(info.dli_saddr);
    const size_t length = ::strnlen(info.dli_sname, kSymbolNameCapacity - 1);
    ::memcpy(symbol.name, info.dli_sname, length);
    symbol.name[length] = '\0';
    return true;
}

} // namespace platform::crash

