/*
 * Writes a crash to a descriptor in the dump layout: the header, then, when there is an exception,
 * its exception, context and stack streams, then one stream per module, then the end marker. All
 * output goes through DumpOutput, which retries interrupted and partial writes and keeps the first
 * failure as a Win32 error. After that failure every later write is dropped, so writeCrashDump
 * only has to report that error. Stack bytes are copied through readMemory in page-sized chunks on
 * the stack, with unreadable bytes written as zero.
 */
#include "platform/crash/CrashDumpWriter.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "platform/crash/CrashDumpFormat.h"
#include "platform/crash/ModuleList.h"
#include "platform/crash/SafeMemoryReader.h"
#include "platform/crash/Win32Errors.h"
#include "platform/win32/Win32ErrorFromErrno.h"

namespace platform::crash {
namespace {

// A failed write of the dump as a file write on Windows answers it: a file that
// may grow no further is a full disk, a descriptor that would block is short of
// resources, and a device error or a failure without a closer Win32 number is a
// write fault. No allocation, so the signal handler may call it.
int32_t writeErrorFromErrno(int error)
{
    switch (error) {
    case EFBIG:
        return kErrorDiskFull;
    case EAGAIN:
        return kErrorNoSystemResources;
    case EIO:
        return kErrorWriteFault;
    default:
        break;
    }
    // Errors without a case above fall back to the shared translation, and its generic failure
    // becomes a write fault.
    const win32::Win32Error translated = win32::win32ErrorFromErrno(error);
    return translated == win32::kErrorGenFailure ? kErrorWriteFault : static_cast<int32_t>(translated);
}

class DumpOutput
{
public:
    explicit DumpOutput(int fd) : _fd(fd) {}
    DumpOutput(const DumpOutput&) = delete;
    DumpOutput& operator=(const DumpOutput&) = delete;

    bool failed() const { return _error != kErrorSuccess; }
    int32_t error() const { return _error; }

    void write(const void* data, size_t size)
    {
        const char* bytes = static_cast<const char*>(data);
        // The failure is sticky: once _error is set, this and every later write returns at once.
        while (!failed() && size > 0) {
            const ssize_t written = ::write(_fd, bytes, size);
            // An interrupted write is retried with the same bytes.
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                // A write that returns 0 for a nonzero size goes through the translation as
                // ENOSPC.
                _error = writeErrorFromErrno(written < 0 ? errno : ENOSPC);
                return;
            }
            // A partial write advances past the bytes taken and loops for the rest.
            bytes += written;
            size -= static_cast<size_t>(written);
        }
    }

    void writeStreamHeader(dump::StreamType type, uint64_t size)
    {
        const dump::StreamHeader header{type, 0, size};
        write(&header, sizeof header);
    }

private:
    int _fd;
    int32_t _error = kErrorSuccess;
};

uint64_t nowUnixMs()
{
    // Zeroed first, so a failed clock_gettime gives time 0.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Example: tv_sec 2 and tv_nsec 345678901 give 2000 + 345 = 2345 ms.
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

void writeException(DumpOutput& output, const ExceptionRecord& record)
{
    // Zero-initialised, so the reserved field and every parameter slot past the count are written
    // as 0.
    dump::DumpException exception{};
    exception.code = record.code;
    exception.flags = record.flags;
    exception.address = record.address;
    exception.parameterCount = record.parameterCount;
    for (uint32_t index = 0; index < record.parameterCount && index < kExceptionMaximumParameters; ++index) {
        exception.parameters[index] = record.parameters[index];
    }
    output.writeStreamHeader(dump::kStreamException, sizeof exception);
    output.write(&exception, sizeof exception);
}

void writeContext(DumpOutput& output, const ThreadContext& context)
{
    // Same register order as DumpContext and the reader's toContext.
    const dump::DumpContext registers{{context.rax, context.rbx, context.rcx, context.rdx, context.rsi,
                                       context.rdi, context.rbp, context.rsp, context.r8, context.r9,
                                       context.r10, context.r11, context.r12, context.r13, context.r14,
                                       context.r15, context.rip, context.eflags, context.trapNumber,
                                       context.errorCode, context.faultAddress}};
    output.writeStreamHeader(dump::kStreamContext, sizeof registers);
    output.write(&registers, sizeof registers);
}

// The stack range to dump: from just below the stack pointer up to the top of
// the stack, at most kDumpStackLimit bytes. Without known bounds, up to the first
// unreadable page.
void stackRange(const ExceptionPointers& pointers, uintptr_t& start, uintptr_t& end)
{
    const uintptr_t stackPointer = pointers.contextRecord->rsp;
    const StackBounds& bounds = pointers.threadStack;
    // Clamped at 0 so that a stack pointer below 128 cannot wrap. Example: rsp 0x7ffc1000 gives
    // start 0x7ffc0f80.
    start = stackPointer > kDumpRedZone ? stackPointer - kDumpRedZone : 0;
    // A stack overflow leaves the stack pointer a little below the stack.
    const bool nearStack = bounds.known() && stackPointer < bounds.high &&
                           stackPointer + kDumpStackLimit >= bounds.low;
    // Example: low 0x1000000, high 0x1100000, rsp 0x10ff000 give start 0x10fef80; high - start is
    // 0x1080, under the limit, so end = high. If rsp is just below low, start is raised to low.
    if (nearStack) {
        if (start < bounds.low) start = bounds.low;
        end = bounds.high - start > kDumpStackLimit ? start + kDumpStackLimit : bounds.high;
        return;
    }
    // Without bounds, each pass probes one byte at end and then moves end to the next 4096-byte
    // boundary, capped at start + kDumpStackLimit. Example: start 0x7000f80 probes there, then end
    // becomes 0x7001000, and so on. The first unreadable probe stops the walk with end at that
    // page.
    constexpr uintptr_t kStep = 4096;
    end = start;
    while (end - start < kDumpStackLimit) {
        const uintptr_t pageEnd = (end & ~(kStep - 1)) + kStep;
        if (!isReadable(end, 1)) break;
        end = pageEnd - start > kDumpStackLimit ? start + kDumpStackLimit : pageEnd;
    }
}

void writeStack(DumpOutput& output, const ExceptionPointers& pointers)
{
    uintptr_t start = 0;
    uintptr_t end = 0;
    stackRange(pointers, start, end);
    // Nothing readable means no stack stream at all.
    if (end <= start) return;
    const uint64_t address = start;
    // The size is declared before any bytes are read, so unreadable bytes must still be written
    // (as zeros) to keep the stream that long.
    output.writeStreamHeader(dump::kStreamStack, sizeof address + (end - start));
    output.write(&address, sizeof address);
    unsigned char chunk[4096];
    for (uintptr_t at = start; at < end && !output.failed();) {
        const size_t size = end - at < sizeof chunk ? end - at : sizeof chunk;
        // readMemory answers how many bytes it copied; the rest of the chunk is zeroed.
        const size_t copied = readMemory(at, chunk, size);
        ::memset(chunk + copied, 0, size - copied);
        output.write(chunk, size);
        at += size;
    }
}

// Callback for visitModules, with the DumpOutput as its context; it answers false once output has
// failed.
bool writeModule(const ModuleInfo& module, void* context)
{
    auto& output = *static_cast<DumpOutput*>(context);
    // The path is bounded by kModulePathCapacity, so a path with no terminator stops at the
    // capacity, and no terminator is written.
    const size_t pathLength = ::strnlen(module.path, kModulePathCapacity);
    const dump::DumpModule entry{module.base, module.size};
    output.writeStreamHeader(dump::kStreamModule, sizeof entry + pathLength);
    output.write(&entry, sizeof entry);
    output.write(module.path, pathLength);
    return !output.failed();
}

} // namespace

int32_t writeCrashDump(int fd, const ExceptionPointers* pointers)
{
    if (fd < 0) return kErrorInvalidHandle;
    // The exception streams need the pointers and both records; otherwise the dump holds only
    // modules, with threadId 0.
    const bool withException =
        pointers != nullptr && pointers->exceptionRecord != nullptr && pointers->contextRecord != nullptr;

    DumpOutput output(fd);
    dump::FileHeader header{};
    ::memcpy(header.magic, dump::kMagic, sizeof header.magic);
    header.version = dump::kVersion;
    header.architecture = dump::kArchitectureX8664;
    header.processId = static_cast<uint32_t>(::getpid());
    header.threadId = withException ? pointers->threadId : 0;
    header.timeUnixMs = nowUnixMs();
    // The header is written even if it fails; the failure is kept and stops the later sections.
    output.write(&header, sizeof header);

    if (withException) {
        writeException(output, *pointers->exceptionRecord);
        writeContext(output, *pointers->contextRecord);
        writeStack(output, *pointers);
    }
    if (!output.failed()) visitModules(writeModule, &output);
    // The end marker goes out only after every earlier write succeeded, so the reader sees a
    // failed dump as "missing end marker".
    if (!output.failed()) output.writeStreamHeader(dump::kStreamEnd, 0);
    return output.error();
}

} // namespace platform::crash
