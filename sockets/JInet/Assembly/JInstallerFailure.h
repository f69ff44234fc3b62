#pragma once
// How the installers, and the services they install, report an object they could not
// get from the service factory: the failure is logged at level 2 with the caller's
// location (so that a missing subsystem shows in the log by name) and its code is
// answered. A creation that answered success without an object counts as eNoMemory.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jinet {

int32 reportCreationFailure(const QvResult& creation, const char* file, int32 line, const char* function);

} // namespace sockets::jinet
