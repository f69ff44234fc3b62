/*
 * Builds socket providers for the gateway protocol and for single servers. The host first hands a
 * creator the configuration, the auth provider holder and the connection-record broker through its
 * setters. createSocketProvider then checks the slot's texts and ports and builds the provider.
 * The provider gets the configuration as a shared pointer and the auth provider. A
 * connection-record provider from the broker is attached last. The broker must therefore be set
 * before any creation, because the connection-record step depends on it.
 */
#include "sockets/JInet/Assembly/JSocketProviderCreators.h"

#include <string>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Connect/JOrloSocketProvider.h"
#include "sockets/JInet/Connect/JSimpleSocketProvider.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/JInet/Sniff/IConnectionSpecProviderCreator.h"
#include "sockets/JInet/Sniff/JSpecProviderBroker.h"
#include "sockets/JScheduler/JDnsUtil.h"

namespace sockets::jinet {
namespace {

// Used both as the log source and as the %s prefix of every message from the ORLO checks.
constexpr const QvChar* kOrloFunction = u"sockets::jinet::JOrloSocketProviderCreator::createSocketProvider()";

// The parts of a ","-separated text; none for an empty text.
std::vector<QvString> splitAtCommas(const QvString& text)
{
    std::vector<QvString> parts;
    // A null text is read as an empty one, so both give no parts.
    const std::u16string whole(text.getText() ? text.getText() : u"");
    if (whole.empty()) return parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = whole.find(u',', start);
        // At the last part comma is npos, and npos - start still reaches past the end, so substr
        // takes the rest. Empty parts are kept: "a,,b" gives "a", "", "b", and "a," gives "a", "".
        parts.emplace_back(whole.substr(start, comma - start).c_str());
        if (comma == std::u16string::npos) return parts;
        start = comma + 1;
    }
}

} // namespace

std::shared_ptr<JInetConfig> JSocketProviderCreatorBase::sharedConfig() const
{
    if (_broker) {
        // The broker's configuration is used when this creator has none of its own, or when both
        // point to the same object.
        if (auto config = _broker->getConfig(); config && (!_config || config.get() == _config)) return config;
    }
    // Reached when the broker has no configuration or holds a different one, so the pointer set
    // here decides.
    if (!_config) return nullptr;
    // A provider keeps what it holds alive: a configuration owned by a shared
    // pointer (the instance's) is shared with it.
    if (auto owned = _config->weak_from_this().lock()) return owned;
    // A configuration that nothing owns lives as long as whoever made it.
    return std::shared_ptr<JInetConfig>(std::shared_ptr<JInetConfig>(), _config);
}

int32 JSocketProviderCreatorBase::makeGatewaySpecProvider(const IConnectionSpecProvider::AddressList& addresses,
                                                          const std::vector<uint16>& ports,
                                                          std::shared_ptr<IConnectionSpecProvider>& provider,
                                                          bool& isSingleton) const
{
    // Both outputs are reset first, so every early return leaves an empty provider and isSingleton
    // false.
    provider.reset();
    isSingleton = false;
    if (!_broker) return QvError::eNotImplemented;
    // The broker takes its own port list type, so the ports are copied across.
    const IConnectionSpecProvider::PortList portList(ports.begin(), ports.end());
    const int32 code = _broker->getOrloProvider(addresses, portList, provider, isSingleton);
    // Only eNotImplemented falls through to the direct provider. Any other code, success or
    // failure, is answered just as the broker gave it.
    if (code != QvError::eNotImplemented) return code;
    // Without the detecting provider's creator the gateways are reached directly.
    const int32 direct = _broker->getDirectProvider(addresses, portList, provider);
    // Only the direct provider is started here; a provider from getOrloProvider is handed back as
    // the broker gave it.
    if (qvSucceeded(direct)) provider->start();
    return direct;
}

int32 JSocketProviderCreatorBase::makeCachedSpecProvider(const std::shared_ptr<JAddress>& address,
                                                         const std::vector<uint16>& ports,
                                                         std::shared_ptr<IConnectionSpecProvider>& provider) const
{
    provider.reset();
    if (!_broker) return QvError::eNotImplemented;
    const IConnectionSpecProvider::PortList portList(ports.begin(), ports.end());
    const int32 code = _broker->getCachedProvider(address, portList, provider);
    // Started before it is returned, so the caller always attaches a running provider.
    if (qvSucceeded(code)) provider->start();
    return code;
}

int32 JOrloSocketProviderCreator::getServiceId() const
{
    return JInetServiceId::eOrloSocketProviderCreator;
}

int32 JOrloSocketProviderCreator::validateServerList(const std::vector<QvString>& hostNames,
                                                     const std::vector<QvString>& ipv4Texts,
                                                     const std::vector<uint16>& ports,
                                                     const std::shared_ptr<JInetConfig>& config,
                                                     IConnectionSpecProvider::AddressList& addresses)
{
    // Cleared first, so a rejected list leaves no addresses behind.
    addresses.clear();
    if (hostNames.empty() && ipv4Texts.empty()) {
        QvDebug::logMessage(3, kOrloFunction, nullptr, u"%s: both hostname and IPv4 addresses lists are empty",
                            kOrloFunction);
        return QvError::eBadParameter;
    }
    if (ports.empty()) {
        QvDebug::logMessage(3, kOrloFunction, nullptr, u"%s: empty port list", kOrloFunction);
        return QvError::eBadParameter;
    }
    // Without a configuration, the addresses are built with no resolver.
    const std::shared_ptr<IAddressResolver> resolver = config ? config->getAddressResolver() : nullptr;
    const std::size_t length = std::max(hostNames.size(), ipv4Texts.size());
    QvString texts;
    for (std::size_t position = 0; position < length; ++position) {
        const QvString hostName = position < hostNames.size() ? hostNames[position] : QvString();
        jscheduler::Ipv4Address ipv4 = 0;
        if (position < ipv4Texts.size() && ipv4Texts[position].getLength() != 0) {
            // An IPv4 text that cannot be parsed counts as no address rather than an error, so a
            // host name alone can still fill the position.
            if (jscheduler::JDnsUtil::parseIpv4Address(ipv4Texts[position], ipv4).failed()) ipv4 = 0;
        }
        // A position with neither is skipped, for example a position where both lists have an
        // empty part from "a,,b".
        if (hostName.getLength() == 0 && ipv4 == 0) continue;
        auto address = std::make_shared<JAddress>(resolver, hostName, ipv4, jscheduler::Ipv6Address{});
        // Builds the text of the log line below, with ", " before every address but the first.
        if (!addresses.empty()) texts += u", ";
        texts += address->toString();
        addresses.push_back(std::move(address));
    }
    if (addresses.empty()) {
        QvDebug::logMessage(3, kOrloFunction, nullptr, u"%s: no valid addresses", kOrloFunction);
        return QvError::eBadParameter;
    }
    QvDebug::logMessage(0, kOrloFunction, nullptr, u"%s: validated server [%s]", kOrloFunction, texts.getText());
    // Warns when the number of kept addresses matches neither list's size. With 3 host names and 1
    // IPv4 text, keeping 2 addresses warns, while keeping 3 does not.
    if (addresses.size() != hostNames.size() && addresses.size() != ipv4Texts.size()) {
        QvDebug::logMessage(2, kOrloFunction, nullptr, u"%s: invalid address(es) encountered", kOrloFunction);
    }
    return QvError::eNoError;
}

int32 JOrloSocketProviderCreator::createSocketProvider(const QvString& ipv4Texts, const QvString& hostNames,
                                                       const std::vector<uint16>& ports,
                                                       std::shared_ptr<ISocketProvider>& provider)
{
    provider.reset();
    // Fetched once, so the resolver used for checking and the provider's configuration come from
    // the same object.
    const std::shared_ptr<JInetConfig> config = sharedConfig();
    IConnectionSpecProvider::AddressList addresses;
    // validateServerList takes the host names first, the reverse of this method's parameter order.
    const int32 validated =
        validateServerList(splitAtCommas(hostNames), splitAtCommas(ipv4Texts), ports, config, addresses);
    if (qvFailed(validated)) return validated;

    // The provider is built and configured before the connection-record step; if that step fails,
    // the provider is dropped and the output stays empty.
    const auto made = std::make_shared<JOrloSocketProvider>(addresses);
    made->setConfig(config);
    made->setAuthProvider(_authProvider);
    std::shared_ptr<IConnectionSpecProvider> specProvider;
    bool isSingleton = false;
    const int32 code = makeGatewaySpecProvider(addresses, ports, specProvider, isSingleton);
    if (qvFailed(code)) return code;
    // isSingleton is passed along with the provider exactly as the broker reported it.
    made->setSpecProvider(std::move(specProvider), isSingleton);
    // Assigned last, so the output is set only on full success.
    provider = made;
    return QvError::eNoError;
}

std::shared_ptr<JSimpleSocketProviderCreator> JSimpleSocketProviderCreator::makeFfo()
{
    // The function name given here becomes the log source and the message prefix in
    // createSocketProvider.
    return std::make_shared<JSimpleSocketProviderCreator>(
        JInetServiceId::eFfoSocketProviderCreator, QvString(u"FFO"), true, false,
        QvString(u"sockets::jinet::JFfoSocketProviderCreator::createSocketProvider()"));
}

std::shared_ptr<JSimpleSocketProviderCreator> JSimpleSocketProviderCreator::makeProbe()
{
    return std::make_shared<JSimpleSocketProviderCreator>(
        JInetServiceId::eProbeSocketProviderCreator, QvString(u"Probe"), false, true,
        QvString(u"sockets::jinet::JProbeSocketProviderCreator::createSocketProvider()"));
}

JSimpleSocketProviderCreator::JSimpleSocketProviderCreator(int32 serviceId, const QvString& name, bool verbose,
                                                           bool noSsl, const QvString& functionName)
    : _serviceId(serviceId), _name(name), _verbose(verbose), _noSsl(noSsl), _functionName(functionName)
{
}

int32 JSimpleSocketProviderCreator::createSocketProvider(const QvString& ipv4Text, const QvString& hostName,
                                                         const std::vector<uint16>& ports,
                                                         std::shared_ptr<ISocketProvider>& provider)
{
    provider.reset();
    const QvChar* function = _functionName.getText();
    // Ports are checked before the host, so a call missing both logs only the port message.
    if (ports.empty()) {
        QvDebug::logMessage(3, function, nullptr, u"%s: empty port list", function);
        return QvError::eBadParameter;
    }
    // Either a host name or an IPv4 text is enough; both may be given.
    if (hostName.getLength() == 0 && ipv4Text.getLength() == 0) {
        QvDebug::logMessage(3, function, nullptr, u"%s: empty host\n", function);
        return QvError::eBadParameter;
    }
    jscheduler::Ipv4Address ipv4 = 0;
    // Parsed, never looked up: the text must be an address.
    if (ipv4Text.getLength() != 0 && jscheduler::JDnsUtil::parseIpv4Address(ipv4Text, ipv4).failed()) {
        QvDebug::logMessage(3, function, nullptr, u"%s: invalid host IPv4 address\n", function);
        return QvError::eBadParameter;
    }
    const std::shared_ptr<JInetConfig> config = sharedConfig();
    auto target = std::make_shared<JAddress>(config ? config->getAddressResolver() : nullptr, hostName, ipv4,
                                             jscheduler::Ipv6Address{});
    std::shared_ptr<IConnectionSpecProvider> specProvider;
    // The connection-record provider is made before the socket provider, so a broker failure
    // returns without building one.
    const int32 code = makeCachedSpecProvider(target, ports, specProvider);
    if (qvFailed(code)) return code;

    // target is moved in only here, after makeCachedSpecProvider has used it.
    const auto made = std::make_shared<JSimpleSocketProvider>(_name, _verbose, _noSsl, std::move(target));
    made->setConfig(config);
    made->setAuthProvider(_authProvider);
    made->setSpecProvider(std::move(specProvider));
    // Assigned last, so the output is set only on full success.
    provider = made;
    return QvError::eNoError;
}

} // namespace sockets::jinet
