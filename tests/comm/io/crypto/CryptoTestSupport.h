#pragma once
// Shared pieces of the crypto tests: the project's test CA with the leaves it
// issues at test time, loaders of either embedded set, crypto parameters and
// a server-side crypto handle over the landed TLS layer.

#include <memory>
#include <string>

#include "comm/io/crypto/CryptoParams.h"
#include "comm/io/crypto/ICryptoHandle.h"
#include "comm/io/crypto/UpperStackFactory.h"
#include "sockets/LinkSec/Crypto/AbstractCertificateLoader.h"
#include "tests/support/comm/TestComponent.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TestCertificates.h"

namespace crypto_test {

inline constexpr const char* kGatewayName = "gw.test";

// The CA of tests/data/linksec (its certificate is in the embedded test set)
// and RSA leaves it issues.
struct TestAuthority
{
    qvtest::TestCertificate authority;
    qvtest::TestCertificate gateway;   // "gw.test"
    qvtest::TestCertificate otherName; // "other.test"

    static const TestAuthority& get();
};

// An embedded loader after its default load under a process policy that asks
// for the test set (test) or under none (the live set).
std::shared_ptr<comm::crypto::ICertificateLoader> embeddedLoader(bool test);

comm::io::crypto::CryptoParams makeParams(comm::io::crypto::CryptoMode mode, bool threaded,
                                          std::shared_ptr<comm::crypto::ICertificateLoader> loader);

// An accepting crypto handle whose connection presents the leaf.
std::shared_ptr<comm::io::crypto::ICryptoHandle> serverHandle(const qvtest::TestCertificate& leaf);

// A loader whose sets are the given texts (both the same); its default load
// takes the test set. The identity store starts with the identity text.
class FixedLoader final : public comm::crypto::AbstractCertificateLoader
{
public:
    FixedLoader(std::string trusted, std::string identity);
    QvResult loadDefault() override;
    QvResult loadLive() override { return getTrustedCerts().setData(_trusted.data(), static_cast<uint32>(_trusted.size())); }
    QvResult loadTest() override { return loadLive(); }

private:
    std::string _trusted;
};

// A loader for accepting sides: the embedded test set and the gateway leaf as
// identity.
std::shared_ptr<comm::crypto::ICertificateLoader> serverLoader();

// Makes test components and keeps the last one.
class TestUpperFactory final : public comm::io::crypto::IUpperStackFactory
{
public:
    int32 createStack(uint32 word, comm::stack::StackPtr& out) override;

    std::shared_ptr<qvtest::TestComponent> last;
    int made = 0;
};

// The process-wide certificate policy for the life of the object.
class ScopedPolicy
{
public:
    explicit ScopedPolicy(std::shared_ptr<comm::crypto::ICertificatePolicy> policy);
    ~ScopedPolicy();
    ScopedPolicy(const ScopedPolicy&) = delete;
    ScopedPolicy& operator=(const ScopedPolicy&) = delete;

private:
    std::shared_ptr<comm::crypto::ICertificatePolicy> _former;
};

// The system's certificate stores point at an empty folder, so that only the
// loaded set decides.
class EmptyCertificateStores
{
public:
    EmptyCertificateStores();

private:
    qvtest::TemporaryFolder _folder;
    qvtest::ScopedEnvironmentVariable _machine;
    qvtest::ScopedEnvironmentVariable _user;
};

} // namespace crypto_test
