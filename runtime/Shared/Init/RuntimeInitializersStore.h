#pragma once
// The runtime initialiser registry: initialisers by order number and shutdown
// functions, run once per process. Registration happens during static
// initialisation on the main thread; the run, the result query and the shutdown
// are serialised by the caller (the program's start-up lock). No lock of its own.
//
// States: created (at the first registration), initialised (after
// runInitializers, successful or not), shut down (after runShutdown). Later
// registrations are kept but never run.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Init/QvRuntimeInit.h"

class RuntimeInitializersStoreImpl;

class RuntimeInitializersStore
{
public:
    // The process-wide store, created on first use and destroyed at exit.
    static RuntimeInitializersStore& getInstance();

    // A store of its own (tests); the process uses getInstance.
    RuntimeInitializersStore();
    ~RuntimeInitializersStore();
    RuntimeInitializersStore(const RuntimeInitializersStore&) = delete;
    RuntimeInitializersStore& operator=(const RuntimeInitializersStore&) = delete;

    // Order 0 fails the contract check.
    void registerInitializer(uint32 order, QvInitFunction function);
    void registerShutdown(QvInitFunction function);

    // Runs the initialisers in ascending order (equal orders in registration
    // order) until one fails; the rest are dropped and the store counts as
    // initialised either way. A second run, or a run after the shutdown, only
    // replaces the kept result with eBadState.
    void runInitializers();

    // The kept outcome: eNoError, or the failure with an "Error returned" line;
    // eNoMemory when the store could not be set up.
    QvResult getResult() const;

    // Runs every shutdown function, last-registered first; a failure is logged as
    // a warning and the rest still run. Then the list is emptied, the result is
    // eNoError again and the store counts as shut down. Does not look at the
    // state: a second call finds nothing to run.
    void runShutdown();

private:
    std::unique_ptr<RuntimeInitializersStoreImpl> _impl;
};
