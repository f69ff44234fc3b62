// The back-compat adapter over a server stream; the peer is a bare client
// connection that writes the old session header itself.
#include "sockets/LinkSec/Stream/CBackCompatAdapter.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/LinkSec/Stream/CConn.h"
#include "sockets/LinkSec/Stream/OpenSSL/HostNameChecker.h"
#include "tests/sockets/LinkSec/Stream/OpenSSL/BareConnPair.h"
#include "tests/support/WideText.h"

#include <gtest/gtest.h>

#include <string>

namespace linksec::stream {
namespace {

using openssl::testing::TestPki;

// Builds the 12-byte old session header: the version as 2 big-endian bytes, the identifier as 8
// big-endian bytes (shift 56 down to 0), the role byte, then the token length byte. For example,
// header(17, 0x0102030405060708, 'S', 4) gives 00 11 01 02 03 04 05 06 07 08 'S' 04.
std::string header(uint16 commProtoVersion, uint64 identifier, char role, uint8 tokenLength)
{
    std::string bytes;
    bytes += static_cast<char>(commProtoVersion >> 8);
    bytes += static_cast<char>(commProtoVersion);
    for (int shift = 56; shift >= 0; shift -= 8)
        bytes += static_cast<char>(identifier >> shift);
    bytes += role;
    bytes += static_cast<char>(tokenLength);
    return bytes;
}

// Same contract as handshakeStep but on the adapter: the reader's position after the step is the
// number of input bytes consumed, so only those are erased and a partial record stays for the next
// call.
QvResult adapterStep(CBackCompatAdapter& adapter, std::string& input, std::string& output)
{
    QvMemBlock in(input.data(), static_cast<uint32>(input.size()));
    QvMemReader reader(in);
    QvMemStore out;
    QvMemWriter writer(out);
    const QvResult result = adapter.handshake(reader, writer);
    input.erase(0, reader.getPosition());
    output.append(reinterpret_cast<const char*>(out.getData()), out.getSize());
    return result;
}

// One server stream under an adapter, handshaken with a bare client.
struct Session {
    // Builds a bare pair whose client checks the name a.b.c, puts the server half under a CConn
    // and that under the adapter, then drives both for up to 10 rounds. The adapter must stay
    // eIncomplete the whole time, because after TLS it still waits for the peer's version bytes;
    // the client must finish with eNoError.
    Session()
    {
        auto bare = openssl::testing::makePair(TestPki::get().server, std::make_shared<openssl::HostNameChecker>("a.b.c"));
        _client = std::shared_ptr<IConnection>(std::move(bare.client));
        auto stream = std::make_shared<CConn>();
        EXPECT_TRUE(stream->init(std::shared_ptr<IConnection>(std::move(bare.server))).succeeded());
        EXPECT_TRUE(_adapter.init(stream).succeeded());

        QvResult client(QvError::eIncomplete);
        for (int round = 0; round < 10 && client.getCode() == QvError::eIncomplete; ++round) {
            client = openssl::testing::handshakeStep(*_client, _toClient, _toServer);
            EXPECT_EQ(adapterStep(_adapter, _toServer, _toClient).getCode(), QvError::eIncomplete);
        }
        EXPECT_EQ(client.getCode(), QvError::eNoError);
    }

    // Sends plaintext from the peer and runs one adapter step.
    QvResult send(const std::string& plaintext)
    {
        // The peer encrypts into _toServer, and the adapter step then decrypts and parses as much
        // as has arrived.
        EXPECT_EQ(openssl::testing::protectText(*_client, plaintext, _toServer), QvError::eNoError);
        return adapterStep(_adapter, _toServer, _toClient);
    }

    std::shared_ptr<IConnection> _client;
    CBackCompatAdapter _adapter;
    std::string _toServer;
    std::string _toClient;
};

TEST(CBackCompatAdapter, VersionOnePeerInPieces)
{
    Session session;
    auto& _adapter = session._adapter;
    auto send = [&](const std::string& text) { return session.send(text); };
    const std::string fullHeader = header(17, 0x0102030405060708ull, 'S', 4);
    // The leading bytes 0 1 select the old header. Only 5 of its 12 bytes arrive here, so the
    // adapter stays in eReadingHeader.
    EXPECT_EQ(send(std::string("\0\x01", 2) + fullHeader.substr(0, 5)).getCode(), QvError::eIncomplete);
    EXPECT_EQ(_adapter.getState(), CBackCompatAdapter::eReadingHeader);
    // The remaining 7 header bytes complete the header, whose token length is 4; "to" supplies 2
    // of those 4 token bytes.
    EXPECT_EQ(send(fullHeader.substr(5) + "to").getCode(), QvError::eIncomplete);
    EXPECT_EQ(_adapter.getState(), CBackCompatAdapter::eReadingRoleToken);
    // "ke" completes the token "toke", and the 12 bytes "napplication" past it must be kept as
    // pending application data.
    const QvResult done = send("kenapplication");
    ASSERT_EQ(done.getCode(), QvError::eNoError) << qvtest::message(done);

    bool deprecated = false;
    ASSERT_TRUE(_adapter.isDeprecatedHandshake(deprecated).succeeded());
    EXPECT_TRUE(deprecated);
    int32 value = 0;
    ASSERT_TRUE(_adapter.getCommProtoVersion(value).succeeded());
    EXPECT_EQ(value, 17);
    ASSERT_TRUE(_adapter.getRoleId(value).succeeded());
    // The role byte 'S' is expected to come out as role id 3.
    EXPECT_EQ(value, 3);
    uint64 identifier = 0;
    ASSERT_TRUE(_adapter.getIdentifier(identifier).succeeded());
    EXPECT_EQ(identifier, 0x0102030405060708ull);
    QvMemStore token;
    ASSERT_TRUE(_adapter.getRoleToken(token).succeeded());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(token.getData()), token.getSize()), "toke");

    QvMemStore pending;
    QvMemWriter writer(pending);
    ASSERT_TRUE(_adapter.readPending(writer).succeeded());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pending.getData()), pending.getSize()), "napplication");
}

TEST(CBackCompatAdapter, BadHeaders)
{
    // Each case sends a whole header after the 0 1 marker and expects its code, its text inside
    // the message, and the eFailed state. Version 18 is above the allowed range, an unknown or
    // lower-case role letter is refused, and so is a token length of 65.
    struct Case {
        const char* what;
        std::string header;
        int32 code;
        const char* text;
    };
    const Case cases[] = {
        {"CommProtoVersion 18", header(18, 1, 'P', 0), QvError::eBadProtocol, "CommProtoVersion mismatch. Got 18, allowed range is [0,17]"},
        {"role byte", header(3, 1, 'x', 0), QvError::eBadParameter, " Invalid roleId encoding: x"},
        {"lower-case role", header(3, 1, 'p', 0), QvError::eBadParameter, " Invalid roleId encoding: p"},
        {"token length 65", header(3, 1, 'A', 65), QvError::eBadParameter, " RoleToken too long 65 bytes"},
    };
    for (const Case& each : cases) {
        // A fresh session per case, since a failed adapter stays in eFailed.
        Session session;
        const QvResult result = session.send(std::string("\0\x01", 2) + each.header);
        EXPECT_EQ(result.getCode(), each.code) << each.what;
        EXPECT_NE(qvtest::message(result).find(each.text), std::string::npos) << each.what << ": " << qvtest::message(result);
        EXPECT_EQ(session._adapter.getState(), CBackCompatAdapter::eFailed) << each.what;
    }
}

TEST(CBackCompatAdapter, CurrentPeerHasNoDeprecatedValues)
{
    Session session;
    auto& _adapter = session._adapter;
    auto send = [&](const std::string& text) { return session.send(text); };
    // The marker 0 2 means no old header follows, so the adapter finishes at once, and the getters
    // that only exist for the old header answer ePreconditionFailed.
    const QvResult result = send(std::string("\0\x02", 2));
    ASSERT_EQ(result.getCode(), QvError::eNoError) << qvtest::message(result);
    bool deprecated = true;
    ASSERT_TRUE(_adapter.isDeprecatedHandshake(deprecated).succeeded());
    EXPECT_FALSE(deprecated);
    int32 value = 0;
    EXPECT_EQ(_adapter.getRoleId(value).getCode(), QvError::ePreconditionFailed);
    QvMemStore token;
    EXPECT_EQ(_adapter.getRoleToken(token).getCode(), QvError::ePreconditionFailed);
}

} // namespace
} // namespace linksec::stream
