/*
 * Checks how the io factory builds its certificate loader and crypto builder from the io
 * configuration and a process-wide certificate policy. StubAssembler keeps whatever builder
 * registerAssembler hands it. CountingLoader counts reloads and can be made to fail them.
 * TestIoFactory swaps in that loader when its counting field is set. SetUp assembles services into
 * records, whose config and stats every factory made here shares, so tests change records.config
 * before making or using a factory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "comm/io/service/AbstractIoFactory.h"
#include "sockets/LinkSec/Crypto/ProcessCertificatePolicy.h"
#include "sockets/LinkSec/Crypto/SimpleCertificatePolicy.h"
#include "sockets/LinkSec/Stream/Certs/CTrustedCertsData.h"
#include "tests/comm/io/crypto/CryptoTestSupport.h"
#include "tests/support/comm/AssembledServices.h"
#include "tests/support/comm/ThreadHarness.h"

namespace io_factory_crypto_test {

using namespace comm::io;

// Records the crypto builder it is given.
class StubAssembler final : public service::IIoAssembler
{
public:
    int32 assemble(const std::shared_ptr<IIoAssembly>&, std::shared_ptr<stack::IoStack>&) override { return 2018; }
    int32 addHandlerFactory(std::shared_ptr<handler::IHandlerFactory>) override { return 2000; }
    // Keeps the builder it is given, so a test can compare it with the one the factory made.
    int32 setCryptoBuilder(std::shared_ptr<crypto::ICryptoBuilder> builder) override
    {
        given = std::move(builder);
        return 2000;
    }
    std::shared_ptr<crypto::ICryptoBuilder> given;
};

// Counts reloads; fails them on demand.
class CountingLoader final : public comm::crypto::AbstractCertificateLoader
{
public:
    // Loads through SimpleCertificatePolicy(1), the value that the first test's "live set" row
    // also uses.
    QvResult loadDefault() override
    {
        comm::crypto::SimpleCertificatePolicy live(1);
        return load(live);
    }
    QvResult loadLive() override
    {
        // Fills the trusted store with the test trusted-certs text; the length comes from strlen,
        // so the text must not contain an embedded NUL.
        return getTrustedCerts().setData(linksec::stream::certs::kTestTrustedCerts,
                                         static_cast<uint32>(std::strlen(linksec::stream::certs::kTestTrustedCerts)));
    }
    // Makes the test path load the same data as the live path.
    QvResult loadTest() override { return loadLive(); }
    QvResult reload() override
    {
        // Every call is counted, failing ones too, so after one passing and one failing reload the
        // count is 2.
        ++reloads;
        return failReload ? QvResult(QvError::eNoAccess) : AbstractCertificateLoader::reload();
    }
    int reloads = 0;
    bool failReload = false;
};

class TestIoFactory final : public service::AbstractIoFactory
{
public:
    using AbstractIoFactory::AbstractIoFactory;
    using AbstractIoFactory::registerAssembler;

    // When counting is set, the factory loads its default and hands out that same shared object,
    // so the test reads its counters through factory->counting. A failed load returns its code and
    // leaves out unset.
    int32 createCertificateLoader(std::shared_ptr<comm::crypto::ICertificateLoader>& out) override
    {
        if (!counting) return AbstractIoFactory::createCertificateLoader(out);
        const QvResult loaded = counting->loadDefault();
        if (loaded.failed()) return loaded.getCode();
        out = counting;
        return 2000;
    }
    std::shared_ptr<CountingLoader> counting;
};

class IoFactoryCryptoTest : public testing::Test
{
protected:
    // Each factory made later takes its io config and stats from these records.
    void SetUp() override { ASSERT_EQ(qvtest::assembleServices(records), 2000); }

    std::shared_ptr<TestIoFactory> makeFactory()
    {
        return std::make_shared<TestIoFactory>(records.config->io, records.stats->io);
    }

    qvtest::ThreadHarness harness;
    qvtest::AssembledServices records;
};

// The test trust anchor needs both the process policy and "allowTestCerts".
TEST_F(IoFactoryCryptoTest, TheLoaderTakesTheTestSetOnlyWhereTheConfigurationAllowsIt)
{
    struct Row
    {
        const char* name;
        std::shared_ptr<comm::crypto::ICertificatePolicy> policy;
        uint8 allowTestCerts;
        int32 code;
        bool test;
    };
    // Only policy 0 together with allowTestCerts 1 gives a test loader. Policy 0 without that
    // permission fails with 2021 and yields no loader. Without any policy, the live set loads
    // whatever the flag says.
    const Row rows[] = {
        {"no policy", nullptr, 0, 2000, false},
        {"no policy, test certificates allowed", nullptr, 1, 2000, false},
        {"a policy for the live set", std::make_shared<comm::crypto::SimpleCertificatePolicy>(1), 0, 2000, false},
        {"a policy for the test set, allowed", std::make_shared<comm::crypto::SimpleCertificatePolicy>(0), 1, 2000, true},
        {"a policy for the test set, not allowed", std::make_shared<comm::crypto::SimpleCertificatePolicy>(0), 0, 2021,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        crypto_test::ScopedPolicy policy(row.policy);
        // This is set before makeFactory so the new factory sees this row's value.
        records.config->io.security->allowTestCerts = row.allowTestCerts;
        const auto factory = makeFactory();
        std::shared_ptr<comm::crypto::ICertificateLoader> loader;
        EXPECT_EQ(factory->createCertificateLoader(loader), row.code);
        ASSERT_EQ(loader != nullptr, row.code == 2000);
        // When the loader cannot be made, buildCrypto fails with the same 2021 and leaves neither
        // a builder nor a loader on the factory.
        if (!loader) {
            EXPECT_EQ(factory->buildCrypto(), 2021);
            EXPECT_FALSE(factory->cryptoBuilder());
            EXPECT_FALSE(factory->certificateLoader());
            continue;
        }
        EXPECT_EQ(loader->isTest(), row.test);
        EXPECT_EQ(loader->isLive(), !row.test);
    }
}

// buildCrypto builds only once: a second call returns 2000 and keeps the same builder. Registering
// an assembler then passes that builder on, and release clears both the builder and the loader. If
// an assembler was registered while crypto was disabled, buildCrypto returns 2019 and builds
// nothing.
TEST_F(IoFactoryCryptoTest, BuildCryptoMakesOneClientBuilderBeforeTheAssembler)
{
    const auto factory = makeFactory();
    ASSERT_EQ(factory->buildCrypto(), 2000);
    const auto builder = factory->cryptoBuilder();
    ASSERT_TRUE(builder);
    ASSERT_TRUE(factory->certificateLoader());
    EXPECT_TRUE(factory->certificateLoader()->isLive());
    EXPECT_EQ(factory->buildCrypto(), 2000);
    EXPECT_EQ(factory->cryptoBuilder(), builder) << "built once";

    const auto assembler = std::make_shared<StubAssembler>();
    // These switches are read when the assembler is registered, so they are set after the builder
    // exists and before registerAssembler.
    records.config->io.crypto->enabled = 1;
    records.config->io.crypto->integrated = 0;
    ASSERT_EQ(factory->registerAssembler(assembler), 2000);
    EXPECT_EQ(assembler->given, builder) << "the assembler secures with it";

    EXPECT_EQ(factory->release(), 2000);
    EXPECT_FALSE(factory->cryptoBuilder());
    EXPECT_FALSE(factory->certificateLoader());

    // Once an assembler exists without crypto, none is built any more.
    const auto plain = makeFactory();
    records.config->io.crypto->enabled = 0;
    ASSERT_EQ(plain->registerAssembler(std::make_shared<StubAssembler>()), 2000);
    EXPECT_EQ(plain->buildCrypto(), 2019);
    EXPECT_FALSE(plain->cryptoBuilder());
    EXPECT_FALSE(plain->certificateLoader());
}

TEST_F(IoFactoryCryptoTest, ReloadCertificatesReloadsTheLoaderThenTheBuilder)
{
    const auto factory = makeFactory();
    // With no loader built yet, reloadCertificates has nothing to do and still returns 2000.
    EXPECT_EQ(factory->reloadCertificates(), 2000) << "nothing to reload yet";
    // Set before buildCrypto so that createCertificateLoader hands out the counting loader.
    factory->counting = std::make_shared<CountingLoader>();
    ASSERT_EQ(factory->buildCrypto(), 2000);
    EXPECT_EQ(factory->reloadCertificates(), 2000);
    EXPECT_EQ(factory->counting->reloads, 1);
    factory->counting->failReload = true;
    // The loader's failure code comes back unchanged from reloadCertificates.
    EXPECT_EQ(factory->reloadCertificates(), QvError::eNoAccess);
    EXPECT_EQ(factory->counting->reloads, 2);
}

} // namespace io_factory_crypto_test
