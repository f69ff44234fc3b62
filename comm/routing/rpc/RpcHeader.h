#pragma once
// The header of an RPC message: what the body holds, the route, and the kind's
// own keys (service and procedure of a request; rpcError and rpcResult of a
// response). It travels as one property container:
//
//   "contentType"   "xml" | "binary" | "composite" (absent or other text: xml)
//   "xmlBodyLength" int32, 0 when absent; required for composite content
//   "sourceAddress", "sourceIP"  strings, written when not empty
//   "requestRoute" / "responseRoute"  the route container (RpcRoute)
//   request:  "service" (not empty), "procedure"
//   response: "rpcError", "rpcResult" (absent: eNotInitialized, and not written
//             while it is)
//
// read takes the content keys, then the route, then the kind's keys; the first
// failure ends it: a missing required key or a member of the wrong kind is the
// container's failure (eNotFound, eInvalidType), a composite header without
// "xmlBodyLength", a negative "xmlBodyLength" or an empty service eVerifyFailed
// (2022), an empty "hops" list eBadStatus (2019). write answers eBadStatus for a
// content kind outside 0..2 and eVerifyFailed for an empty service.

#include "comm/routing/rpc/RpcContentType.h"
#include "comm/routing/rpc/RpcRoute.h"
#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"

class QvContainer;

namespace comm::routing::rpc {

enum RpcHeaderKind : int32 {
    kRequestHeader = 1,
    kReplyHeader = 2,
};

struct RpcContentInfo
{
    int32 contentType = kXmlContent;
    int32 xmlBodyLength = 0;
    // A response's sourceAddress is the service name of its request.
    QvString sourceAddress;
    QvString sourceIP;
};

class RpcHeader
{
public:
    virtual ~RpcHeader() = default;

    int32 kind() const { return _kind; }
    int32 getMessageId() const { return _route.messageId; }
    int32 getContentType() const { return _content.contentType; }
    int32 getXmlBodyLength() const { return _content.xmlBodyLength; }
    int32 getTimeout() const { return _route.timeout; }
    void setTimeout(int32 seconds) { _route.timeout = seconds; }
    const QvString& sourceAddress() const { return _content.sourceAddress; }
    void setSourceAddress(const QvString& address) { _content.sourceAddress = address; }
    const QvString& sourceIP() const { return _content.sourceIP; }
    void setSourceIP(const QvString& ip) { _content.sourceIP = ip; }
    int32 getChannel() const { return _route.channel; }
    void setChannel(int32 channel) { _route.channel = channel; }
    RpcRoute& route() { return _route; }
    const RpcRoute& route() const { return _route; }
    void clearHops() { _route.clearHops(); }
    RpcContentInfo& content() { return _content; }
    const RpcContentInfo& content() const { return _content; }

    // See the file comment for the keys and answers.
    virtual int32 write(QvContainer& out) const;
    virtual int32 read(const QvContainer& in);

protected:
    explicit RpcHeader(int32 kind) : _kind(kind) {}
    RpcHeader(const RpcHeader&) = default;
    RpcHeader& operator=(const RpcHeader&) = default;

private:
    const QvChar* _routeKey() const { return _kind == kRequestHeader ? u"requestRoute" : u"responseRoute"; }

    int32 _kind;
    RpcContentInfo _content;
    RpcRoute _route;
};

class RpcRequestHeader final : public RpcHeader
{
public:
    RpcRequestHeader() : RpcHeader(kRequestHeader) {}

    QvString service;
    QvString procedure;

    int32 write(QvContainer& out) const override;
    int32 read(const QvContainer& in) override;
};

class RpcReplyHeader final : public RpcHeader
{
public:
    // The status of a reply made empty for parsing, until it is read.
    static constexpr int32 kUnreadRpcError = 8100;
    // The call was delivered and answered.
    static constexpr int32 kDelivered = 8000;

    RpcReplyHeader();

    // An RPC status of the range 8000-8999.
    QvResult rpcError;
    // The called procedure's own result; eNotInitialized stands for none.
    QvResult rpcResult;

    int32 write(QvContainer& out) const override;
    int32 read(const QvContainer& in) override;
};

} // namespace comm::routing::rpc
