#include "runtime/Shared/Debugging/QvCrashReporter.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "platform/crash/ExceptionRecord.h"
#include "platform/crash/SignalSafeWait.h"
#include "platform/crash/ThreadSignalStack.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Debugging/QvThreadLogIdentity.h"

namespace {

constexpr std::size_t kThreadNameCapacity = 256;

// The request slot's states.
enum : uint32_t {
    kIdle = 0,      // free to be claimed
    kClaimed = 1,   // a caller fills the request
    kRequested = 2, // the reporter works on it
    kDone = 3,      // the answer is there for the caller
};

// The one request, made in advance so that a faulting thread needs no memory.
struct Request
{
    QvCrashReporter::Work work = nullptr;
    platform::crash::ExceptionRecord record;
    platform::crash::ThreadContext context;
    platform::crash::ExceptionPointers pointers;
    QvChar threadName[kThreadNameCapacity] = {};
    int32 answer = 0;
};

constinit Request gRequest;
constinit std::atomic<uint32_t> gState{kIdle};
// The process the reporter runs in: a forked child has no reporter thread.
constinit std::atomic<pid_t> gReporterProcess{0};
constinit std::mutex gStartMutex;

thread_local bool tIsReporter __attribute__((tls_model("initial-exec"))) = false;

void serveRequests()
{
    tIsReporter = true;
    platform::crash::prepareCurrentThreadForCrashes();
    for (;;) {
        const uint32_t state = gState.load(std::memory_order_acquire);
        if (state != kRequested) {
            platform::crash::waitWhileEqual(gState, state, -1);
            continue;
        }
        QvDebug::setThreadLogName(gRequest.threadName);
        gRequest.answer = gRequest.work(&gRequest.pointers);
        QvDebug::endThreadLogName();
        gState.store(kDone, std::memory_order_release);
        platform::crash::wakeAll(gState);
    }
}

void copyRequest(QvCrashReporter::Work work, const QvExceptionPointers* pointers)
{
    gRequest.work = work;
    gRequest.record = {};
    gRequest.context = {};
    gRequest.pointers = {};
    if (pointers != nullptr) {
        if (pointers->exceptionRecord != nullptr) gRequest.record = *pointers->exceptionRecord;
        if (pointers->contextRecord != nullptr) gRequest.context = *pointers->contextRecord;
        gRequest.pointers.threadId = pointers->threadId;
        gRequest.pointers.threadStack = pointers->threadStack;
    }
    gRequest.pointers.exceptionRecord = &gRequest.record;
    gRequest.pointers.contextRecord = &gRequest.context;
    QvThreadLogIdentity::copyForCrashReport(gRequest.threadName, kThreadNameCapacity);
    gRequest.answer = 0;
}

} // namespace

void QvCrashReporter::start()
{
    std::lock_guard lock(gStartMutex);
    if (gReporterProcess.load(std::memory_order_acquire) == ::getpid()) return;
    try {
        std::thread(serveRequests).detach();
    } catch (...) {
        return; // no reporter: faults are then reported on the faulting thread
    }
    gReporterProcess.store(::getpid(), std::memory_order_release);
}

QvCrashReporter::Outcome QvCrashReporter::run(Work work, const QvExceptionPointers* pointers, int64 timeoutMs,
                                              int32& answer)
{
    if (tIsReporter || gReporterProcess.load(std::memory_order_acquire) != ::getpid()) return Outcome::unavailable;
    const int64_t deadline = platform::crash::monotonicMilliseconds() + timeoutMs;
    auto timeLeft = [deadline] { return deadline - platform::crash::monotonicMilliseconds(); };

    for (;;) {
        uint32_t expected = kIdle;
        if (gState.compare_exchange_strong(expected, kClaimed, std::memory_order_acq_rel)) break;
        if (timeLeft() <= 0) return Outcome::timedOut;
        platform::crash::waitWhileEqual(gState, expected, timeLeft());
    }
    copyRequest(work, pointers);
    gState.store(kRequested, std::memory_order_release);
    platform::crash::wakeAll(gState);

    while (gState.load(std::memory_order_acquire) == kRequested) {
        // On time-out the slot stays with the reporter: a stuck reporter cannot be
        // asked again, and nobody waits longer than their own limit.
        if (timeLeft() <= 0) return Outcome::timedOut;
        platform::crash::waitWhileEqual(gState, kRequested, timeLeft());
    }
    answer = gRequest.answer;
    gState.store(kIdle, std::memory_order_release);
    platform::crash::wakeAll(gState);
    return Outcome::done;
}

bool QvCrashReporter::isReporterThread()
{
    return tIsReporter;
}
