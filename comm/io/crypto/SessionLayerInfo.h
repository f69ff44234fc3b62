#pragma once
// What a peer of the deprecated session layer sent before its data (protocol
// version, identifier, role and role token); all zero and empty for a current
// peer, and on every connecting side.

#include "runtime/Shared/Memory/QvMemStore.h"

namespace comm::io::crypto {

struct SessionLayerInfo
{
    uint16 commProtoVersion = 0;
    uint64 identifier = 0;
    uint32 roleId = 0;
    QvMemStore roleToken;
};

} // namespace comm::io::crypto
