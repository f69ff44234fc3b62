#pragma once
// Reads the wire form of an RPC message (see RpcMessage.h) from a packet
// payload. The reader bounds everything: the header text is at most the bytes
// its count claims and the payload holds, the body is the rest of the payload,
// and the archive refuses structs nested deeper than its limit.

#include "comm/routing/rpc/RpcMessage.h"

class QvContainer;
class QvMemReader;

namespace comm::routing::rpc {

// What a received header container is: kRequestMessage when it holds
// "service", "procedure" and "requestRoute" and not both "responseRoute" and
// "rpcError"; kReplyMessage when it holds "responseRoute" and "rpcError" and not
// all three request keys; else 0.
int32 classifyHeader(const QvContainer& header);

// Reads one message from the reader's cursor to the end of its window: eEnd
// (2014) without a priority byte, eBadProtocol (2025) for a priority outside
// 1..3 (before the header is looked at), the archive's failure for the header
// text, eVerifyFailed (2022) for a header that is neither request nor reply,
// else the header's read failure. out is set only on success.
int32 parse(QvMemReader& reader, RpcMessagePtr& out);

} // namespace comm::routing::rpc
