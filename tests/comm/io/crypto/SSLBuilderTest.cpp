/*
 * Checks SSLBuilder creation, build and reload, and CryptoFactory init on their own, with no stack
 * around them. Cases cover what a client build makes compared with a server build, a failing build
 * without counters, a new factory on each reload, and the factory init refusals.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "comm/io/crypto/ssl/CryptoFactory.h"
#include "comm/io/crypto/ssl/SSLBuilder.h"
#include "tests/comm/io/crypto/CryptoTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/comm/ThreadHarness.h"

namespace ssl_builder_test {

using namespace comm::io::crypto;

class SSLBuilderTest : public testing::Test
{
protected:
    // Uses EXPECT instead of ASSERT because gtest's fatal assertions only work in functions that
    // return void. A failure is reported and the test goes on with whatever builder came back.
    std::shared_ptr<ssl::SSLBuilder> built(CryptoParams params)
    {
        std::shared_ptr<ssl::SSLBuilder> builder;
        EXPECT_EQ(ssl::SSLBuilder::create(std::move(params), {}, builder), 2000);
        EXPECT_EQ(builder->build(), 2000);
        return builder;
    }

    qvtest::ThreadHarness harness;
};

TEST_F(SSLBuilderTest, AClientBuilderMakesNoFakeSslCreatorAndADispatcherOnlyWhenThreaded)
{
    for (const bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "threaded" : "not threaded");
        // A client has no fake-SSL creator, and it has a dispatcher only in threaded mode. The tag
        // marks the role: CT for the client here, ST for the server below.
        const auto builder = built(crypto_test::makeParams(kClientMode, threaded, crypto_test::embeddedLoader(true)));
        EXPECT_FALSE(builder->fakeSslCreator());
        EXPECT_EQ(builder->dispatcher() != nullptr, threaded);
        EXPECT_TRUE(builder->factory());
        EXPECT_TRUE(builder->getClassifier());
        EXPECT_EQ(std::u16string(builder->tag().text()), u"SSLBuilder[CT]::");
    }
    const auto server = built(crypto_test::makeParams(kServerMode, false, crypto_test::serverLoader()));
    EXPECT_TRUE(server->fakeSslCreator());
    EXPECT_EQ(std::u16string(server->tag().text()), u"SSLBuilder[ST]::");
}

TEST_F(SSLBuilderTest, BuildWithoutSettingsOrCountersIs2021)
{
    CryptoParams params = crypto_test::makeParams(kClientMode, false, crypto_test::embeddedLoader(true));
    // Without the counters, build returns 2021 and creates no factory, so create then answers
    // 2002.
    params.stats.reset();
    std::shared_ptr<ssl::SSLBuilder> builder;
    ASSERT_EQ(ssl::SSLBuilder::create(params, {}, builder), 2000);
    EXPECT_EQ(builder->build(), 2021);
    std::shared_ptr<comm::io::handler::IProtocolHandler> handler;
    EXPECT_EQ(builder->create(handler), 2002) << "no factory before a build";
}

TEST_F(SSLBuilderTest, EveryReloadMakesANewFactoryAndAFailedOneKeepsTheFormer)
{
    const auto loader = std::make_shared<crypto_test::FixedLoader>(crypto_test::TestAuthority::get().authority.pem(), "");
    ASSERT_TRUE(loader->loadDefault().succeeded());
    const auto builder = built(crypto_test::makeParams(kClientMode, false, loader));
    const auto first = builder->factory();
    // A reload that works replaces the factory, so the pointer differs from the first one.
    ASSERT_EQ(builder->reload(), 2000);
    const auto second = builder->factory();
    EXPECT_NE(first, second);

    const std::string notPem = "this is not a certificate";
    // Putting text that is not PEM into the trusted store makes the next factory init fail. The
    // builder must then keep the second factory and log once.
    loader->getTrustedCerts().setData(notPem.data(), static_cast<uint32>(notPem.size()));
    qvtest::LogCapture log;
    const int32 code = builder->reload();
    EXPECT_GT(code, 2000);
    EXPECT_EQ(builder->factory(), second);
    EXPECT_EQ(log.countStartingWith(3, u"reload: failed to initialize the crypto factory"), 1u);
}

TEST_F(SSLBuilderTest, AFactoryRefusesAnUnknownVariantAndASecondInit)
{
    // Variant 1 is not one the factory accepts, so init returns 2025.
    CryptoParams params = crypto_test::makeParams(CryptoMode{CryptoMode::kClientRole, 1}, false,
                                                  crypto_test::embeddedLoader(true));
    ssl::CryptoFactory unknown(params);
    EXPECT_EQ(unknown.init(), 2025);

    params.mode = kClientMode;
    ssl::CryptoFactory factory(params);
    EXPECT_EQ(factory.init(), 2000);
    // A factory initializes only once; a repeat init returns 2021, just as an init without a
    // loader does.
    EXPECT_EQ(factory.init(), 2021);

    params.loader.reset();
    ssl::CryptoFactory withoutLoader(params);
    EXPECT_EQ(withoutLoader.init(), 2021);
}

} // namespace ssl_builder_test
