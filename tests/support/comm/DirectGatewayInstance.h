#pragma once
// A socket-library session for tests that connect to a gateway for real: its
// gateway provider (service 108) reaches the gateways directly (an explicit
// Direct method on one port), one host name resolves to the gateway's
// loopback address, and the library's storage lives in a registry root of its
// own.

#include <memory>
#include <string>

#include "sockets/JInet/Assembly/JInetInterface.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Interface/IJInetInstallableService.h"
#include "sockets/JInet/Interface/IJInetSimpleServiceInstaller.h"
#include "sockets/JScheduler/JIpAddresses.h"
#include "tests/support/TemporaryRegistryRoot.h"
#include "tests/support/sockets/InjectedNameLookup.h"

namespace qvtest {

class DirectGatewayInstance
{
public:
    DirectGatewayInstance(uint16 port, const std::string& hostName, sockets::jscheduler::Ipv4Address address)
    {
        using sockets::jinet::JInetInterface;
        _lookup.addName(hostName, {address}, {});
        if (qvFailed(JInetInterface::init()))
            return;
        _initialised = true;
        std::shared_ptr<sockets::jinet::IJInetSimpleServiceInstaller> defaults;
        std::shared_ptr<sockets::jinet::IJInetInstallableService> gateway;
        auto direct = std::make_shared<sockets::jinet::ConnectionSpec>();
        direct->method = sockets::jinet::ConnectionSpec::kMethodDirect;
        direct->targetPort = port;
        _ready = !qvFailed(JInetInterface::createInstance(_id)) &&
                 !qvFailed(JInetInterface::createDefaultInstaller(defaults)) &&
                 !qvFailed(JInetInterface::installService(_id, defaults)) &&
                 !qvFailed(JInetInterface::createOrloInstallerExplicitSpec(gateway, direct, false)) &&
                 !qvFailed(JInetInterface::installService(_id, gateway));
    }
    ~DirectGatewayInstance()
    {
        if (!_initialised)
            return;
        sockets::jinet::JInetInterface::destroyInstance(_id);
        sockets::jinet::JInetInterface::release();
    }
    DirectGatewayInstance(const DirectGatewayInstance&) = delete;
    DirectGatewayInstance& operator=(const DirectGatewayInstance&) = delete;

    bool ready() const { return _ready; }
    int32 id() const { return _id; }

private:
    TemporaryRegistryRoot _registry;
    sockets::jscheduler::test::InjectedNameLookup _lookup;
    bool _initialised = false;
    bool _ready = false;
    int32 _id = 0;
};

} // namespace qvtest
