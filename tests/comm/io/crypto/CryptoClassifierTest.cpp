/*
 * Tests the server-side crypto classifier and the builder's handshake limit. Each case builds a
 * server SSLBuilder from test parameters and hands its classifier the first bytes of a connection.
 * It then checks the result code, which protocol counter in the builder's stats went up, and
 * whether a TLS or fake-SSL handler came out. tlsRecord and fakeHello make the inputs, as a padded
 * record prefix or a prefix of the fake client hello. The last test checks that a server builder
 * refuses new handlers once ongoing handshakes reach its shed threshold, while a client builder
 * ignores that threshold.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "comm/io/crypto/CryptoClassifier.h"
#include "comm/io/crypto/CryptoHandler.h"
#include "comm/io/crypto/FakeSSLHandler.h"
#include "comm/io/crypto/FakeSSLHandlerCreator.h"
#include "comm/io/crypto/FakeSslRecords.h"
#include "comm/io/crypto/ssl/CryptoFactory.h"
#include "comm/io/crypto/ssl/SSLBuilder.h"
#include "tests/comm/io/crypto/CryptoTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/comm/ThreadHarness.h"

namespace crypto_classifier_test {

using namespace comm::io::crypto;
using Counter = uint64 CryptoStats::*;

// Builds an 11-byte prefix whose third byte is the minor version. resize cuts it to size or pads
// it with 0x42, so sizes under 11 give the partial records the table expects 1005 for.
std::vector<uint8> tlsRecord(uint8 minor, std::size_t size)
{
    std::vector<uint8> bytes{22, 3, minor, 0, 200, 1, 0, 0, 196, 3, 3};
    bytes.resize(size, 0x42);
    return bytes;
}

// The size must not exceed the fake hello's length, or the iterator runs past its end.
std::vector<uint8> fakeHello(std::size_t size)
{
    const auto hello = fakessl::clientHello();
    return std::vector<uint8>(hello.begin(), hello.begin() + static_cast<std::ptrdiff_t>(size));
}

class CryptoClassifierTest : public testing::Test
{
protected:
    std::shared_ptr<ssl::SSLBuilder> serverBuilder(uint32 shedThreshold = 0)
    {
        // The shed threshold defaults to 0. Only the shedding test sets a real limit.
        CryptoParams params = crypto_test::makeParams(kServerMode, false, crypto_test::serverLoader());
        params.config->shedThreshold = shedThreshold;
        std::shared_ptr<ssl::SSLBuilder> builder;
        EXPECT_EQ(ssl::SSLBuilder::create(params, UpperStackFactory{upper, 7}, builder), 2000);
        EXPECT_EQ(builder->build(), 2000);
        return builder;
    }

    qvtest::ThreadHarness harness;
    std::shared_ptr<crypto_test::TestUpperFactory> upper = std::make_shared<crypto_test::TestUpperFactory>();
};

TEST_F(CryptoClassifierTest, FirstBytesChooseTheHandler)
{
    enum class Made { kNone, kTls, kFakeSsl };
    struct Row
    {
        const char* name;
        std::vector<uint8> bytes;
        int32 result;
        Counter counter;
        Made made;
    };
    // Worked cases: up to 10 bytes of a record return 1005, and 11 bytes return 1001 with the
    // counter chosen by the minor byte. The fake hello still returns 1005 at 75 bytes and needs
    // all 76. Both rows expecting 1000 get no handler.
    const Row rows[] = {
        {"four bytes", tlsRecord(3, 4), 1005, nullptr, Made::kNone},
        {"five bytes of a record", tlsRecord(3, 5), 1005, nullptr, Made::kNone},
        {"ten bytes of a record", tlsRecord(3, 10), 1005, nullptr, Made::kNone},
        {"TLS 1.2 handshake record", tlsRecord(3, 11), 1001, &CryptoStats::tlsv1_2, Made::kTls},
        {"minor 0", tlsRecord(0, 11), 1001, &CryptoStats::sslv3, Made::kTls},
        {"minor 1", tlsRecord(1, 11), 1001, &CryptoStats::tlsv1_0, Made::kTls},
        {"minor 2", tlsRecord(2, 11), 1001, &CryptoStats::tlsv1_1, Made::kTls},
        {"SSL 2 client hello", {0x80, 0x2E, 1, 3, 1, 0, 0x15}, 1001, &CryptoStats::sslv2, Made::kTls},
        {"SSL 2 form with byte 4 above 3", {0x80, 0x2E, 1, 3, 4, 0, 0x15}, 1000, nullptr, Made::kNone},
        {"record header 22, 3, 4", {22, 3, 4, 0, 10, 1, 2, 3, 4, 5, 6}, 1000, nullptr, Made::kNone},
        {"10 bytes of the fake hello", fakeHello(10), 1005, nullptr, Made::kNone},
        {"75 bytes of the fake hello", fakeHello(75), 1005, nullptr, Made::kNone},
        {"76 bytes of the fake hello", fakeHello(76), 1001, &CryptoStats::fakessl, Made::kFakeSsl},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh builder, so its counters reflect that row alone.
        const auto builder = serverBuilder();
        const QvMemBlock bytes(row.bytes.data(), static_cast<uint32>(row.bytes.size()));
        std::shared_ptr<comm::io::handler::IProtocolHandler> handler;
        EXPECT_EQ(builder->getClassifier()->classify(bytes, handler), row.result);
        const CryptoStats counted = *builder->factory()->getParams().stats;
        const uint64 total = counted.sslv2 + counted.sslv3 + counted.tlsv1_0 + counted.tlsv1_1 + counted.tlsv1_2 +
                             counted.unknown + counted.fakessl;
        // A row that makes a handler moves exactly one protocol counter, and every other row moves
        // none.
        EXPECT_EQ(total, row.counter ? 1u : 0u);
        if (row.counter) {
            EXPECT_EQ(counted.*row.counter, 1u);
        }
        switch (row.made) {
        case Made::kNone: EXPECT_FALSE(handler); break;
        case Made::kTls: {
            const auto tls = std::dynamic_pointer_cast<CryptoHandler>(handler);
            ASSERT_TRUE(tls);
            EXPECT_EQ(counted.connections, 1u) << "opened";
            EXPECT_EQ(counted.ongoing, 1u);
            tls->close();
            break;
        }
        case Made::kFakeSsl: {
            const auto fake = std::dynamic_pointer_cast<FakeSSLHandler>(handler);
            ASSERT_TRUE(fake);
            comm::stack::PacketList nothing;
            fake->pull(nothing);
            EXPECT_TRUE(nothing.empty()) << "an acceptor sends nothing before the hello";
            fake->close();
            break;
        }
        }
    }
}

TEST_F(CryptoClassifierTest, ABuilderThatIsGoneGives2022)
{
    auto builder = serverBuilder();
    const auto classifier = builder->getClassifier();
    // The classifier outlives its builder, and classifying after the builder is gone gives 2022
    // and no handler.
    builder.reset();
    std::shared_ptr<comm::io::handler::IProtocolHandler> handler;
    const auto bytes = tlsRecord(3, 11);
    EXPECT_EQ(classifier->classify(QvMemBlock(bytes.data(), static_cast<uint32>(bytes.size())), handler), 2022);
    EXPECT_FALSE(handler);
}

TEST_F(CryptoClassifierTest, AServerBuilderShedsAtTheThresholdAndAClientNever)
{
    qvtest::LogCapture log;
    const auto server = serverBuilder(3);
    CryptoStats& stats = *server->factory()->getParams().stats;
    std::shared_ptr<comm::io::handler::IProtocolHandler> handler;
    // Worked numbers: with threshold 3, ongoing 3 is refused with 2011, counted as rejected and
    // logged once. Ongoing 2 is accepted, and the new handler raises ongoing to 3.
    stats.ongoing = 3;
    EXPECT_EQ(server->create(handler), 2011);
    EXPECT_FALSE(handler);
    EXPECT_EQ(stats.rejected, 1u);
    EXPECT_EQ(log.count(3, u"_verifyLimits: shedding connection due to handshake threshold 3"), 1u);
    stats.ongoing = 2;
    EXPECT_EQ(server->create(handler), 2000);
    ASSERT_TRUE(handler);
    EXPECT_EQ(stats.ongoing, 3u);
    handler->close();

    // A client builder with the same threshold and ongoing already at 5 still creates a handler
    // and rejects nothing.
    CryptoParams params = crypto_test::makeParams(kClientMode, false, crypto_test::embeddedLoader(true));
    params.config->shedThreshold = 3;
    params.stats->ongoing = 5;
    std::shared_ptr<ssl::SSLBuilder> client;
    ASSERT_EQ(ssl::SSLBuilder::create(params, {}, client), 2000);
    ASSERT_EQ(client->build(), 2000);
    EXPECT_EQ(client->createHandler(QvString(u"gw.test"), QvString(u"gw.test"), handler), 2000);
    EXPECT_EQ(params.stats->rejected, 0u);
    handler->close();
}

} // namespace crypto_classifier_test
