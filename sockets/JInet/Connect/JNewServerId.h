#pragma once
// A fresh server identity for a TLS stage: a new GUID in its 16-byte memory layout.

#include "runtime/Shared/Memory/QvMemBlock.h"

namespace sockets::jinet {

// Empty when no GUID could be made.
QvMemBlock newServerIdBlock();

} // namespace sockets::jinet
