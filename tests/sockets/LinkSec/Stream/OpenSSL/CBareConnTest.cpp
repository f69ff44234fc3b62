/*
 * Drives CBareConn, the OpenSSL-backed connection, through the BareConnPair fixture. The fixture
 * joins a client and a server through the string buffers toServer and toClient. Each test builds a
 * pair from a test PKI certificate and a name checker, then runs the handshake with runHandshake
 * or handshakeStep. It then checks result codes and getState moves between eHandshake,
 * eDataTransfer, eFailed, eClosed and eReleased. Data tests share a fixture whose SetUp finishes
 * the handshake before records are protected or processed. Other tests cover name matching,
 * refusal of an untrusted server, per-state preconditions and the argument checks of init.
 */
#include "sockets/LinkSec/Stream/OpenSSL/CBareConn.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/LinkSec/Stream/OpenSSL/DefaultNameChecker.h"
#include "sockets/LinkSec/Stream/OpenSSL/HostNameChecker.h"
#include "tests/sockets/LinkSec/Stream/OpenSSL/BareConnPair.h"
#include "tests/support/WideText.h"

#include <gtest/gtest.h>

#include <string>

namespace linksec::stream::openssl {
namespace {

using testing::BareConnPair;
using testing::makePair;
using testing::TestPki;

// Wraps a host name in a HostNameChecker, returned as the ICertNameChecker interface that makePair
// and init accept.
std::shared_ptr<ICertNameChecker> host(const char* name)
{
    return std::make_shared<HostNameChecker>(name);
}

// Searches the text that qvtest::message renders for a substring, so error details can be checked
// without matching the whole message.
bool contains(const QvResult& result, const std::string& text)
{
    return qvtest::message(result).find(text) != std::string::npos;
}

TEST(CBareConn, HandshakeReachesDataTransfer)
{
    BareConnPair pair = makePair(TestPki::get().server, host("a.b.c"));
    pair.runHandshake();
    ASSERT_EQ(pair.clientResult.getCode(), QvError::eNoError) << qvtest::message(pair.clientResult);
    ASSERT_EQ(pair.serverResult.getCode(), QvError::eNoError) << qvtest::message(pair.serverResult);
    EXPECT_EQ(pair.client->getState(), CBareConn::eDataTransfer);
    EXPECT_EQ(pair.server->getState(), CBareConn::eDataTransfer);

    bool verified = false;
    // The client checked the server certificate against the a.b.c checker, so the out parameter
    // must come back true.
    ASSERT_EQ(pair.client->isNameVerified(verified).getCode(), QvError::eNoError);
    EXPECT_TRUE(verified);
    // The client sent no certificate: accepted, but nothing was verified.
    ASSERT_EQ(pair.server->isNameVerified(verified).getCode(), QvError::eNoError);
    EXPECT_FALSE(verified);

    int32 version = 0;
    ASSERT_EQ(pair.client->getProtocolVersion(version).getCode(), QvError::eNoError);
    // Version value this fixture's negotiation reports; the test pins it exactly.
    EXPECT_EQ(version, 33);
    // A fresh pair has no earlier session, so the answer is the status eNo and not an error code.
    EXPECT_EQ(pair.client->isSessionReused().getCode(), QvStatus::eNo);
    EXPECT_EQ(pair.client->getRole(), IConnection::eRoleClient);
    EXPECT_EQ(pair.server->getRole(), IConnection::eRoleServer);
}

TEST(CBareConn, HandshakeFedOneByteAtATime)
{
    BareConnPair pair = makePair(TestPki::get().server, host("a.b.c"));
    QvResult client(QvError::eIncomplete);
    QvResult server(QvError::eIncomplete);
    std::string nothing;
    // An empty first input makes the client emit its opening flight into toServer and report
    // eIncomplete.
    client = testing::handshakeStep(*pair.client, nothing, pair.toServer);
    ASSERT_EQ(client.getCode(), QvError::eIncomplete);
    // The cap of 10 flights ends a stalled handshake instead of looping forever; the loop also
    // stops as soon as the client leaves eIncomplete.
    for (int flights = 0; flights < 10 && client.getCode() == QvError::eIncomplete; ++flights) {
        // The server is stepped only while it still reports eIncomplete; once it reaches eNoError
        // it has no further flight to produce.
        if (server.getCode() == QvError::eIncomplete)
            server = testing::handshakeStep(*pair.server, pair.toServer, pair.toClient);
        ASSERT_FALSE(pair.toClient.empty());
        std::string flight;
        // Swapping takes the whole flight out and leaves toClient empty for the server's next
        // output.
        flight.swap(pair.toClient);
        for (std::size_t i = 0; i < flight.size(); ++i) {
            std::string oneByte(1, flight[i]);
            client = testing::handshakeStep(*pair.client, oneByte, pair.toServer);
            // handshakeStep must consume every byte it is given, even a byte that cannot complete
            // a record on its own.
            EXPECT_TRUE(oneByte.empty());
            // Only the final byte of the server's last flight may finish the client. With a
            // 300-byte closing flight, only i == 299 is exempt; bytes 0 to 298 must each leave the
            // client eIncomplete and in eHandshake.
            const bool lastByte = server.getCode() == QvError::eNoError && i + 1 == flight.size();
            if (!lastByte) {
                ASSERT_EQ(client.getCode(), QvError::eIncomplete) << "byte " << i << ": " << qvtest::message(client);
                ASSERT_EQ(pair.client->getState(), CBareConn::eHandshake);
            }
        }
    }
    EXPECT_EQ(client.getCode(), QvError::eNoError) << qvtest::message(client);
    EXPECT_EQ(server.getCode(), QvError::eNoError) << qvtest::message(server);
    EXPECT_EQ(pair.client->getState(), CBareConn::eDataTransfer);
}

// Table-driven check of the client's name checker against certificates with different name
// entries; every case gets a fresh pair.
TEST(CBareConn, PeerNames)
{
    struct Case {
        const char* what;
        // Reference member: the two local certificates below are declared before the array, so
        // they outlive every Case that refers to them.
        const qvtest::TestCertificate& certificate;
        std::shared_ptr<ICertNameChecker> checker;
        bool accepted;
    };
    // Signed by the test root so trust passes and only the name entries decide; here the address
    // is in an IP address entry.
    const qvtest::TestCertificate addressEntry = qvtest::makeCertificate(
        qvtest::CertificateRequest().commonName("x.y.z").ipAddresses({"10.0.0.1"}), &TestPki::get().root);
    // The address appears only as a common name and as DNS names, and the case table expects
    // rejection. An address target is therefore not matched against DNS-name entries.
    const qvtest::TestCertificate addressAsNames = qvtest::makeCertificate(
        qvtest::CertificateRequest().commonName("10.0.0.1").dnsNames({"*.0.0.1", "10.0.0.1"}), &TestPki::get().root);
    const Case cases[] = {
        {"second DNS name matches", TestPki::get().alternativeNames, host("a.b.c"), true},
        {"no name matches", TestPki::get().alternativeNames, host("z.b.c"), false},
        {"no common name", TestPki::get().noCommonName, host("a.b.c"), false},
        {"empty domain suffix", TestPki::get().server, std::make_shared<DefaultNameChecker>(""), false},
        {"domain suffix", TestPki::get().server, std::make_shared<DefaultNameChecker>(".b.c"), true},
        {"address entry", addressEntry, host("10.0.0.1"), true},
        {"other address", addressEntry, host("10.0.0.2"), false},
        {"address only as names", addressAsNames, host("10.0.0.1"), false},
    };
    for (const Case& c : cases) {
        BareConnPair pair = makePair(c.certificate, c.checker);
        pair.runHandshake();
        if (c.accepted) {
            EXPECT_EQ(pair.clientResult.getCode(), QvError::eNoError) << c.what << ": " << qvtest::message(pair.clientResult);
            EXPECT_EQ(pair.client->getState(), CBareConn::eDataTransfer) << c.what;
        } else {
            // Every rejection must surface as eBadCertificate, leave the client in eFailed, and
            // carry the "## SLS  " prefix in its message.
            EXPECT_EQ(pair.clientResult.getCode(), QvSecurityError::eBadCertificate) << c.what;
            EXPECT_EQ(pair.client->getState(), CBareConn::eFailed) << c.what;
            EXPECT_TRUE(contains(pair.clientResult, "## SLS  ")) << qvtest::message(pair.clientResult);
        }
    }
}

TEST(CBareConn, UntrustedServerIsRefused)
{
    // With false as the third argument, the client must fail with eBadCertificate even though the
    // name a.b.c matches.
    BareConnPair pair = makePair(TestPki::get().server, host("a.b.c"), false);
    pair.runHandshake();
    EXPECT_EQ(pair.clientResult.getCode(), QvSecurityError::eBadCertificate) << qvtest::message(pair.clientResult);
    EXPECT_EQ(pair.client->getState(), CBareConn::eFailed);
}

class CBareConnDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT failing in SetUp skips the test body, so data tests never run on a pair that
        // did not finish its handshake.
        _pair.runHandshake();
        ASSERT_EQ(_pair.clientResult.getCode(), QvError::eNoError);
        ASSERT_EQ(_pair.serverResult.getCode(), QvError::eNoError);
    }

    // The member initializer runs before SetUp, so the pair already exists when SetUp drives its
    // handshake.
    BareConnPair _pair = makePair(TestPki::get().server, host("a.b.c"));
};

TEST_F(CBareConnDataTest, ProcessKeepsAPartialRecordForTheNextCall)
{
    std::string records;
    for (const char* text : {"one", "two", "three"})
        ASSERT_EQ(testing::protectText(*_pair.client, text, records), QvError::eNoError);
    std::string third;
    std::string firstTwo;
    // Each record carries the same overhead, so the third starts at 2/3 of
    // the total less its larger payload.
    const std::size_t recordOverhead = (records.size() - 11) / 3;
    const std::size_t thirdStart = 2 * recordOverhead + 6;
    ASSERT_LT(thirdStart, records.size());
    // The cut falls inside the third record, at 50 + 27/2 = 63 in the example above, so only the
    // first two records can be decrypted.
    std::string input = records.substr(0, thirdStart + (records.size() - thirdStart) / 2);
    std::string rest = records.substr(input.size());

    std::string plaintext;
    EXPECT_EQ(testing::processText(*_pair.server, input, plaintext), QvError::eNoError);
    EXPECT_EQ(plaintext, "onetwo");
    // The input is drained even though half a record remains, so CBareConn must keep those partial
    // bytes for the next call.
    EXPECT_TRUE(input.empty());
    // processText appends to plaintext, which is why the expected result grows to "onetwothree".
    EXPECT_EQ(testing::processText(*_pair.server, rest, plaintext), QvError::eNoError);
    EXPECT_EQ(plaintext, "onetwothree");
    EXPECT_EQ(_pair.server->getState(), CBareConn::eDataTransfer);
}

TEST_F(CBareConnDataTest, EmptyProtectIsANoOp)
{
    std::string ciphertext;
    // Protecting nothing must produce no ciphertext and leave the state unchanged.
    EXPECT_EQ(testing::protectText(*_pair.client, "", ciphertext), QvError::eNoError);
    EXPECT_TRUE(ciphertext.empty());
    EXPECT_EQ(_pair.client->getState(), CBareConn::eDataTransfer);
}

TEST_F(CBareConnDataTest, PeerCloseEndsTheSession)
{
    QvMemStore alert;
    QvMemWriter writer(alert);
    // close writes the closing alert through the writer and moves the client to eClosed.
    EXPECT_EQ(_pair.client->close(writer).getCode(), QvError::eNoError);
    EXPECT_EQ(_pair.client->getState(), CBareConn::eClosed);
    ASSERT_GT(alert.getSize(), 0u);

    std::string ciphertext(reinterpret_cast<const char*>(alert.getData()), alert.getSize());
    std::string plaintext;
    // Receiving the peer's alert is reported as eEnd, not as an error, and yields no plaintext.
    EXPECT_EQ(testing::processText(*_pair.server, ciphertext, plaintext), QvError::eEnd);
    EXPECT_EQ(_pair.server->getState(), CBareConn::eClosed);
    EXPECT_TRUE(plaintext.empty());
}

TEST(CBareConn, StateRules)
{
    BareConnPair pair = makePair(TestPki::get().server, host("a.b.c"));
    std::string text;
    std::string out;
    // Before the handshake, data calls and session queries are all refused with
    // ePreconditionFailed.
    EXPECT_EQ(testing::protectText(*pair.client, "x", out), QvError::ePreconditionFailed);
    EXPECT_EQ(testing::processText(*pair.client, text, out), QvError::ePreconditionFailed);
    bool verified = false;
    EXPECT_EQ(pair.client->isNameVerified(verified).getCode(), QvError::ePreconditionFailed);
    int32 version = 0;
    EXPECT_EQ(pair.client->getProtocolVersion(version).getCode(), QvError::ePreconditionFailed);
    EXPECT_EQ(pair.client->isSessionReused().getCode(), QvError::ePreconditionFailed);

    EXPECT_EQ(pair.client->release().getCode(), QvError::eNoError);
    EXPECT_EQ(pair.client->getState(), CBareConn::eReleased);
    QvMemStore sink;
    QvMemWriter writer(sink);
    const QvResult closed = pair.client->close(writer);
    EXPECT_EQ(closed.getCode(), QvError::eBadState);
    // The message quotes the state condition close checks; it lists eHandshake, eDataTransfer and
    // eClosed, and eReleased is not among them.
    EXPECT_TRUE(contains(closed, "_connState == eHandshake || _connState == eDataTransfer || _connState == eClosed"));
}

TEST(CBareConn, InitChecksItsArguments)
{
    auto owner = testing::makeClientOwner();
    CBareConn connection;
    // A null SSL pointer, the last argument, is reported under the parameter name connContext.
    const QvResult noSsl = connection.init(owner.get(), owner, QvMemBlock(), IConnection::eRoleClient, host("a.b.c"), nullptr);
    EXPECT_EQ(noSsl.getCode(), QvError::eBadParameter);
    EXPECT_TRUE(contains(noSsl, "Parameter check \"connContext\" failed at "));

    SSL* ssl = SSL_new(owner->context());
    // A null manager fails with the name mgr, even with a valid SSL.
    const QvResult noManager = connection.init(nullptr, owner, QvMemBlock(), IConnection::eRoleClient, host("a.b.c"), ssl);
    EXPECT_EQ(noManager.getCode(), QvError::eBadParameter);
    EXPECT_TRUE(contains(noManager, "Parameter check \"mgr\" failed at "));
    EXPECT_EQ(connection.init(owner.get(), owner, QvMemBlock(), IConnection::eRoleClient, host("a.b.c"), ssl).getCode(),
              QvError::eNoError);

    SSL* second = SSL_new(owner->context());
    // A second init on an already initialised connection is refused with eBadState. The test then
    // frees the unused SSL itself.
    const QvResult again = connection.init(owner.get(), owner, QvMemBlock(), IConnection::eRoleClient, host("a.b.c"), second);
    EXPECT_EQ(again.getCode(), QvError::eBadState);
    SSL_free(second);
}

} // namespace
} // namespace linksec::stream::openssl
