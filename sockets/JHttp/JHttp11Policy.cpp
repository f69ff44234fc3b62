/*
 * Writes the policy's headers through a JHttpHeaderInterpreter over the request's header list.
 * JHttp11BasicPolicy only presets three of the settings in its constructor.
 */
#include "sockets/JHttp/JHttp11Policy.h"

#include "sockets/JHttp/JHttpHeaderInterpreter.h"
#include "sockets/JHttp/JHttpRequest.h"

namespace sockets::jhttp {

void JHttp11Policy::apply(JHttpRequest& request)
{
    request.setVersion(u"HTTP/1.1");
    JHttpHeaderInterpreter headers(request.headers());
    // Host is set unconditionally, even when the configured host is empty.
    headers.set(u"Host", _host);
    if (_connection.getLength() != 0) headers.set(u"Connection", _connection);
    if (_proxyConnection.getLength() != 0) headers.set(u"Proxy-Connection", _proxyConnection);
    QvString existing;
    // existing only tests whether the header is present; its text is discarded.
    if (_accept.getLength() != 0 && !headers.get(u"Accept", existing)) headers.set(u"Accept", _accept);
    if (_userAgent.getLength() != 0 && !headers.get(u"User-Agent", existing))
        headers.set(u"User-Agent", _userAgent);
}

JHttp11BasicPolicy::JHttp11BasicPolicy(const QvString& host) : JHttp11Policy(host)
{
    setAccept(u"*/*");
    setConnection(u"close");
    setUserAgent(u"Mozilla/4.0 (compatible)");
}

} // namespace sockets::jhttp
