#pragma once
// The four bytes "JOIN" that open the binary join exchange with a gateway.

#include "runtime/Shared/Code/QvTypes.h"

class QvMemReader;
class QvMemWriter;

namespace comm::transport::rpc {

// Compares the bytes at the reader's cursor, at most four, with the signature:
// QvStatus::eNo (1000) on a mismatch, eInProgress (1005) for a matching prefix
// shorter than four bytes (more are needed), eYes (1001) for the whole
// signature, which the reader then skips. Only eYes moves the reader.
int32 checkJoinSignature(QvMemReader& reader);
// The writer's failure, else eNoError.
int32 writeJoinSignature(QvMemWriter& writer);

} // namespace comm::transport::rpc
