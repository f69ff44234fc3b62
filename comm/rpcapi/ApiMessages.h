#pragma once
// Between the routing layer's messages and the RPC API's call objects: the
// answer to a request built from an API response (in its full form, or in the
// older form that carries the call result inside the XML part as "qvResult"),
// and the API objects made from received messages.

#include "comm/routing/rpc/RpcMessage.h"
#include "comm/rpcapi/RpcCallRequest.h"
#include "comm/rpcapi/RpcResponse.h"

namespace comm::routing::rpc {

// The older form. With only an extra buffer and no parameters, a binary reply
// of that buffer; otherwise an XML part holding "qvResult" (the call result)
// and "params" (the parameters; empty when they cannot be read) and the extra
// buffer, if any, as binary part. 2000; eNoMemory (2004); the archive's failure.
int32 makeApiReply(const RpcRequest& request, const comm::rpcapi::RpcResponse& response, RpcMessagePtr& out);

// The full form: the parameter buffer as XML part as it is, the extra buffer as
// binary part and the call result as rpcResult.
int32 makeFullReply(const RpcRequest& request, const comm::rpcapi::RpcResponse& response, RpcMessagePtr& out);

// Undoes the older form: when the held response's parameters hold a "qvResult"
// result member, it is replaced by a response over the same buffers with that
// call result. 2000 also when there is nothing to undo.
int32 unwrapApiResponse(comm::rpcapi::RpcResponsePtr& holder);

// The API request of a received request message (priority class and delivery
// mode 0). eVerifyFailed (2022) for another message type, eBadParameter (2005)
// for an unknown content type.
int32 makeApiRequest(const RpcMessage& message, comm::rpcapi::RpcCallRequestPtr& out);

// The API response of a received reply: its body and rpcResult when rpcError
// is of class 8000 (with the older form undone for a priority of 2 or less),
// else an error response of rpcError. eVerifyFailed for another message type,
// eBadParameter for an unknown content type.
int32 makeApiResponse(const RpcMessage& message, comm::rpcapi::RpcResponsePtr& out);

} // namespace comm::routing::rpc
