#pragma once
// The configuration of a headless standard run against loopback peers: the
// product's defaults with the gateway and the UDP server replaced and every
// proxy search that would look beyond the test switched off; and the gateway
// peer such a run verifies its method on.

#include <string>
#include <vector>

#include "tests/comm/io/crypto/CryptoTestSupport.h"
#include "tests/support/GatewayPeer.h"
#include "tests/support/WideText.h"
#include "wizard/app/CKVLWizardProductAgent.h"
#include "wizard/lib/Config/WizardConfig.h"

namespace qvtest {

struct StandardRunPeers
{
    std::string gatewayAddress;
    std::vector<int32> gatewayPorts;
    std::string gatewayName;
    std::string udpAddress;
    int32 udpPort = 0;
};

inline void configureStandardRun(CKVLWizardProductAgent& agent, QvContainer& container, const StandardRunPeers& peers)
{
    agent.setDefaultConfig(container);
    WizardConfig config(container);
    config.setTcpIpv4Address(qvString(peers.gatewayAddress));
    config.setPorts(peers.gatewayPorts);
    config.setTcpHostDns(qvString(peers.gatewayName));
    config.setUdpIpv4Address(qvString(peers.udpAddress));
    config.setUdpPorts({peers.udpPort});
    config.setTimeoutMs(20000);
    QvContainer wizConfig = config.getWizConfig();
    WizardConfig switches(wizConfig);
    switches.setEnableWpad(false);
    switches.setEnablePac(false);
    switches.setEnableDPD(false);
    switches.setEnableBrowserSearch(false);
    switches.setEnableRegistrySearch(false);
    config.setWizConfig(wizConfig);
}

// A gateway peer whose method the standard run verifies: detection's pings
// and the socket library's pings before its TLS come in the clear, then the
// join and the RPC transport, which lists the given probe-target line.
inline GatewayPeerOptions verifyingGatewayOptions(const std::string& address, uint16 port,
                                                  const std::string& wizardIpRanges)
{
    GatewayPeerOptions options;
    options.address = address;
    options.port = port;
    options.tls = GatewayTls{crypto_test::TestAuthority::get().gateway, {}, true, 3};
    options.join = GatewayJoin{};
    GatewayRpcOptions rpc;
    rpc.wizardIpRanges = wizardIpRanges;
    options.rpc = rpc;
    return options;
}

} // namespace qvtest
