// The half of JInetConfig that wires its parts: its constructor, which sets the
// parameter defaults and the connect semaphore, and the making of the proxy
// sniffer and script processor creators. It needs the sniffers' concrete
// creators, so it sits at the top of the library beside the service factory,
// while the rest of the configuration (sockets/JInet/Interface/JInetConfig.cpp)
// stays below every folder that reads it.

#include "sockets/JInet/Interface/JInetConfig.h"

#include <array>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Sniff/JProxyDiscoveryFactory.h"
#include "sockets/JInet/Sniff/JProxySnifferCreators.h"
#include "sockets/JInet/Sniff/JScriptProcessorCreators.h"
#include "sockets/JScheduler/JAsyncSemaphore.h"

namespace sockets::jinet {

namespace {

constexpr const QvChar* kConstructorFunction = u"sockets::jinet::JInetConfig::JInetConfig()";

constexpr int32 kConnectPermits = 2;

constexpr std::array<int32, IJInetParam::kParameterCount> kParameterDefaults = {1, 60, 0, 0, 0, 1, 1, 0};

} // namespace

JInetConfig::JInetConfig(std::shared_ptr<IProxyDiscoveryFactory> discoveryFactory)
    : _discoveryFactory(discoveryFactory ? std::move(discoveryFactory)
                                         : std::make_shared<JProxyDiscoveryFactory>()),
      _directSnifferCreators(std::make_shared<SnifferCreatorList>()),
      _snifferCreators(std::make_shared<SnifferCreatorList>()),
      _connectSemaphore(std::make_shared<jscheduler::JAsyncSemaphore>(kConnectPermits)),
      _creatorReference(std::make_shared<JInetConfigReference>())
{
    QvDebug::logMessage(1, kConstructorFunction, nullptr, u"%s-IOSPROXY; Creating JInetConfig object.",
                        kConstructorFunction);
    for (int32 index = 0; index < kParameterCount; ++index)
        _parameters[index] = kParameterDefaults[index];
    _createSnifferCreators();
    _createScriptProcessorCreators();
}

void JInetConfig::_createSnifferCreators()
{
    auto addDirect = [this](std::shared_ptr<IProxySnifferCreator> creator) {
        _directSnifferCreators->push_back(creator);
        _snifferCreators->push_back(std::move(creator));
    };
    auto addScript = [this](std::shared_ptr<IProxySnifferCreator> creator) {
        _snifferCreators->push_back(std::move(creator));
    };
    addDirect(std::make_shared<JDirectSnifferIECreator>(_creatorReference, _discoveryFactory));
    addScript(std::make_shared<JScriptSnifferIECreator>(_creatorReference, _discoveryFactory));
    addDirect(std::make_shared<JDirectSnifferFirefoxCreator>(_creatorReference, _discoveryFactory));
    addScript(std::make_shared<JScriptSnifferFirefoxCreator>(_creatorReference, _discoveryFactory));
    addDirect(std::make_shared<JDirectSnifferNetscapeCreator>(_creatorReference, _discoveryFactory));
    addScript(std::make_shared<JScriptSnifferNetscapeCreator>(_creatorReference, _discoveryFactory));
    addDirect(std::make_shared<JRegistrySnifferCreator>(_creatorReference, _discoveryFactory));
    addScript(std::make_shared<JScriptSnifferWpadCreator>(_creatorReference, _discoveryFactory));
    _snmpSnifferCreator = std::make_shared<JDirectSnifferSnmpCreator>(_creatorReference, _discoveryFactory);
}

void JInetConfig::_createScriptProcessorCreators()
{
    _scriptProcessorCreators.push_back(std::make_shared<JScriptParserCreator>(_creatorReference, _discoveryFactory));
    _scriptProcessorCreators.push_back(
        std::make_shared<JScriptProcessorWinHttpCreator>(_creatorReference, _discoveryFactory));
}

} // namespace sockets::jinet
