#pragma once
// An RPC message of the routing layer: a priority, the second it was made (or
// last touched), a header and a body. The body is qvxml text, opaque bytes or
// both, as the header's content type and xmlBodyLength say. Messages are queued
// and passed by shared pointer; they are not synchronised.
//
// The wire form of a message (a packet payload), integers big-endian:
//   priority (1 byte, 1..3) | header text byte count (4) | header as framed
//   qvxml text, no terminating zero | body bytes to the end of the payload

#include <cstddef>
#include <memory>

#include "comm/routing/rpc/RpcHeader.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Memory/QvMemStore.h"

class QvContainer;
class QvMemBlock;
class QvMemWriter;

namespace comm::routing::rpc {

enum RpcMessageType : int32 {
    kRequestMessage = 1,
    kReplyMessage = 2,
};

class RpcMessage
{
public:
    static constexpr uint8 kDefaultPriority = 3;

    virtual ~RpcMessage() = default;
    RpcMessage(const RpcMessage&) = delete;
    RpcMessage& operator=(const RpcMessage&) = delete;

    int32 getMessageId() const { return header().getMessageId(); }
    // kRequestMessage or kReplyMessage.
    virtual int32 getType() const = 0;
    uint8 getPriority() const { return _priority; }
    void setPriority(uint8 priority) { _priority = priority; }
    virtual RpcHeader& header() = 0;
    virtual const RpcHeader& header() const = 0;

    // The body from xmlBodyLength to its end; eBadFormat (2017) for an xml
    // message, eEnd (2014) when the body is shorter than xmlBodyLength.
    int32 getBinaryContent(QvMemBlock& out) const;
    // The first xmlBodyLength bytes loaded as qvxml text into out; eBadFormat for
    // a binary message, eEnd when the body is shorter, else the archive's answer.
    int32 getXmlContent(QvContainer& out) const;

    QvMemStore& body() { return _body; }
    const QvMemStore& body() const { return _body; }
    // Seconds of the platform clock.
    int64 getTimestamp() const { return _timestamp; }
    // The timestamp becomes now: the message was resent or given up, and a queue
    // holding its older copy sheds it.
    void touch();

    // Writes the wire form at the writer's cursor; the header's write failure,
    // the archive's or the writer's is answered.
    int32 serialize(QvMemWriter& writer) const;
    // Reads the header from the container and copies the body; for an xml message
    // xmlBodyLength then becomes the body's size. The header's failure is answered.
    int32 assign(const QvContainer& headerContainer, const QvMemStore& body);

protected:
    RpcMessage();
    // The body becomes the XML part followed by the binary part; the content
    // type and xmlBodyLength follow what is given.
    void _composeBody(const QvMemBlock* xmlPart, const QvMemBlock* binaryPart);

private:
    uint8 _priority = kDefaultPriority;
    int64 _timestamp;
    QvMemStore _body;
};

using RpcMessagePtr = std::shared_ptr<RpcMessage>;

class RpcRequest final : public RpcMessage
{
public:
    // An empty request for parsing: messageId 0, timeout 100, no service.
    RpcRequest() = default;
    // xmlPart and binaryPart may be null (see _composeBody).
    RpcRequest(int32 messageId, const QvString& service, const QvString& procedure, int32 timeout,
               const QvMemBlock* xmlPart, const QvMemBlock* binaryPart);

    int32 getType() const override { return kRequestMessage; }
    RpcHeader& header() override { return _header; }
    const RpcHeader& header() const override { return _header; }
    RpcRequestHeader& kindHeader() { return _header; }
    const RpcRequestHeader& kindHeader() const { return _header; }

private:
    RpcRequestHeader _header;
};

class RpcReply final : public RpcMessage
{
public:
    // An empty reply for parsing: rpcError 8100 and rpcResult eNotInitialized
    // until it is read.
    RpcReply() = default;
    // The answer to a request: its route, priority and service (as
    // sourceAddress), rpcError 8000 and the call's result; the XML part is copied
    // as it is. Either part may be null.
    RpcReply(const RpcRequest& request, const QvMemBlock* xmlPart, const QvMemBlock* binaryPart,
             const QvResult& callResult);
    // A failed delivery: the route as above, a binary message with an empty body,
    // rpcError = error and rpcResult eNoError.
    RpcReply(const RpcRequest& request, const QvResult& error);

    // The answer whose XML part is the parameters' qvxml text (framed, without
    // its byte count); params may be null. eVerifyFailed when the archive writes
    // nothing, else the archive's failure; out is set only on success.
    static int32 fromParams(const RpcRequest& request, const QvContainer* params, const QvMemBlock* binaryPart,
                            const QvResult& callResult, std::shared_ptr<RpcReply>& out);

    int32 getType() const override { return kReplyMessage; }
    RpcHeader& header() override { return _header; }
    const RpcHeader& header() const override { return _header; }
    RpcReplyHeader& kindHeader() { return _header; }
    const RpcReplyHeader& kindHeader() const { return _header; }

private:
    void _answer(const RpcRequest& request);

    RpcReplyHeader _header;
};

} // namespace comm::routing::rpc
