/*
 * Writes and reads an RPC header as a property container. The base class handles the content keys
 * and the route, nested under a key chosen by the header kind. The request and reply classes call
 * the base first and then add their own keys. Each step runs only while the code so far is
 * eNoError, so the first failure ends the sequence and is returned.
 */
#include "comm/routing/rpc/RpcHeader.h"

#include "comm/routing/rpc/ContainerMembers.h"

namespace comm::routing::rpc {

namespace {

bool isEmpty(const QvString& text)
{
    return text.isEmpty() == QvStatus::eYes;
}

} // namespace

int32 RpcHeader::write(QvContainer& out) const
{
    // An unknown content kind fails before any key is written.
    const QvChar* const contentText = contentTypeText(_content.contentType);
    if (contentText == nullptr) return QvError::eBadStatus;
    int32 code = out.setString(u"contentType", QvString(contentText)).getCode();
    if (code == QvError::eNoError) code = out.setInt32(u"xmlBodyLength", _content.xmlBodyLength).getCode();
    if (code == QvError::eNoError && !isEmpty(_content.sourceAddress)) {
        code = out.setString(u"sourceAddress", _content.sourceAddress).getCode();
    }
    if (code == QvError::eNoError && !isEmpty(_content.sourceIP)) {
        code = out.setString(u"sourceIP", _content.sourceIP).getCode();
    }
    if (code != QvError::eNoError) return code;
    QvContainer route;
    code = _route.write(route);
    // The route is written into a container of its own, which is then nested under "requestRoute"
    // or "responseRoute" according to the kind.
    if (code == QvError::eNoError) code = out.setContainer(_routeKey(), route).getCode();
    return code;
}

int32 RpcHeader::read(const QvContainer& in)
{
    QvString contentText;
    int32 code = readOptional(in, u"contentType", &QvContainer::getString, contentText);
    if (code != QvError::eNoError) return code;
    _content.contentType = contentTypeOf(contentText.getText());
    // For example, "composite" without "xmlBodyLength" fails with eVerifyFailed, while "binary"
    // without it gets length 0.
    if (hasMember(in, u"xmlBodyLength")) {
        code = in.getInt32(u"xmlBodyLength", _content.xmlBodyLength).getCode();
        if (code != QvError::eNoError) return code;
        // The length indexes the body: a negative one cannot be honoured.
        if (_content.xmlBodyLength < 0) return QvError::eVerifyFailed;
    } else if (_content.contentType == kCompositeContent) {
        return QvError::eVerifyFailed;
    } else {
        // Reset so that a header object that is read again keeps no length from an earlier read.
        _content.xmlBodyLength = 0;
    }
    code = readOptional(in, u"sourceAddress", &QvContainer::getString, _content.sourceAddress);
    if (code == QvError::eNoError) code = readOptional(in, u"sourceIP", &QvContainer::getString, _content.sourceIP);
    if (code != QvError::eNoError) return code;
    QvContainer route;
    code = in.getContainer(_routeKey(), route).getCode();
    if (code == QvError::eNoError) code = _route.read(route);
    return code;
}

int32 RpcRequestHeader::write(QvContainer& out) const
{
    // Checked before the base writes, so an empty service leaves out without any key from this
    // header.
    if (isEmpty(service)) return QvError::eVerifyFailed;
    int32 code = RpcHeader::write(out);
    if (code == QvError::eNoError) code = out.setString(u"service", service).getCode();
    if (code == QvError::eNoError) code = out.setString(u"procedure", procedure).getCode();
    return code;
}

int32 RpcRequestHeader::read(const QvContainer& in)
{
    int32 code = RpcHeader::read(in);
    if (code == QvError::eNoError) code = readRequired(in, u"service", &QvContainer::getString, service);
    // A service key that is present but empty passes readRequired and is rejected here.
    if (code == QvError::eNoError && isEmpty(service)) code = QvError::eVerifyFailed;
    if (code == QvError::eNoError) code = readRequired(in, u"procedure", &QvContainer::getString, procedure);
    return code;
}

// Both results start at marker values: kUnreadRpcError until read, and eNotInitialized as "no
// result".
RpcReplyHeader::RpcReplyHeader()
    : RpcHeader(kReplyHeader), rpcError(kUnreadRpcError), rpcResult(QvError::eNotInitialized)
{
}

int32 RpcReplyHeader::write(QvContainer& out) const
{
    int32 code = RpcHeader::write(out);
    if (code == QvError::eNoError) code = out.setResult(u"rpcError", rpcError).getCode();
    // A result equal to eNotInitialized is left out, so that code itself can never be sent as a
    // procedure's result.
    if (code == QvError::eNoError && rpcResult.getCode() != QvError::eNotInitialized) {
        code = out.setResult(u"rpcResult", rpcResult).getCode();
    }
    return code;
}

int32 RpcReplyHeader::read(const QvContainer& in)
{
    int32 code = RpcHeader::read(in);
    if (code == QvError::eNoError) code = readRequired(in, u"rpcError", &QvContainer::getResult, rpcError);
    // rpcError is required, but rpcResult may be absent.
    if (code == QvError::eNoError) code = readOptional(in, u"rpcResult", &QvContainer::getResult, rpcResult);
    return code;
}

} // namespace comm::routing::rpc
