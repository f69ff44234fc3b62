#pragma once
// Helpers of the detection tests: a library configuration whose TLS trusts only the
// test root and whose names resolve through the given resolver, the certificate
// stores pointed at empty folders while a test runs, and gateway peers on loopback.

#include <memory>
#include <optional>
#include <string>

#include "runtime/Shared/Code/QvTypes.h"
#include "tests/support/GatewayPeer.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryFolder.h"

namespace sockets::jinet {
class IAddressResolver;
class JInetConfig;
} // namespace sockets::jinet

namespace sockets::jinet::test {

// A configuration with the TLS connector factory of the test root, the resolver and
// the product setting for TLS on direct connections.
std::shared_ptr<JInetConfig> detectionConfig(bool useSslForDirect, std::shared_ptr<IAddressResolver> resolver);

// While it lives, the machine's and the user's certificate stores are empty folders:
// only the test root is trusted.
class OnlyTestRootTrusted
{
private:
    qvtest::TemporaryFolder _machineStore;
    qvtest::ScopedEnvironmentVariable _machineVariable{"QV_CERT_STORE_MACHINE", _machineStore.path().string()};
    qvtest::TemporaryFolder _userStore;
    qvtest::ScopedEnvironmentVariable _userVariable{"QV_CERT_STORE_USER", _userStore.path().string()};
};

// While it lives, only the test root is trusted, from the machine's store (the
// user's store is an empty folder): for gateways with the test PKI's certificate.
class TestRootInMachineStore
{
public:
    TestRootInMachineStore();

private:
    qvtest::TemporaryFolder _machine;
    qvtest::TemporaryFolder _user;
    qvtest::ScopedEnvironmentVariable _machineVariable{"QV_CERT_STORE_MACHINE", _machine.path().string()};
    qvtest::ScopedEnvironmentVariable _userVariable{"QV_CERT_STORE_USER", _user.path().string()};
};

// A gateway peer on the address and port: TLS for "gw.test" when asked, behind a
// CONNECT front answering the status when one is given.
std::unique_ptr<qvtest::GatewayPeer> startGateway(const std::string& address, uint16 port, bool tls,
                                                  std::optional<int> connectFront = std::nullopt);

} // namespace sockets::jinet::test
