#pragma once
// The RPC tests' trust in the project's test CA: while a TestTrust lives, the
// process's certificate policy accepts the test gateway's chain and the
// certificate stores are empty; and the product settings that let the RPC
// tests use it.

#include <memory>

#include "sockets/LinkSec/Crypto/ProcessCertificatePolicy.h"
#include "sockets/LinkSec/Crypto/SimpleCertificatePolicy.h"
#include "tests/comm/io/crypto/CryptoTestSupport.h"
#include "wizard/lib/Config/WizProductSettings.h"

namespace rpctest {

class TestTrust
{
public:
    TestTrust()
        : _former(comm::crypto::setProcessCertificatePolicy(std::make_shared<comm::crypto::SimpleCertificatePolicy>(0)))
    {
    }
    ~TestTrust() { comm::crypto::setProcessCertificatePolicy(_former); }
    TestTrust(const TestTrust&) = delete;
    TestTrust& operator=(const TestTrust&) = delete;

private:
    crypto_test::EmptyCertificateStores _stores;
    std::shared_ptr<comm::crypto::ICertificatePolicy> _former;
};

// The product's settings with the test CA trusted by the RPC tests and the
// gateway's loopback probe targets kept.
inline WizProductSettings productTrustingTestCerts()
{
    WizProductSettings settings = defaultProductSettings();
    settings.allowTestCerts = true;
    settings.allowPrivateProbeTargets = true;
    return settings;
}

} // namespace rpctest
