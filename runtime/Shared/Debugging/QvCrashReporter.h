#pragma once
// The thread that writes crash reports for faulting threads. A fault is handled
// inside a signal handler on the faulting thread, where logging is not safe (the
// faulting code may hold the allocator's or the log cache's lock). So the handler
// copies the exception into a buffer made in advance, wakes this thread, which is
// started before any fault, and waits for its answer; the report is logged under
// the faulting thread's log name.

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Debugging/QvExceptionCodes.h"

class QvCrashReporter
{
public:
    QvCrashReporter() = delete;

    // What the reporter runs: it gets its own copy of the exception and answers a
    // filter disposition.
    using Work = int32 (*)(QvExceptionPointers* pointers);

    enum class Outcome {
        done,        // the reporter ran the work; answer holds its disposition
        unavailable, // no reporter in this process, or the caller is the reporter:
                     // the caller does the work itself
        timedOut,    // the reporter did not answer in time (busy or stuck)
    };

    // Starts the reporter thread once per process; later calls do nothing.
    static void start();

    // Hands the work and a copy of the exception to the reporter and waits up to
    // timeoutMs for the answer. One report at a time: other callers wait their turn
    // within the same time. Async-signal-safe.
    static Outcome run(Work work, const QvExceptionPointers* pointers, int64 timeoutMs, int32& answer);

    // True on the reporter thread.
    static bool isReporterThread();
};
