#pragma once
// An HTTP header list: (name, value) pairs in the order they were added or received.
// Duplicate names are allowed; JHttpHeaderInterpreter reads and changes the list.

#include <utility>
#include <vector>

#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jhttp {

using JHttpHeaderList = std::vector<std::pair<QvString, QvString>>;

// What one response may send of header lines, their continuations and line ends:
// the status line and headers of its head, and again the trailers of a chunked body.
// A peer past it is refused rather than held.
inline constexpr uint32 kMaxHeaderBlockBytes = 64 * 1024;

} // namespace sockets::jhttp
