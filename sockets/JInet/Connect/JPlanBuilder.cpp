/*
 * Each build operation makes its stages and passes them to _submitStage, which attaches the
 * builder's connect manager and hands them to the context's submitter in the order they were made.
 * setConnectManager must therefore be called before building, because the manager is read at
 * submit time. Proxy plans first turn the connection record's proxy into an address and give up
 * entirely when that fails. The two HTTP variants share _makeHttpProxyStage. Ping stages go to the
 * ping submitter instead. Allocation failures are caught, logged and skipped one stage at a time.
 */
#include "sockets/JInet/Connect/JPlanBuilder.h"

#include <new>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Connect/ISslConnectorFactory.h"
#include "sockets/JInet/Connect/JDirectConnectorStage.h"
#include "sockets/JInet/Connect/JHttpProxyConnectorStageOrlo.h"
#include "sockets/JInet/Connect/JNewServerId.h"
#include "sockets/JInet/Connect/JOrloPingStage.h"
#include "sockets/JInet/Connect/JSocketConnectManager.h"
#include "sockets/JInet/Connect/JSocksProxyConnectorStage.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Values/JConnectionSpec.h"

namespace sockets::jinet {
namespace {

// Port 80 is where a transparent proxy is expected to intercept.
constexpr uint32 kTransparentProxyPort = 80;
// The number of consecutive ping stages.
constexpr int kOrloPingCount = 3;

void logFailure(const char16_t* function, const QvChar* text)
{
    // Every build failure is logged at level 2.
    QvDebug::logMessage(2, function, nullptr, u"%s", text);
}


} // namespace

JPlanBuilder::JPlanBuilder(std::shared_ptr<JInetConfig> config, const JPlanContext& context)
    : _config(std::move(config)), _context(context)
{
}

void JPlanBuilder::buildDirectPlan()
{
    // Without a connection record the port is 0.
    _addDirectResolveConnect(_context.target, _context.spec ? _context.spec->targetPort : 0, u"TCP connect");
}

std::shared_ptr<JAddress> JPlanBuilder::_makeProxyAddress(const char16_t* function)
{
    // A missing connection record and an allocation failure both end in the log line and a null
    // result. The proxy plans read _context.spec only after a non-null address has come back.
    if (_context.spec) {
        try {
            const JProxyDef& proxy = _context.spec->proxy;
            // With no configuration the address has no resolver.
            return std::make_shared<JAddress>(_config ? _config->getAddressResolver() : nullptr, proxy.host,
                                              proxy.ipv4, proxy.ipv6);
        } catch (const std::bad_alloc&) {
        }
    }
    logFailure(function, u"Failed to create proxy address");
    return nullptr;
}

void JPlanBuilder::buildOrloHttpProxyPlan(std::shared_ptr<IAuthFactory> proxyAuthenticator,
                                          jhttp::IHttpResponseListener* responseListener)
{
    const char16_t* function = u"sockets::jinet::JPlanBuilder::buildOrloHttpProxyPlan()";
    const std::shared_ptr<JAddress> proxy = _makeProxyAddress(function);
    // When the proxy address cannot be made, nothing is submitted, not even the TCP connect stage.
    if (!proxy) return;
    _addDirectConnect(proxy, _context.spec->proxy.port, u"TCP connect");
    const std::shared_ptr<JHttpProxyConnectorStageOrlo> stage =
        _makeHttpProxyStage(std::move(proxyAuthenticator), responseListener, function);
    if (!stage) return;
    // The address options are applied here only; the transparent plan leaves them at their
    // defaults.
    stage->setAddressOptions(_context.byName, _context.strict);
    _submitStage(stage, u"HTTP proxy");
}

void JPlanBuilder::buildSocksProxyPlan()
{
    const char16_t* function = u"sockets::jinet::JPlanBuilder::buildSocksProxyPlan()";
    const std::shared_ptr<JAddress> proxy = _makeProxyAddress(function);
    if (!proxy) return;
    _addDirectConnect(proxy, _context.spec->proxy.port, u"TCP connect");
    std::shared_ptr<JSocksProxyConnectorStage> stage;
    try {
        // The SOCKS stage takes the context's byName and strict options at construction.
        stage = std::make_shared<JSocksProxyConnectorStage>(_context.byName, _context.strict);
    } catch (const std::bad_alloc&) {
        logFailure(function, u"Failed to create SOCKS stage");
        return;
    }
    stage->setTarget(_context.target, _context.spec->targetPort);
    _submitStage(stage, u"SOCKS");
}

void JPlanBuilder::buildTransparentProxyPlan(std::shared_ptr<IAuthFactory> proxyAuthenticator,
                                             jhttp::IHttpResponseListener* responseListener)
{
    // A transparent proxy is expected to intercept the gateway host's port 80.
    _addDirectResolveConnect(_context.target, kTransparentProxyPort, u"TCP connect");
    // Its address options stay at their defaults.
    const std::shared_ptr<JHttpProxyConnectorStageOrlo> stage = _makeHttpProxyStage(
        std::move(proxyAuthenticator), responseListener, u"sockets::jinet::JPlanBuilder::buildTransparentProxyPlan()");
    if (stage) _submitStage(stage, u"TRANSPARENT");
}

std::shared_ptr<JHttpProxyConnectorStageOrlo> JPlanBuilder::_makeHttpProxyStage(
    std::shared_ptr<IAuthFactory> proxyAuthenticator, jhttp::IHttpResponseListener* responseListener,
    const char16_t* function)
{
    std::shared_ptr<JHttpProxyConnectorStageOrlo> stage;
    try {
        stage = std::make_shared<JHttpProxyConnectorStageOrlo>();
    } catch (const std::bad_alloc&) {
        logFailure(function, u"Failed to create HTTP stage");
        return nullptr;
    }
    stage->setConfig(_config);
    // Without a connection record the CONNECT target port is 0.
    stage->setTarget(_context.target, _context.spec ? _context.spec->targetPort : 0);
    stage->setAuthenticator(std::move(proxyAuthenticator));
    stage->setResponseListener(responseListener);
    return stage;
}

void JPlanBuilder::addSslStage(const QvChar* label, bool preferFake)
{
    std::shared_ptr<ISslConnectorFactory> tls = _config ? _config->getSslConnectorFactory() : nullptr;
    std::shared_ptr<ISslConnectorFactory> fake = _config ? _config->getFakeSslConnectorFactory() : nullptr;
    // Examples: with both factories and preferFake false, TLS is used; with both and preferFake
    // true, fake is used; with only fake, fake is used whatever preferFake is; with neither, only
    // a log line is written.
    const bool useFake = fake && (preferFake || !tls);
    if (useFake) {
        _addSslConnector(*fake, u"Fake SSL", label);
    } else if (tls) {
        _addSslConnector(*tls, u"SSL", label);
    } else {
        logFailure(u"sockets::jinet::JPlanBuilder::addSslStage()", u"JInet: No SSL service installed!");
    }
}

void JPlanBuilder::_addSslConnector(ISslConnectorFactory& factory, const QvChar* name, const QvChar* label)
{
    const char16_t* function = u"sockets::jinet::JPlanBuilder::_addSslConnector()";
    QvMemBlock serverId;
    // A missing or empty server id is replaced by a fresh GUID block, which is itself empty when
    // no GUID could be made, and is passed on as it is.
    if (!_context.serverId || _context.serverId->getSize() == 0) {
        QvDebug::logMessage(0, function, nullptr, u"JInet: Server ID not specified for SSL");
        serverId = newServerIdBlock();
    } else {
        serverId = *_context.serverId;
    }
    const QvString hostName = _context.target ? _context.target->getHostName() : QvString();
    std::shared_ptr<JConnectorStageBase> stage;
    QvResult created = factory.createConnector(serverId, hostName, stage);
    if (created.failed() || !stage) {
        // A success that returns no stage is turned into an eNoMemory error so that the warning
        // carries a failure code.
        if (created.succeeded()) created = QvResult::makeError(QvError::eNoMemory, u"No stage", QV_LOCATION);
        created.appendMessage(u"JInet: Failed to create %s connector", name);
        created.logWarning();
        return;
    }
    QvDebug::logMessage(0, function, nullptr, u"JInet: Use %s connector", name);
    _submitStage(stage, label);
}

void JPlanBuilder::appendOrloPingTest()
{
    // A ping stage that cannot be allocated is skipped, so fewer than three may be submitted.
    for (int ping = 0; ping < kOrloPingCount; ++ping) {
        std::shared_ptr<JOrloPingStage> stage;
        try {
            stage = std::make_shared<JOrloPingStage>();
        } catch (const std::bad_alloc&) {
            logFailure(u"sockets::jinet::JPlanBuilder::appendOrloPingTest()", u"Failed to create ORLO ping stage");
            continue;
        }
        _submitPingStage(stage, u"ORLO PING");
    }
}

void JPlanBuilder::_addDirectConnect(const std::shared_ptr<JAddress>& address, uint32 port, const QvChar* label)
{
    std::shared_ptr<JDirectConnectorStage> stage;
    try {
        // The literal address only: a proxy's address is what the connection record stored.
        stage = std::make_shared<JDirectConnectorStage>(false, _context.ipv6, true);
    } catch (const std::bad_alloc&) {
        logFailure(u"sockets::jinet::JPlanBuilder::_addDirectConnect()", u"Failed to create direct connect stage");
        return;
    }
    stage->setTarget(address, port);
    _submitStage(stage, label);
}

void JPlanBuilder::_addDirectResolveConnect(const std::shared_ptr<JAddress>& address, uint32 port,
                                            const QvChar* label)
{
    std::shared_ptr<JDirectConnectorStage> stage;
    try {
        // Unlike _addDirectConnect, this stage takes its address options from the context, so the
        // target may be reached by name.
        stage = std::make_shared<JDirectConnectorStage>(_context.byName, _context.ipv6, _context.strict);
    } catch (const std::bad_alloc&) {
        logFailure(u"sockets::jinet::JPlanBuilder::_addDirectResolveConnect()",
                   u"Failed to create direct connect with DNS resolution stage");
        return;
    }
    stage->setTarget(address, port);
    _submitStage(stage, label);
}

void JPlanBuilder::_submitStage(const std::shared_ptr<JConnectorStageBase>& stage, const QvChar* label)
{
    stage->setConnectManager(_connectManager);
    // Without a submitter the stage is dropped after it has received the manager.
    if (_context.submitter) _context.submitter->submit(stage, label);
}

void JPlanBuilder::_submitPingStage(const std::shared_ptr<JConnectorStageBase>& stage, const QvChar* label)
{
    QvDebug::logMessage(0, u"sockets::jinet::JPlanBuilder::_submitPingStage()", nullptr, u"Add ping stage: %s", label);
    stage->setConnectManager(_connectManager);
    const std::shared_ptr<IStageSubmitter>& submitter = _context.getPingSubmitter();
    // A null ping submitter drops the stage without logging anything.
    if (submitter) submitter->submit(stage, label);
}

} // namespace sockets::jinet
