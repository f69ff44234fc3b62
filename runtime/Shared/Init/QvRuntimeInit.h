#pragma once
// Registration of the runtime's start-up and shutdown functions. Modules
// register while the process is being statically initialised (from a static
// object's constructor, or a function-local static); the program runs them once
// through RuntimeInitializersStore (RuntimeInitializersStore.h).

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

// An initialiser or shutdown function: fills and answers a QvResult; a code of
// 2001 or more is a failure.
using QvInitFunction = QvResult (*)();

namespace QvRuntimeInit {

// Adds an initialiser under an order number: lower numbers run first, equal
// numbers in the order of registration. Order 0 is a programming error (the
// contract check ends the process). Answers 0.
int32 registerInitializer(uint32 order, QvInitFunction function);

// Adds a shutdown function; they run last-registered first. An initialiser
// registers its own shutdown function while it runs, so that only the
// initialisers that ran are shut down.
void registerShutdown(QvInitFunction function);

} // namespace QvRuntimeInit
