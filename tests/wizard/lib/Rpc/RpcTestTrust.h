#pragma once
// The RPC tests' trust in the project's test CA: while a TestTrust lives, the
// process's certificate policy accepts the test gateway's chain and the
// certificate stores are empty.

#include <memory>

#include "sockets/LinkSec/Crypto/ProcessCertificatePolicy.h"
#include "sockets/LinkSec/Crypto/SimpleCertificatePolicy.h"
#include "tests/comm/io/crypto/CryptoTestSupport.h"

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

} // namespace rpctest
