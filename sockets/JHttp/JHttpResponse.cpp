/*
 * Fills the status line fields and marks, by a case-blind comparison with "HEAD", whether the
 * response answers a HEAD request.
 */
#include "sockets/JHttp/JHttpResponse.h"

#include "sockets/JHttp/JHttpHeaderInterpreter.h"

namespace sockets::jhttp {

void JHttpResponse::setStatusLine(int32 statusCode, const QvString& version, const QvString& reason)
{
    _statusCode = statusCode;
    _version = version;
    _reason = reason;
}

void JHttpResponse::setRequestMethod(const QvString& method)
{
    _headRequest = JHttpHeaderInterpreter::namesMatch(method, u"HEAD");
}

} // namespace sockets::jhttp
