#pragma once
// Turns one connection spec into a plan: it makes the stages, gives each the plan's
// socket connect manager (the first stage connects the socket, every later one works
// on it) and hands each with its label to the context's submitters. It runs nothing.
// Which build operations a connection record gets is the gateway protocol's choice (ISpecCompiler).
//
// No build operation answers a result: a stage that cannot be made is logged at level
// 2 and left out, and the build goes on. Made on the caller's stack for one plan.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Connect/JPlanContext.h"

namespace sockets::jhttp {
class IHttpResponseListener;
}

namespace sockets::jinet {

class IAuthFactory;
class ISslConnectorFactory;
class JConnectorStageBase;
class JHttpProxyConnectorStageOrlo;
class JInetConfig;
class JSocketConnectManager;

class JPlanBuilder
{
public:
    // The context outlives the builder. The configuration may be null (no TLS factory,
    // no address resolver).
    JPlanBuilder(std::shared_ptr<JInetConfig> config, const JPlanContext& context);
    JPlanBuilder(const JPlanBuilder&) = delete;
    JPlanBuilder& operator=(const JPlanBuilder&) = delete;

    void setConnectManager(std::shared_ptr<JSocketConnectManager> manager) { _connectManager = std::move(manager); }
    const JPlanContext& getContext() const { return _context; }

    // "TCP connect" to the target at the connection record's port, with the context's address options.
    void buildDirectPlan();
    // "TCP connect" to the connection record's proxy, then the HTTP CONNECT stage "HTTP proxy".
    void buildOrloHttpProxyPlan(std::shared_ptr<IAuthFactory> proxyAuthenticator,
                                jhttp::IHttpResponseListener* responseListener);
    // "TCP connect" to the connection record's proxy, then the SOCKS stage "SOCKS".
    void buildSocksProxyPlan();
    // "TCP connect" to port 80 of the gateway host, then the CONNECT stage "TRANSPARENT".
    void buildTransparentProxyPlan(std::shared_ptr<IAuthFactory> proxyAuthenticator,
                                   jhttp::IHttpResponseListener* responseListener);
    // The TLS stage ("SSL" factory, service 122) or the fake-SSL one ("Fake SSL", 121),
    // the fake first when preferFake; none (logged) when neither is installed.
    void addSslStage(const QvChar* label, bool preferFake);
    // Three gateway ping stages "ORLO PING" through the ping submitter.
    void appendOrloPingTest();

private:
    void _addDirectConnect(const std::shared_ptr<JAddress>& address, uint32 port, const QvChar* label);
    void _addDirectResolveConnect(const std::shared_ptr<JAddress>& address, uint32 port, const QvChar* label);
    // The connection record's proxy as an address; null (logged) when it cannot be made.
    std::shared_ptr<JAddress> _makeProxyAddress(const char16_t* function);
    void _addSslConnector(ISslConnectorFactory& factory, const QvChar* name, const QvChar* label);
    // The CONNECT stage to the context's target at the connection record's port; null (logged) when it
    // cannot be made.
    std::shared_ptr<JHttpProxyConnectorStageOrlo> _makeHttpProxyStage(std::shared_ptr<IAuthFactory> proxyAuthenticator,
                                                                      jhttp::IHttpResponseListener* responseListener,
                                                                      const char16_t* function);
    void _submitStage(const std::shared_ptr<JConnectorStageBase>& stage, const QvChar* label);
    void _submitPingStage(const std::shared_ptr<JConnectorStageBase>& stage, const QvChar* label);

    std::shared_ptr<JInetConfig> _config;
    const JPlanContext& _context;
    std::shared_ptr<JSocketConnectManager> _connectManager;
};

} // namespace sockets::jinet
