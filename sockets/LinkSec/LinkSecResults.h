#pragma once
// Failures of the TLS layer carry one line per layer they pass: "## SLS "
// and the location, so that a failure deep in a handshake can be followed.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

namespace linksec {

// The result with the line "## SLS  <location>" appended.
QvResult withLocation(const QvResult& result, const char* file, int32 line, const char* function);

// A new result with the code and the line "## SLS  <location>".
QvResult failureAt(int32 code, const char* file, int32 line, const char* function);

} // namespace linksec
