#pragma once
// The HTTP/1.1 header policy: sets the version to "HTTP/1.1" and "Host" always,
// "Connection" and "Proxy-Connection" when configured (overwriting the caller's),
// "Accept" and "User-Agent" only when the request has none. Empty settings are skipped.

#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JHttp/IHttpPolicy.h"

namespace sockets::jhttp {

class JHttp11Policy : public IHttpPolicy
{
public:
    explicit JHttp11Policy(const QvString& host) : _host(host) {}

    void setAccept(const QvString& accept) { _accept = accept; }
    void setConnection(const QvString& connection) { _connection = connection; }
    void setProxyConnection(const QvString& proxyConnection) { _proxyConnection = proxyConnection; }
    void setUserAgent(const QvString& userAgent) { _userAgent = userAgent; }

    void apply(JHttpRequest& request) override;

private:
    QvString _host;
    QvString _accept;
    QvString _connection;
    QvString _proxyConnection;
    QvString _userAgent;
};

// The policy with "Accept: */*", "Connection: close" and "User-Agent: Mozilla/4.0
// (compatible)".
class JHttp11BasicPolicy : public JHttp11Policy
{
public:
    explicit JHttp11BasicPolicy(const QvString& host);
};

} // namespace sockets::jhttp
