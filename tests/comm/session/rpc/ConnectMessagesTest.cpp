// The join request's wire forms and the parsing of the gateway's answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/session/rpc/ConnectResponse.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace comm::session::rpc {
namespace {

using Bytes = std::vector<uint8>;

// Copies the characters of text as bytes, so HTTP text and tickets can be fed in or compared as
// byte vectors.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Builds the base request for the rows; neighborId 7 and joinFlags 0x105 stay fixed, so only
// method and version differ between rows.
ConnectProperties request(int32 method, uint16 version)
{
    ConnectProperties properties;
    properties.method = method;
    properties.protocolVersion = version;
    properties.neighborId = 7;
    properties.joinFlags = 0x105;   // only the low byte goes out
    return properties;
}

// Serializes into a fresh store and copies out only the bytes before the writer's position, so out
// holds exactly what serialize wrote. Rows that expect a failure code also expect out to be empty,
// so a failed serialize must leave the position at zero.
int32 serialized(const ConnectProperties& properties, Bytes& out)
{
    QvMemStore store;
    QvMemWriter writer(store);
    const int32 code = properties.serialize(writer);
    out.assign(store.getData(), store.getData() + writer.getPosition());
    return code;
}

TEST(ConnectPropertiesTest, BinaryRequestBytes)
{
    // The rejoin row gives the base request a ticket name and a three-byte ticket, and its
    // expected bytes must carry both.
    ConnectProperties rejoin = request(kBinaryRejoin, 14);
    rejoin.ticketName = QvString(u"t1");
    const uint8 ticket[] = {0xAA, 0xBB, 0xCC};
    rejoin.ticket.write(ticket, sizeof ticket, 0);

    struct Row { const char* name; ConnectProperties properties; int32 code; Bytes bytes; };
    const Row rows[] = {
        {"version 14", request(kBinaryJoin, 14), 2000,
         {0x00, 0x0D, 0x02, 0x00, 0x0E, 0x01, 0x00, 0x00, 0x00, 0x07, 0x05, 0x00, 0x00}},
        {"version 13 has no marker", request(kBinaryJoin, 13), 2000,
         {0x00, 0x0C, 0x00, 0x0D, 0x01, 0x00, 0x00, 0x00, 0x07, 0x05, 0x00, 0x00}},
        {"version 10 writes nothing", request(kBinaryJoin, 10), 2000, {}},
        {"rejoin carries name and ticket", rejoin, 2000,
         {0x00, 0x18, 0x02, 0x00, 0x0E, 0x02, 0x00, 0x00, 0x00, 0x07, 0x05, 0x00, 0x00, 0x00, 0x02, 't', '1', 0x00,
          0x03, 0xAA, 0xBB, 0xCC, 0x00, 0x00}},
        {"method 5", request(5, 14), 2026, {}},
    };
    // Each row is checked for its return code and for its exact bytes. Version 10 returns 2000 yet
    // writes nothing, while method 5 fails with 2026 and also leaves no bytes.
    for (const Row& row : rows) {
        Bytes got;
        EXPECT_EQ(serialized(row.properties, got), row.code) << row.name;
        EXPECT_EQ(got, row.bytes) << row.name;
    }
}

TEST(ConnectPropertiesTest, RequestAtTheWritersPositionAndOversizedTicket)
{
    QvMemStore store;
    QvMemWriter writer(store);
    // Writing four bytes first shows that serialize appends at the writer's current position
    // instead of starting the store over.
    ASSERT_EQ(writer.writeBytes("JOIN", 4), 2000);
    ASSERT_EQ(request(kBinaryJoin, 14).serialize(writer), 2000);
    // The 4 prefix bytes plus the 13-byte request end at position 17.
    EXPECT_EQ(writer.getPosition(), 17u);
    // Index 5 is the length byte just after the four-byte prefix; it holds 13 for the request
    // alone, not 17.
    EXPECT_EQ(store.getData()[5], 0x0D) << "the length counts only the request";

    ConnectProperties big = request(kBinaryRejoin, 14);
    // A 70000-byte ticket must be refused with eTooMany instead of being written.
    std::vector<uint8> ticket(70000, 1);
    big.ticket.write(ticket.data(), static_cast<uint32>(ticket.size()), 0);
    Bytes got;
    EXPECT_EQ(serialized(big, got), QvError::eTooMany);
}

TEST(ConnectPropertiesTest, HttpRequestText)
{
    ConnectProperties hello = request(kHttpHello, 14);
    hello.supportedVersions = {14, 13};
    hello.zurId = QvAsciiString("zur-9");
    // The legacy request is method kHttpJoin at protocol version 1, and its expected text is the
    // servlet form instead of the hello form.
    ConnectProperties legacy = request(kHttpJoin, 1);
    legacy.zurId = QvAsciiString("zur-9");
    ConnectProperties longId = legacy;
    // A 200-character zur id must fail with eTooMany; its row has no text because text is compared
    // only on 2000.
    longId.zurId = QvAsciiString(std::string(200, 'z').c_str());

    struct Row { ConnectProperties properties; int32 code; std::string text; };
    const Row rows[] = {
        {hello, 2000,
         "GET /ZUR_Hello?supported_versions=14&supported_versions=13&zur_id=zur-9 HTTP/1.0\r\n"
         "Connection: Keep-Alive\r\n\r\n"},
        {legacy, 2000,
         "GET /servlet/Orlo?request=zur_join&protocol_version=1&zur_id=zur-9 HTTP/1.0\r\n"
         "Connection: Keep-Alive\r\n\r\n"},
        {longId, QvError::eTooMany, ""},
    };
    for (const Row& row : rows) {
        Bytes got;
        EXPECT_EQ(serialized(row.properties, got), row.code) << row.text;
        if (row.code == 2000) {
            EXPECT_EQ(std::string(got.begin(), got.end()), row.text);
        }
    }
}

// A framed version-14 answer: marker 2, version, method, result, name, ticket.
Bytes binaryAnswer(uint8 marker, uint8 method, uint32 result, const std::string& name, const Bytes& ticket)
{
    // The body starts with the marker, version 14 as two bytes, the method and the result as four
    // big-endian bytes. Then comes the name length in the last of four bytes whose first three are
    // zero, so a name must stay under 256 bytes.
    Bytes body = {marker,
                  0x00,
                  0x0E,
                  method,
                  static_cast<uint8>(result >> 24),
                  static_cast<uint8>(result >> 16),
                  static_cast<uint8>(result >> 8),
                  static_cast<uint8>(result),
                  0,
                  0,
                  0,
                  static_cast<uint8>(name.size())};
    body.insert(body.end(), name.begin(), name.end());
    // Only a kBinaryJoin answer carries a ticket, as a two-byte length with a zero high byte
    // followed by its bytes; any other method goes straight from the name to the trailing zeros.
    if (method == kBinaryJoin) {
        body.push_back(0);
        body.push_back(static_cast<uint8>(ticket.size()));
        body.insert(body.end(), ticket.begin(), ticket.end());
    }
    // Two zero bytes close the body.
    body.push_back(0);
    body.push_back(0);
    // The length counts its own two bytes. With name "t1" and an 8-byte ticket the body is 12 + 2
    // + 2 + 8 + 2 = 26 bytes, so the frame is 28 bytes and starts 0x00, 0x1C.
    const size_t length = body.size() + 2;
    body.insert(body.begin(), {static_cast<uint8>(length >> 8), static_cast<uint8>(length)});
    return body;
}

// Keeps the return code, the filled response and the reader position together, so each row can
// also check how far parse read.
struct Parsed
{
    int32 code;
    ConnectResponse response;
    uint32 position;
};

// Method and protocol version are set on the response before parse, because the rows show they
// choose the format. At version 10 the same bytes consume nothing, and kHttpHello reads HTTP text.
Parsed parse(int32 method, uint16 version, const Bytes& bytes)
{
    QvMemStore store;
    // Empty input leaves the store empty, so the reader starts with nothing to read.
    if (!bytes.empty()) store.write(bytes.data(), static_cast<uint32>(bytes.size()), 0);
    QvMemReader reader(store);
    Parsed parsed{0, {}, 0};
    parsed.response.method = method;
    parsed.response.protocolVersion = version;
    parsed.code = parsed.response.parse(reader);
    parsed.position = reader.getPosition();
    return parsed;
}

// Views the ticket's bytes as a string for comparison.
std::string ticketOf(const ConnectResponse& response)
{
    return std::string(reinterpret_cast<const char*>(response.ticket.getData()), response.ticket.getSize());
}

TEST(ConnectResponseTest, BinaryAnswers)
{
    const Bytes ticket = bytesOf("12345678");
    const Bytes joined = binaryAnswer(2, 1, 2000, "t1", ticket);
    const Parsed ok = parse(kBinaryJoin, 14, joined);
    ASSERT_EQ(ok.code, 2000);
    EXPECT_EQ(ok.response.resultCode, 2000);
    EXPECT_EQ(ok.response.method, 1);
    EXPECT_EQ(ok.response.protocolVersion, 14);
    EXPECT_TRUE(ok.response.ticketName == u"t1");
    EXPECT_EQ(ticketOf(ok.response), "12345678");
    // A full parse consumes the whole 28-byte frame.
    EXPECT_EQ(ok.position, joined.size());

    const Parsed rejoined = parse(kBinaryRejoin, 14, binaryAnswer(2, 2, 9001, "t2", {}));
    EXPECT_EQ(rejoined.code, 2000);
    EXPECT_EQ(rejoined.response.resultCode, 9001);
    EXPECT_EQ(rejoined.response.ticket.getSize(), 0u) << "a method-2 answer has no ticket";

    // Changing only the low length byte is enough while the frame is under 256 bytes. A length one
    // byte longer than the data must give eVerifyFailed.
    Bytes longer = joined;
    longer[1] = static_cast<uint8>(joined.size() + 1);
    // Dropping the last three bytes and setting the length to the new 25 keeps the frame
    // consistent, but the ticket field then runs past it. That must give eEnd rather than
    // eVerifyFailed.
    Bytes cut(joined.begin(), joined.end() - 3);
    cut[1] = static_cast<uint8>(cut.size());
    // A byte after the frame must stay unread; the row expects the position to stop at the frame's
    // end.
    Bytes withTail = joined;
    withTail.push_back(0x77);
    // A version-13 answer: no marker and no result code.
    const Bytes unmarked = {0x00, 0x0B, 0x00, 0x0D, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

    // The position column is checked only in rows whose code is 2000.
    struct Row { const char* name; int32 method; uint16 version; Bytes bytes; int32 code; uint32 position; };
    const Row rows[] = {
        {"marker 3", 1, 14, binaryAnswer(3, 1, 2000, "t1", ticket), QvError::eBadProtocol, 0},
        {"length past the bytes", 1, 14, longer, QvError::eVerifyFailed, 0},
        {"a field past the length", 1, 14, cut, QvError::eEnd, 0},
        {"no length", 1, 14, {0x00}, QvError::eEnd, 0},
        {"length below itself", 1, 14, {0x00, 0x01, 0x02}, QvError::eVerifyFailed, 0},
        {"method 3 inside", 1, 14, binaryAnswer(2, 3, 2000, "", {}), QvError::eInvalidType, 0},
        {"version 10 reads nothing", 1, 10, joined, 2000, 0},
        {"version 13", 2, 13, unmarked, 2000, 11},
        {"bytes after the frame stay", 1, 14, withTail, 2000, static_cast<uint32>(joined.size())},
    };
    for (const Row& row : rows) {
        const Parsed parsed = parse(row.method, row.version, row.bytes);
        EXPECT_EQ(parsed.code, row.code) << row.name;
        if (row.code == 2000) {
            EXPECT_EQ(parsed.position, row.position) << row.name;
        }
    }
    // The version-13 answer has no result code, so resultCode must keep the 2000 it held before
    // parse.
    EXPECT_EQ(parse(2, 13, unmarked).response.resultCode, 2000) << "a preset result stays";
}

TEST(ConnectResponseTest, HttpAnswers)
{
    struct Row
    {
        const char* name;
        uint16 version;
        std::string text;
        int32 code;
        int32 result;
        uint16 protocol;
        uint8 rpc;
    };
    // Version 14 expects header fields: a Protocol-Version of 2 without Rpc-Version gives
    // rpcVersion 1, while 3 without it fails with eNotFound. Versions 1 and 0 expect the result on
    // its own line after the first blank line, ended by a second blank line, and set both versions
    // to 1.
    const Row rows[] = {
        {"no blank line yet", 14, "HTTP/1.0 200 OK\r\nResult-Code: 2000\r\n", QvStatus::eInProgress, 0, 0, 0},
        {"hello", 14, "HTTP/1.0 200 OK\r\nResult-Code: 2000\r\nProtocol-Version: 14\r\nRpc-Version:  3\r\n\r\n", 2000,
         2000, 14, 3},
        {"old protocol takes rpc 1", 14, "HTTP/1.0 200 OK\r\nResult-Code: 7\r\nProtocol-Version: 2\r\n\r\n", 2000, 7,
         2, 1},
        {"status 404", 14, "HTTP/1.0 404 Not Found\r\n\r\n", QvError::eUnexpected, 0, 0, 0},
        {"status not a number", 14, "HTTP/1.0 abc OK\r\n\r\n", QvError::eUnexpected, 0, 0, 0},
        {"one blank", 14, "HTTP/1.0 200\r\n\r\n", QvError::eBadProtocol, 0, 0, 0},
        {"missing header", 14, "HTTP/1.0 200 OK\r\nResult-Code: 1\r\n\r\n", QvError::eNotFound, 0, 0, 0},
        {"missing rpc version", 14, "HTTP/1.0 200 OK\r\nResult-Code: 1\r\nProtocol-Version: 3\r\n\r\n",
         QvError::eNotFound, 0, 0, 0},
        {"empty value", 14, "HTTP/1.0 200 OK\r\nResult-Code:\r\nProtocol-Version: 3\r\n\r\n", QvError::eBadFormat,
         0, 0, 0},
        {"not a number", 14, "HTTP/1.0 200 OK\r\nResult-Code: x1\r\nProtocol-Version: 3\r\n\r\n",
         QvError::eBadFormat, 0, 0, 0},
        {"legacy needs two blank lines", 1, "HTTP/1.0 200 OK\r\n\r\n 2000", QvStatus::eInProgress, 0, 0, 0},
        {"legacy", 1, "HTTP/1.0 200 OK\r\nServer: x\r\n\r\n  2005\r\n\r\n", 2000, 2005, 1, 1},
        {"legacy version 0", 0, "HTTP/1.0 200 OK\r\n\r\n9001\r\n\r\n", 2000, 9001, 1, 1},
    };
    for (const Row& row : rows) {
        // Every row is parsed as a kHttpHello answer; only row.version selects the header or
        // legacy form.
        const Parsed parsed = parse(kHttpHello, row.version, bytesOf(row.text));
        EXPECT_EQ(parsed.code, row.code) << row.name;
        // The eInProgress rows show that text lacking its final blank line is not yet an answer,
        // so fields are checked only on success.
        if (row.code != 2000) continue;
        EXPECT_EQ(parsed.response.resultCode, row.result) << row.name;
        EXPECT_EQ(parsed.response.protocolVersion, row.protocol) << row.name;
        EXPECT_EQ(parsed.response.rpcVersion, row.rpc) << row.name;
        // A complete answer is consumed to its last byte.
        EXPECT_EQ(parsed.position, row.text.size()) << row.name;
    }
}

} // namespace
} // namespace comm::session::rpc
