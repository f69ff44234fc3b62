#include "platform/crash/ExceptionDispatcher.h"

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include "platform/crash/SafeMemoryReader.h"
#include "platform/crash/SignalExceptionMap.h"
#include "platform/crash/ThreadSignalStack.h"

namespace platform::crash {
namespace {

constexpr size_t kCrashSignalCount = std::size(kCrashSignals);

// Constant-initialised: the runtime installs its filter during static
// initialisation, possibly before this file's dynamic initialisers would run.
constinit std::atomic<ExceptionFilter> gUnhandledFilter{nullptr};
constinit VectoredHandlerList gVectoredHandlers;
constinit std::mutex gInstallMutex;
constinit std::atomic<bool> gSignalHandlersInstalled{false};
constinit struct sigaction gPreviousActions[kCrashSignalCount] = {};

// One guarded block (tryExcept) on the thread's chain, innermost first.
struct GuardFrame
{
    sigjmp_buf jump;
    GuardFrame* outer = nullptr;
    GuardedFilter filter = nullptr;
    void* filterContext = nullptr;
    int dispatchDepth = 0; // the thread's nesting depth when the block began
    int askedByDepth = 0;  // nonzero: asked by the dispatch of that depth, still running
};

// Initial-exec: read inside the signal handler, where the lazy allocation of a
// dynamic thread-local block must not happen.
#define QV_SIGNAL_SAFE_TLS __attribute__((tls_model("initial-exec")))
thread_local GuardFrame* tInnermostGuard QV_SIGNAL_SAFE_TLS = nullptr;
thread_local int tDispatchDepth QV_SIGNAL_SAFE_TLS = 0;

enum class DispatchOutcome { continueExecution, defaultHandling, endProcess };

[[noreturn]] void endProcessWithSignal(int signalNumber)
{
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signalNumber, &defaultAction, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    ::syscall(SYS_tgkill, ::getpid(), static_cast<pid_t>(currentThreadId()), signalNumber);
    // Every crash signal's default action ends the process; this is a last resort.
    ::_exit(128 + signalNumber);
}

// Step 2: the guarded blocks. Answers continue execution or continue search; an
// execute-handler answer leaves through the guarded block and does not return.
int32_t dispatchToGuardedBlocks(ExceptionPointers* pointers)
{
    const int depth = tDispatchDepth;
    auto releaseAsked = [depth] {
        for (GuardFrame* frame = tInnermostGuard; frame != nullptr; frame = frame->outer) {
            if (frame->askedByDepth == depth) frame->askedByDepth = 0;
        }
    };
    int32_t answer = kExceptionContinueSearch;
    for (GuardFrame* frame = tInnermostGuard; frame != nullptr; frame = frame->outer) {
        if (frame->askedByDepth != 0) continue;
        frame->askedByDepth = depth;
        int32_t verdict = kExceptionContinueSearch;
        try {
            verdict = frame->filter(frame->filterContext, pointers);
        } catch (...) {
            releaseAsked();
            throw;
        }
        if (verdict > 0) {
            // Every frame asked so far lies inside this one and is left with it.
            tInnermostGuard = frame->outer;
            tDispatchDepth = frame->dispatchDepth;
            siglongjmp(frame->jump, 1);
        }
        if (verdict < 0) {
            answer = kExceptionContinueExecution;
            break;
        }
    }
    releaseAsked();
    return answer;
}

DispatchOutcome dispatchException(ExceptionPointers* pointers)
{
    if (gVectoredHandlers.dispatch(pointers) == kExceptionContinueExecution) {
        return DispatchOutcome::continueExecution;
    }
    if (dispatchToGuardedBlocks(pointers) == kExceptionContinueExecution) {
        return DispatchOutcome::continueExecution;
    }
    const ExceptionFilter filter = gUnhandledFilter.load(std::memory_order_acquire);
    if (filter == nullptr) return DispatchOutcome::defaultHandling;
    const int32_t verdict = filter(pointers);
    if (verdict < 0) return DispatchOutcome::continueExecution;
    if (verdict > 0) return DispatchOutcome::endProcess;
    return DispatchOutcome::defaultHandling;
}

// A handler asked to continue an exception that cannot be: report that as an
// exception of its own (a guarded block may still take control), then end.
[[noreturn]] void refuseContinuation(const ExceptionPointers& original, int endSignal)
{
    ExceptionRecord record{};
    record.code = kExceptionNoncontinuableException;
    record.flags = kExceptionNoncontinuable;
    record.address = original.exceptionRecord->address;
    ThreadContext context = *original.contextRecord;
    ExceptionPointers pointers{&record, &context, original.threadId, original.threadStack};
    dispatchException(&pointers);
    endProcessWithSignal(endSignal);
}

size_t crashSignalIndex(int signalNumber)
{
    for (size_t index = 0; index < kCrashSignalCount; ++index) {
        if (kCrashSignals[index] == signalNumber) return index;
    }
    return kCrashSignalCount;
}

// The default handling of a fault: the handler installed before ours, if any,
// else the signal's default action.
void passToPreviousHandler(int signalNumber, siginfo_t* info, void* signalContext)
{
    const size_t index = crashSignalIndex(signalNumber);
    if (index < kCrashSignalCount) {
        const struct sigaction& previous = gPreviousActions[index];
        if ((previous.sa_flags & SA_SIGINFO) != 0) {
            if (previous.sa_sigaction != nullptr) {
                previous.sa_sigaction(signalNumber, info, signalContext);
                return;
            }
        } else if (previous.sa_handler == SIG_IGN && info->si_code <= 0) {
            return; // a signal sent by a process that was ignored before us stays ignored
        } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
            previous.sa_handler(signalNumber);
            return;
        }
    }
    endProcessWithSignal(signalNumber);
}

void onCrashSignal(int signalNumber, siginfo_t* info, void* rawContext)
{
    const int savedErrno = errno;
    if (++tDispatchDepth > kMaxNestedDispatch) endProcessWithSignal(signalNumber);

    ucontext_t& signalContext = *static_cast<ucontext_t*>(rawContext);
    ExceptionRecord record;
    ThreadContext context;
    const StackBounds stack = currentThreadStackBounds();
    translateSignal(signalNumber, *info, signalContext, stack, currentThreadStackGuardSize(), record, context);
    ExceptionPointers pointers{&record, &context, currentThreadId(), stack};

    switch (dispatchException(&pointers)) {
    case DispatchOutcome::continueExecution:
        if ((record.flags & kExceptionNoncontinuable) != 0) refuseContinuation(pointers, signalNumber);
        applyContextToSignal(context, signalContext);
        break;
    case DispatchOutcome::endProcess:
        endProcessWithSignal(signalNumber);
    case DispatchOutcome::defaultHandling:
        passToPreviousHandler(signalNumber, info, rawContext);
        break;
    }
    --tDispatchDepth;
    errno = savedErrno;
}

void installSignalHandlers()
{
    if (gSignalHandlersInstalled.load(std::memory_order_acquire)) return;
    std::lock_guard lock(gInstallMutex);
    if (gSignalHandlersInstalled.load(std::memory_order_relaxed)) return;

    prepareCurrentThreadForCrashes();
    // Resolve what the handler calls now, not on its first use inside a fault.
    unsigned char probe = 0;
    readMemory(reinterpret_cast<uintptr_t>(&probe), &probe, 1);
    currentThreadId();

    struct sigaction action {};
    action.sa_sigaction = onCrashSignal;
    // SA_NODEFER: a fault inside a filter must reach the handler again (to be
    // reported as a nested crash) instead of killing the process unreported.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (size_t index = 0; index < kCrashSignalCount; ++index) {
        ::sigaction(kCrashSignals[index], &action, &gPreviousActions[index]);
    }
    gSignalHandlersInstalled.store(true, std::memory_order_release);
}

} // namespace

ExceptionFilter setUnhandledExceptionFilter(ExceptionFilter filter)
{
    installSignalHandlers();
    return gUnhandledFilter.exchange(filter, std::memory_order_acq_rel);
}

ExceptionFilter currentUnhandledExceptionFilter()
{
    return gUnhandledFilter.load(std::memory_order_acquire);
}

uint64_t addVectoredExceptionHandler(bool first, VectoredExceptionHandler handler)
{
    installSignalHandlers();
    return gVectoredHandlers.add(first, handler);
}

bool removeVectoredExceptionHandler(uint64_t handle)
{
    return gVectoredHandlers.remove(handle);
}

__attribute__((noinline)) void raiseException(uint32_t code, uint32_t flags, uint32_t argumentCount,
                                              const uintptr_t* arguments)
{
    ExceptionRecord record;
    record.code = code;
    record.flags = flags & kExceptionNoncontinuable;
    if (arguments == nullptr) argumentCount = 0;
    record.parameterCount = argumentCount < kExceptionMaximumParameters ? argumentCount : kExceptionMaximumParameters;
    for (uint32_t index = 0; index < record.parameterCount; ++index) record.parameters[index] = arguments[index];

    // The caller's state right after the call: its return address, its frame, and
    // the stack pointer as it will be once this frame is gone.
    ThreadContext context;
    ucontext_t captured;
    if (::getcontext(&captured) == 0) contextFromSignal(captured, context);
    const auto* frame = static_cast<const uint64_t*>(__builtin_frame_address(0));
    context.rip = reinterpret_cast<uint64_t>(__builtin_return_address(0));
    context.rbp = frame[0];
    context.rsp = reinterpret_cast<uint64_t>(frame + 2);
    context.trapNumber = 0;
    context.errorCode = 0;
    context.faultAddress = 0;
    record.address = static_cast<uintptr_t>(context.rip);

    if (++tDispatchDepth > kMaxNestedDispatch) endProcessWithSignal(SIGABRT);
    ExceptionPointers pointers{&record, &context, currentThreadId(), currentThreadStackBounds()};
    DispatchOutcome outcome = DispatchOutcome::defaultHandling;
    try {
        outcome = dispatchException(&pointers);
    } catch (...) {
        // A handler left by a C++ exception (test code does that to unwind).
        --tDispatchDepth;
        throw;
    }
    if (outcome != DispatchOutcome::continueExecution) endProcessWithSignal(SIGABRT);
    if ((record.flags & kExceptionNoncontinuable) != 0) refuseContinuation(pointers, SIGABRT);
    --tDispatchDepth;
}

bool runGuardedBlock(GuardedBody body, void* bodyContext, GuardedFilter filter, void* filterContext)
{
    installSignalHandlers(); // so that a fault in the body reaches the filter
    GuardFrame frame;
    frame.outer = tInnermostGuard;
    frame.filter = filter;
    frame.filterContext = filterContext;
    frame.dispatchDepth = tDispatchDepth;
    // Saving the signal mask: leaving a signal handler this way must restore the
    // mask the body ran with.
    if (sigsetjmp(frame.jump, 1) != 0) return true;
    tInnermostGuard = &frame;
    try {
        body(bodyContext);
    } catch (...) {
        tInnermostGuard = frame.outer;
        throw;
    }
    tInnermostGuard = frame.outer;
    return false;
}

} // namespace platform::crash
