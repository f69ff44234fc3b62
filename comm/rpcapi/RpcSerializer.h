#pragma once
// Turns a property container into the parameter buffer of an RPC call and back.
// The buffer holds the bare qvxml text of the container (no byte count in
// front). Buffers above the adaptors' hard size limit are refused when read.

#include "runtime/Shared/Code/QvResult.h"

class QvContainer;
class QvMemBlock;
class QvMemStore;

namespace comm::rpcapi {

class RpcSerializer
{
public:
    // out becomes the container's text. eVerifyFailed (2022) when the archive
    // writes nothing, else the archive's failure; failures carry the
    // serializer's location and leave out empty.
    static QvResult serialize(const QvContainer& container, QvMemStore& out);
    // Loads the text into out. eTooMany (2011) for a buffer above 262144 bytes,
    // else the archive's failure (eBadFormat for malformed text).
    static QvResult deserialize(const QvMemBlock& buffer, QvContainer& out);
};

} // namespace comm::rpcapi
