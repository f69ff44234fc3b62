#pragma once
// The runtime globals: one object of process lifetime, made by the program
// during static initialisation (before anything logs or crashes) and destroyed
// at exit. Its constructor, in order:
//   1. installs the registry-backed reader of the runtime settings
//      (QvRegistryRuntimeSettings) for QvDebug::readRuntimeSetting;
//   2. loads "kernel32.dll" from the system folder (a failure is only logged);
//   3. installs QvDebug's pure-call and terminate handlers, then
//      QvDebugExceptionHandler as the unhandled-exception filter, which adds the
//      first-chance handler unless DisableFirstChanceExTracking is set and
//      starts QvDebug's crash-reporter thread (Linux has no C run-time
//      invalid-parameter hook to install);
//   4. turns deadlock detection off when DisableDeadlockDetection is non-zero;
//   5. makes the API tables (QvApiTableHolder) that the OS version calls for;
//   6. starts Windows Sockets (version 1.1).
// The destructor undoes 6, removes the first-chance handler, re-installs the
// filter that was there before and deletes the API tables.

#include "runtime/Code/QvLoadLibrary.h"
#include "runtime/Shared/Debugging/QvExceptionCodes.h"

class QvFoundationGlobals
{
public:
    QvFoundationGlobals();
    ~QvFoundationGlobals();
    QvFoundationGlobals(const QvFoundationGlobals&) = delete;
    QvFoundationGlobals& operator=(const QvFoundationGlobals&) = delete;

    // Null when kernel32 could not be loaded.
    QvLoadLibrary::ModuleHandle getKernel32() const { return _kernel32; }

private:
    QvLoadLibrary::ModuleHandle _kernel32 = nullptr;
    QvExceptionFilter _previousFilter = nullptr;
    bool _winSockStarted = false;
};
