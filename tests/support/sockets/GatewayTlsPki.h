#pragma once
// Certificates of TLS gateway tests, made once per test program: a test root that the
// client trusts, a server certificate for "gw.test" (RSA, as the client's suites need)
// behind a chain of intermediates long enough that the server's first flight takes
// more than one 4096-byte read, and the same name under a root nobody trusts.

#include <memory>
#include <string>
#include <vector>

#include "tests/support/GatewayPeer.h"
#include "tests/support/TestCertificates.h"

namespace linksec::stream::openssl {
class CBareConnMgr;
}

namespace qvtest {

// The identity text of a linksec server manager for the leaf: the leaf, the
// chain and the leaf's key (traditional form), in PEM.
std::string linksecIdentity(const TestCertificate& leaf, const std::vector<TestCertificate>& chain);

struct GatewayTlsPki
{
    TestCertificate root;
    std::vector<TestCertificate> intermediates; // nearest to the server first
    TestCertificate server;                     // "gw.test"
    TestCertificate untrustedRoot;
    TestCertificate untrustedServer;            // "gw.test", issued by untrustedRoot

    static const GatewayTlsPki& get();

    GatewayTls trustedGateway() const;
    GatewayTls untrustedGateway() const;
    // The identity text of a linksec server manager: the certificate, the chain and the
    // key, in PEM.
    std::string serverIdentity() const;
    // A client TLS manager of the library that trusts the test root (and the
    // machine's store, which tests point at an empty folder).
    std::shared_ptr<linksec::stream::openssl::CBareConnMgr> trustingClientManager() const;
};

} // namespace qvtest
