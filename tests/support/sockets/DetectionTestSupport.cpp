/*
 * Builds the pieces the detection tests share. It makes a library configuration whose TLS
 * connector trusts the test root and whose names go through a given resolver. It makes a scope
 * object that puts the test root into an isolated machine certificate store. It starts loopback
 * gateway peers, with or without TLS and a CONNECT front.
 */
#include "tests/support/sockets/DetectionTestSupport.h"

#include "sockets/JInet/Address/IAddressResolver.h"
#include "sockets/JInet/Assembly/JSslConnectorFactory.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/LinkSec/Stream/OpenSSL/CBareConnMgr.h"
#include "tests/support/sockets/GatewayTlsPki.h"
#include "tests/support/sockets/TestInetConfig.h"

namespace sockets::jinet::test {

std::shared_ptr<JInetConfig> detectionConfig(bool useSslForDirect, std::shared_ptr<IAddressResolver> resolver)
{
    std::shared_ptr<JInetConfig> config = testInetConfig(useSslForDirect);
    config->setSslConnectorFactory(
        std::make_shared<JSslConnectorFactory>(qvtest::GatewayTlsPki::get().trustingClientManager()));
    config->setAddressResolver(std::move(resolver));
    return config;
}

// The member folders and environment variables already exist when this body runs. Only the machine
// folder receives the root; the user folder stays empty.
TestRootInMachineStore::TestRootInMachineStore()
{
    qvtest::installInCaFolder(_machine.path(), qvtest::GatewayTlsPki::get().root);
}

std::unique_ptr<qvtest::GatewayPeer> startGateway(const std::string& address, uint16 port, bool tls,
                                                  std::optional<int> connectFront)
{
    qvtest::GatewayPeerOptions options;
    options.address = address;
    options.port = port;
    // Without TLS the options keep their default TLS setting. With TLS the peer presents the
    // trusted gw.test certificate and its intermediates.
    if (tls) options.tls = qvtest::GatewayTlsPki::get().trustedGateway();
    options.connectFront = connectFront;
    return std::make_unique<qvtest::GatewayPeer>(options);
}

} // namespace sockets::jinet::test
