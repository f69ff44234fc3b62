#pragma once
// The HTTP CONNECT stage (kind 2): on the socket an earlier stage connected to an HTTP
// proxy (or to port 80 of the gateway host, where a transparent proxy intercepts), it
// asks for a tunnel to the gateway with "CONNECT host:port HTTP/1.1" and completes
// when the proxy answers 200; a 407 is answered with the plan's proxy authenticator.
//
// The tunnel host text never comes from an IPv6 address: with byName, the host name,
// else the initial IPv4 address with its dots as dashes followed by the server domain
// suffix; without byName, the dotted IPv4 address, else (unless strict) the host name.
//
// Failures: eNotFound (2008) "No host" when no host text is left; eConnectError
// (4002) "Proxy handshake error" for a 200 whose "Content-Length" is not 0 once its
// body was drained; a 400 answer fails with eNotFound and the exchange's text; other
// refusals with the exchange's results (JHttpAuthCoordinator). The response listener
// hears every final answer, also on failure.

#include <memory>

#include "sockets/JHttp/IHttpListener.h"
#include "sockets/JInet/Connect/JHttpAuthCoordinator.h"
#include "sockets/JScheduler/Stages/JConnectStageBase.h"

namespace sockets::jhttp {
class IHttpResponseListener;
}

namespace sockets::jinet {

class IAuthFactory;
class JInetConfig;

class JHttpProxyConnectorStageOrlo final : public JConnectStageBase, public jhttp::IHttpListener
{
public:
    JHttpProxyConnectorStageOrlo();
    JHttpProxyConnectorStageOrlo(const JHttpProxyConnectorStageOrlo&) = delete;
    JHttpProxyConnectorStageOrlo& operator=(const JHttpProxyConnectorStageOrlo&) = delete;

    // The configuration names the server domain suffix; may be null.
    void setConfig(std::shared_ptr<JInetConfig> config) { _config = std::move(config); }
    void setAddressOptions(bool byName, bool strict);
    void setAuthenticator(std::shared_ptr<IAuthFactory> authenticator) { _authenticator = std::move(authenticator); }
    // Not owned; may be null.
    void setResponseListener(jhttp::IHttpResponseListener* listener) { _responseListener = listener; }

    // The host text of the CONNECT target (before ":port"); empty when there is none.
    static QvString tunnelHost(const JAddress& target, bool byName, bool strict, const QvString& domainSuffix);

    void cancel() override;

    void onComplete(jhttp::JHttpResponse& response) override;
    void onFailed(const QvResult& result, jhttp::JHttpResponse& response) override;
    void onTimedOut() override;

protected:
    // Builds the request and starts the exchange with what is left of the budget.
    void onSocketReady() override;

private:
    std::shared_ptr<JInetConfig> _config;
    bool _byName = false;
    bool _strict = false;
    std::shared_ptr<IAuthFactory> _authenticator;
    JHttpAuthCoordinator _coordinator;
    jhttp::IHttpResponseListener* _responseListener = nullptr;
};

} // namespace sockets::jinet
