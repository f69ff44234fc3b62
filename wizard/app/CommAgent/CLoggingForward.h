#pragma once
// Installs and removes the process's one log forwarder (CLogForwarder) in the
// runtime logger.
//
// Every thread that logs keeps its own reference to the installed record sink
// until its next log call (runtime/Shared/Debugging/QvLogger.cpp), so an idle
// thread may hold it for ever. The runtime therefore holds a small gate, not the
// forwarder: uninstall closes the gate (later calls through a stale reference
// return at once), waits until the calls inside it have left and then deletes
// the forwarder; the gate itself lives on until the last thread lets go of it.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"

class ILoggingService;

class CLoggingForward
{
public:
    CLoggingForward() = delete;

    // Makes the forwarder over the target and installs it, handing it the
    // runtime's early records first (then the runtime stops keeping them).
    // eNoError; eBadParameter (2005) for a null target; eBadStatus (2019) when a
    // forwarder is installed; the runtime's refusal (eExists while another sink
    // holds its place, eNotInitialized without a logger) with context, the
    // forwarder then dropped.
    static QvResult install(const std::shared_ptr<ILoggingService>& target);
    // Removes the forwarder, waits for the log calls inside it to return, and
    // deletes it (its queued records are handed on first). eNoError;
    // eNotInitialized (2007) without a forwarder.
    static QvResult uninstall();
    // Waits up to ms until the records the installed forwarder has accepted are
    // handed to its logging service; eNoError, also without a forwarder; the
    // worker's failure (a time-out) otherwise.
    static QvResult flush(uint32 ms);
    // Sets the installed forwarder's switches; nothing without one. eNoError.
    static QvResult setFlags(bool debug, bool stat, bool statDb);
};
