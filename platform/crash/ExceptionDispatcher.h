#pragma once
// Exception dispatch with the Windows order and dispositions, for faults (fault
// signals, translated by SignalExceptionMap) and software exceptions
// (raiseException):
//   1. the first-chance (vectored) handlers, in list order; one that answers
//      continue execution resumes the thread at once;
//   2. the guarded blocks of the raising thread (tryExcept), innermost first:
//      their filter answers continue execution (resume), continue search (ask the
//      next block) or execute handler (leave the guarded block: tryExcept returns
//      true);
//   3. the unhandled-exception filter: continue execution resumes the thread,
//      execute handler ends the process, continue search hands the exception to
//      the default handling, which ends the process too.
// A fault resumes at the faulting instruction, with the registers as the handler
// left them in the context; a software exception resumes after raiseException.
// Continuing a non-continuable exception raises kExceptionNoncontinuableException
// (dispatched like any other) and then ends the process.
//
// Ending the process: a fault ends by its own signal with the default action, so
// a parent sees "killed by SIGSEGV"; a software exception ends by SIGABRT. The
// default handling of a fault first offers it to the handler that was installed
// for the signal before ours (a sanitizer's, for example). Neither way runs
// atexit handlers or static destructors, as with a process ended by an unhandled
// exception.
//
// The dispatch itself allocates nothing and takes no lock, so a fault in the
// middle of malloc can still be reported; what the handlers and filters do is up
// to them. A fault inside a handler or filter is dispatched again on the same
// thread (the nested dispatch skips the guarded blocks whose filters are running);
// beyond kMaxNestedDispatch nested dispatches the process ends at once.
// A handler or filter of a software exception may leave by a C++ exception: it
// propagates out of raiseException and the enclosing tryExcept calls, which stay
// consistent. In the dispatch of a fault (inside a signal handler) none may throw.

#include <cstdint>
#include <type_traits>

#include "platform/crash/ExceptionRecord.h"
#include "platform/crash/VectoredHandlerList.h"

namespace platform::crash {

// An unhandled-exception filter (LPTOP_LEVEL_EXCEPTION_FILTER).
using ExceptionFilter = int32_t (*)(ExceptionPointers* pointers);

inline constexpr int kMaxNestedDispatch = 4;

// Installs the filter and answers the one it replaces (null at first). The first
// filter or vectored handler installs the process-wide signal handlers (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT; run on the alternate stack of a
// prepared thread) and prepares the calling thread (ThreadSignalStack.h). Null
// removes the filter: exceptions then go straight to the default handling.
ExceptionFilter setUnhandledExceptionFilter(ExceptionFilter filter);

// The filter installed now, or null.
ExceptionFilter currentUnhandledExceptionFilter();

// Adds a first-chance handler, first or last in the list; answers the handle for
// removeVectoredExceptionHandler, or 0 when the handler is null or 16 are already
// installed.
uint64_t addVectoredExceptionHandler(bool first, VectoredExceptionHandler handler);

// Removes a handler added before; false for an unknown handle.
bool removeVectoredExceptionHandler(uint64_t handle);

// Raises a software exception on the calling thread. flags: kExceptionNoncontinuable
// or 0 (other bits are dropped); at most kExceptionMaximumParameters arguments are
// kept. The record's address and the context are those of the caller, at the
// point right after the call, so that a stack walk from the context starts in the
// caller. Returns when the exception is continued; otherwise a guarded block takes
// control or the process ends.
void raiseException(uint32_t code, uint32_t flags, uint32_t argumentCount, const uintptr_t* arguments);

// Runs a guarded block: calls body(); an exception raised in it on this thread, a
// fault included, is offered to filter(ExceptionPointers*) in dispatch step 2
// (the first guarded block installs the signal handlers too). Answers true when the
// filter answered execute handler (the body was left at the point of the
// exception), false when the body returned normally.
// Leaving the body this way skips the destructors of objects in the body and in
// the functions it called, as a structured exception handler does: keep the body
// free of objects that must be destroyed, or answer execute handler only for
// exceptions raised where nothing is pending.
template <typename Body, typename Filter>
bool tryExcept(Body&& body, Filter&& filter);

// Not for direct use: the untyped core of tryExcept.
using GuardedBody = void (*)(void* context);
using GuardedFilter = int32_t (*)(void* context, ExceptionPointers* pointers);
bool runGuardedBlock(GuardedBody body, void* bodyContext, GuardedFilter filter, void* filterContext);

template <typename Body, typename Filter>
bool tryExcept(Body&& body, Filter&& filter)
{
    using BodyType = std::remove_reference_t<Body>;
    using FilterType = std::remove_reference_t<Filter>;
    GuardedBody runBody = [](void* context) { (*static_cast<BodyType*>(context))(); };
    GuardedFilter runFilter = [](void* context, ExceptionPointers* pointers) -> int32_t {
        return static_cast<int32_t>((*static_cast<FilterType*>(context))(pointers));
    };
    return runGuardedBlock(runBody, const_cast<void*>(static_cast<const void*>(&body)), runFilter,
                           const_cast<void*>(static_cast<const void*>(&filter)));
}

} // namespace platform::crash
