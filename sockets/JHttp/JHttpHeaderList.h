#pragma once
// An HTTP header list: (name, value) pairs in the order they were added or received.
// Duplicate names are allowed; JHttpHeaderInterpreter reads and changes the list.

#include <utility>
#include <vector>

#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jhttp {

using JHttpHeaderList = std::vector<std::pair<QvString, QvString>>;

} // namespace sockets::jhttp
