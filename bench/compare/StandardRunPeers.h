// The loopback world of the standard-run comparison, as the headless tests
// build it: three gateway peers on 127.0.72.30 (ports 443, 80 and 8200 when
// the process may bind them, else three free ports) that answer the pings in
// the clear or over TLS and then speak the join and the RPC transport, a UDP
// responder on 127.0.72.32, names that resolve to them, the test CA trusted,
// and a registry, certificate stores and report folder of the comparison's own.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RpcCompareSupport.h"
#include "tests/support/GatewayPeer.h"
#include "tests/support/LoopbackEndpoint.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/ScopedSeam.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TemporaryRegistryRoot.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/UdpPingResponder.h"
#include "tests/support/sockets/InjectedNameLookup.h"
#include "tests/support/sockets/TestAddresses.h"
#include "tests/wizard/app/StandardRunConfig.h"
#include "tests/wizard/lib/Rpc/RpcTestTrust.h"
#include "wizard/lib/Config/WizProductSettings.h"

namespace standardrunbench {

inline constexpr const char* kGatewayAddress = "127.0.72.30";
inline constexpr const char* kProbeTarget = "127.0.72.31";  // nothing listens there
inline constexpr const char* kUdpAddress = "127.0.72.32";

class LoopbackWorld
{
public:
    LoopbackWorld()
    {
        qvtest::installInCaFolder(_machineStore.path(), crypto_test::TestAuthority::get().authority);
        using sockets::jscheduler::test::ipv4Of;
        _lookup.addName(crypto_test::kGatewayName, {ipv4Of(127, 0, 72, 30)}, {});
        _lookup.addName(qvtest::utf8(getProductSettings().publicWebHostName), {ipv4Of(127, 0, 0, 1)}, {});
        const bool privileged = qvtest::canBindPrivilegedPorts();
        for (const std::uint16_t port : {443, 80, 8200}) {
            _gateways.push_back(std::make_unique<qvtest::GatewayPeer>(gatewayOptions(privileged ? port : 0)));
            _ports.push_back(_gateways.back()->port());
        }
        qvtest::UdpPingResponderOptions udp;
        udp.address = kUdpAddress;
        udp.lifetime = std::chrono::minutes(30);
        _responder = std::make_unique<qvtest::UdpPingResponder>(getProductSettings().udpPingValue, udp);
    }

    qvtest::StandardRunPeers peers() const
    {
        return {kGatewayAddress, _ports, crypto_test::kGatewayName, kUdpAddress, _responder->port()};
    }
    const std::vector<std::unique_ptr<qvtest::GatewayPeer>>& gateways() const { return _gateways; }
    const qvtest::UdpPingResponder& responder() const { return *_responder; }
    std::string reportFolder() const { return _reports.path().string(); }

private:
    static qvtest::GatewayPeerOptions gatewayOptions(std::uint16_t port)
    {
        qvtest::GatewayPeerOptions options =
            qvtest::verifyingGatewayOptions(kGatewayAddress, port, std::string(kProbeTarget) + " ; probe target\n");
        options.lifetime = std::chrono::minutes(30);
        return options;
    }

    bool _sources = rpcbench::pointAtSources();
    rpcbench::OpenProviders _providers;
    qvtest::ScopedSeam<std::optional<WizProductSettings>> _product{&setProductSettingsForTesting,
                                                                    rpctest::productTrustingTestCerts()};
    qvtest::TemporaryFolder _home;
    qvtest::ScopedEnvironmentVariable _homeVariable{"HOME", _home.path().string()};
    qvtest::TemporaryRegistryRoot _registry;
    rpctest::TestTrust _trust;
    // The socket library's own TLS (detection's tests) trusts the test CA from the machine's store.
    qvtest::TemporaryFolder _machineStore;
    qvtest::TemporaryFolder _userStore;
    qvtest::ScopedEnvironmentVariable _machineVariable{"QV_CERT_STORE_MACHINE", _machineStore.path().string()};
    qvtest::ScopedEnvironmentVariable _userVariable{"QV_CERT_STORE_USER", _userStore.path().string()};
    sockets::jscheduler::test::InjectedNameLookup _lookup;
    std::vector<std::unique_ptr<qvtest::GatewayPeer>> _gateways;
    std::vector<int32> _ports;
    std::unique_ptr<qvtest::UdpPingResponder> _responder;
    qvtest::TemporaryFolder _reports;
};

}  // namespace standardrunbench
