// RPC messages: how the body is composed, read back and put on the wire.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/routing/rpc/QvxmlText.h"
#include "comm/routing/rpc/RpcMessage.h"
#include "comm/routing/rpc/RpcMessageParser.h"
#include "runtime/Shared/Container/QvContainer.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace rpc_message_test {

using namespace comm::routing::rpc;

// Copies the string into a fresh store from offset 0. The size comes from text.size(), so embedded
// zero bytes are kept.
QvMemStore bytesOf(const std::string& text)
{
    QvMemStore store;
    store.write(text.data(), static_cast<uint32>(text.size()), 0);
    return store;
}

// Sized by the block, not a terminator, so zero and 0xff bytes survive the comparisons.
std::string textOf(const QvMemBlock& block)
{
    return std::string(reinterpret_cast<const char*>(block.getData()), block.getSize());
}

// A failed rendering shows up as a failure of the calling test, and whatever was written is still
// returned.
QvMemStore xmlOf(const QvContainer& container)
{
    QvMemStore text;
    EXPECT_EQ(appendQvxmlText(container, text), 2000);
    return text;
}

// The string holds '<', which the XML text must escape. Several tests compare against this
// container's rendering.
QvContainer params()
{
    QvContainer container;
    container.setInt32(u"answer", 42);
    container.setString(u"name", QvString(u"x<y"));
    return container;
}

// A failed serialization is reported by the EXPECT, while the test carries on with whatever bytes
// were written.
QvMemStore wireOf(const RpcMessage& message)
{
    QvMemStore wire;
    QvMemWriter writer(wire);
    EXPECT_EQ(message.serialize(writer), 2000);
    return wire;
}

// Returns parse's code and leaves out for the caller to check.
int32 parseBytes(const std::string& bytes, RpcMessagePtr& out)
{
    QvMemStore store = bytesOf(bytes);
    QvMemReader reader(store);
    return parse(reader, out);
}

// Both targets already hold "head" and must end as "head" followed by exactly the text an empty
// store received, with nothing overwritten or padded.
TEST(RpcMessageTest, XmlTextIsAppendedBehindTheBytesPresent)
{
    // On a growing store and on an exact-size block alike; the text is the
    // archive's framed document without its count.
    const std::string text = textOf(xmlOf(params()));
    // rfind at position 0 checks the text starts with the XML declaration.
    ASSERT_EQ(text.rfind("<?xml", 0), 0u);
    QvMemStore store = bytesOf("head");
    // The block is exactly 4 bytes, so the append has to grow it.
    QvMemBlock block("head", 4);
    EXPECT_EQ(appendQvxmlText(params(), store), 2000);
    EXPECT_EQ(appendQvxmlText(params(), block), 2000);
    EXPECT_EQ(textOf(store), "head" + text);
    EXPECT_EQ(textOf(block), "head" + text);
}

TEST(RpcMessageTest, RequestBodyFollowsItsParts)
{
    const QvMemStore xml = xmlOf(params());
    const QvMemStore binary = bytesOf(std::string("\0\1\2", 3));
    struct Case
    {
        const QvMemBlock* xml;
        const QvMemBlock* binary;
        int32 contentType;
        std::string body;
        int32 xmlLength;
    };
    // With no parts the type falls back to binary with an empty body. With both parts the body is
    // XML then binary, and the XML length marks the split.
    const std::vector<Case> cases = {
        {nullptr, nullptr, kBinaryContent, "", 0},
        {&xml, nullptr, kXmlContent, textOf(xml), static_cast<int32>(xml.getSize())},
        {nullptr, &binary, kBinaryContent, textOf(binary), 0},
        {&xml, &binary, kCompositeContent, textOf(xml) + textOf(binary), static_cast<int32>(xml.getSize())},
    };
    for (const Case& item : cases) {
        // Each case also expects the request type and priority 3, whatever parts are given.
        RpcRequest request(9, QvString(u"svc"), QvString(u"proc"), 30, item.xml, item.binary);
        EXPECT_EQ(request.header().getContentType(), item.contentType);
        EXPECT_EQ(textOf(request.body()), item.body);
        EXPECT_EQ(request.header().getXmlBodyLength(), item.xmlLength);
        EXPECT_EQ(request.getType(), kRequestMessage);
        EXPECT_EQ(request.getPriority(), 3);
    }
    // The XML part is the framed document: no zero byte inside the body.
    EXPECT_EQ(textOf(xml).rfind("<?xml", 0), 0u);
    // So the body size is just the two part sizes added, as the cases assume.
    EXPECT_EQ(textOf(xml).find('\0'), std::string::npos);
}

// A missing part gives 2017, and an XML length past the end of the body gives 2014 from both
// getters.
TEST(RpcMessageTest, ContentGettersKeepToTheirPart)
{
    const QvMemStore xml = xmlOf(params());
    const QvMemStore binary = bytesOf("bin");
    RpcRequest composite(1, QvString(u"s"), QvString(u"p"), 100, &xml, &binary);
    QvContainer container;
    EXPECT_EQ(composite.getXmlContent(container), 2000);
    int32 answer = 0;
    // If the lookup failed, answer would stay 0, so the check below covers it.
    container.getInt32(u"answer", answer);
    EXPECT_EQ(answer, 42);
    QvMemBlock out;
    EXPECT_EQ(composite.getBinaryContent(out), 2000);
    EXPECT_EQ(textOf(out), "bin");

    RpcRequest binaryOnly(1, QvString(u"s"), QvString(u"p"), 100, nullptr, &binary);
    EXPECT_EQ(binaryOnly.getXmlContent(container), 2017);
    RpcRequest xmlOnly(1, QvString(u"s"), QvString(u"p"), 100, &xml, nullptr);
    EXPECT_EQ(xmlOnly.getBinaryContent(out), 2017);

    // One byte past the body: both getters must refuse instead of reading outside it.
    composite.header().content().xmlBodyLength = static_cast<int32>(composite.body().getSize()) + 1;
    EXPECT_EQ(composite.getXmlContent(container), 2014);
    EXPECT_EQ(composite.getBinaryContent(out), 2014);
}

// For kXmlContent, assign recomputes the XML length from the body: 2 becomes 10 for ten bytes. For
// a composite body the header's 2 is kept, since the split cannot be derived.
TEST(RpcMessageTest, AssignFixesTheLengthOfXmlMessagesOnly)
{
    QvContainer header;
    RpcRequest source(1, QvString(u"s"), QvString(u"p"), 100, nullptr, nullptr);
    source.header().content().contentType = kXmlContent;
    source.header().content().xmlBodyLength = 2;
    ASSERT_EQ(source.header().write(header), 2000);
    const QvMemStore body = bytesOf("0123456789");
    RpcRequest xml;
    ASSERT_EQ(xml.assign(header, body), 2000);
    EXPECT_EQ(xml.header().getXmlBodyLength(), 10);
    EXPECT_EQ(textOf(xml.body()), "0123456789");

    source.header().content().contentType = kCompositeContent;
    // Cleared so the second write does not mix with the first one's keys.
    header.clear();
    ASSERT_EQ(source.header().write(header), 2000);
    RpcRequest composite;
    ASSERT_EQ(composite.assign(header, body), 2000);
    EXPECT_EQ(composite.header().getXmlBodyLength(), 2);
}

// Byte 0 is the priority and bytes 1 to 4 a big-endian count of the header text. The header text
// and then the body bytes follow.
TEST(RpcMessageTest, WireFormIsPriorityHeaderTextAndBody)
{
    const QvMemStore binary = bytesOf(std::string("\xff\0body", 6));
    RpcRequest request(5, QvString(u"svc"), QvString(u"proc"), 100, nullptr, &binary);
    request.setPriority(2);
    const std::string wire = textOf(wireOf(request));
    ASSERT_GT(wire.size(), 5u);
    EXPECT_EQ(wire[0], 2);
    // For example, bytes 00 00 01 2c give 300.
    const uint32 count = (uint8(wire[1]) << 24) | (uint8(wire[2]) << 16) | (uint8(wire[3]) << 8) | uint8(wire[4]);
    // Nothing may follow the body.
    ASSERT_EQ(wire.size(), 5 + count + binary.getSize());
    const std::string text = wire.substr(5, count);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?><qvxml><struct>", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 8), "</qvxml>");
    EXPECT_EQ(wire.substr(5 + count), textOf(binary));
}

TEST(RpcMessageTest, ParseRefusesWhatIsNotAMessage)
{
    QvContainer both;
    both.setString(u"service", QvString(u"s"));
    both.setString(u"procedure", QvString(u"p"));
    QvContainer route;
    route.setInt32(u"messageId", 1);
    both.setContainer(u"requestRoute", route);
    both.setContainer(u"responseRoute", route);
    both.setResult(u"rpcError", QvResult(8000));
    QvMemStore headerText = xmlOf(both);
    // A hand-built priority-3 frame whose two top count bytes are zero, so the header text must be
    // under 65536 bytes. That header carries both route keys.
    std::string ambiguous = std::string("\3") + char(0) + char(0) + char(headerText.getSize() >> 8) +
                            char(headerText.getSize() & 0xFF) + textOf(headerText);
    const QvMemStore bare;
    struct Case
    {
        const char* name;
        std::string bytes;
        int32 expected;
    };
    // Priorities 0 and 4 fail the same way, while 3 gets past that check and fails later with
    // 2022. A count of 256 with one byte following gives 2014.
    const std::vector<Case> cases = {
        {"empty", "", 2014},
        {"priority 0", std::string("\0<not xml", 9), 2025},
        {"priority 4", "\4<not xml", 2025},
        {"priority only", "\1", 2014},
        {"count past the payload", std::string("\1\0\0\1\0<", 6), 2014},
        {"not xml", std::string("\1\0\0\0\3abc", 8), 2017},
        {"request and response keys", ambiguous, 2022},
    };
    for (const Case& item : cases) {
        RpcMessagePtr out;
        EXPECT_EQ(parseBytes(item.bytes, out), item.expected) << item.name;
        // out must stay null on every failure.
        EXPECT_EQ(out, nullptr) << item.name;
    }
}

TEST(RpcMessageTest, SerializeThenParseKeepsTheMessage)
{
    const QvMemStore xml = xmlOf(params());
    // A 300-byte body, larger than a single byte can count.
    const QvMemStore binary = bytesOf(std::string(300, '\x7f'));
    RpcRequest request(77, QvString(u"svc"), QvString(u"proc"), 25, &xml, &binary);
    request.setPriority(1);
    request.header().setChannel(4);
    request.header().setSourceIP(QvString(u"1.2.3.4"));
    request.header().route().clientId = QvString(u"client");
    request.header().route().hops.push_back({3, QvString(u"router"), 99});
    request.header().route().currentHop = 1;

    std::shared_ptr<RpcReply> reply;
    const QvMemStore replyBinary = bytesOf("r");
    // The reply gets no XML, binary "r" and result 2005.
    ASSERT_EQ(RpcReply::fromParams(request, nullptr, &replyBinary, QvResult(2005), reply), 2000);

    // Base pointers let the same checks run on a request and on a reply.
    for (const RpcMessage* message : {static_cast<const RpcMessage*>(&request), static_cast<const RpcMessage*>(reply.get())}) {
        const std::string wire = textOf(wireOf(*message));
        RpcMessagePtr parsed;
        ASSERT_EQ(parseBytes(wire, parsed), 2000);
        EXPECT_EQ(parsed->getType(), message->getType());
        EXPECT_EQ(parsed->getPriority(), message->getPriority());
        EXPECT_EQ(textOf(parsed->body()), textOf(message->body()));
        QvContainer before;
        QvContainer after;
        ASSERT_EQ(message->header().write(before), 2000);
        ASSERT_EQ(parsed->header().write(after), 2000);
        // Headers are compared through their container form, where compare returns 0 when they
        // match.
        EXPECT_EQ(before.compare(after), 0);
        EXPECT_EQ(parsed->header().route().arrivalHop, 1);
    }
    RpcMessagePtr parsedReply;
    ASSERT_EQ(parseBytes(textOf(wireOf(*reply)), parsedReply), 2000);
    // The static_cast relies on the type check above having matched the reply type.
    const auto& header = static_cast<const RpcReply&>(*parsedReply).kindHeader();
    // 8000 is what fromParams leaves in rpcError, as the next test also shows.
    EXPECT_EQ(header.rpcError.getCode(), 8000);
    EXPECT_EQ(header.rpcResult.getCode(), 2005);
    EXPECT_TRUE(header.sourceAddress() == u"svc");
}

TEST(RpcMessageTest, RepliesAnswerTheirRequest)
{
    RpcRequest request(12, QvString(u"svc"), QvString(u"proc"), 40, nullptr, nullptr);
    request.setPriority(1);
    RpcRoute& route = request.header().route();
    route.hops.push_back({1, QvString(u"gw"), 5});
    route.arrivalHop = 1;
    route.currentHop = 2;
    route.clientId = QvString(u"cid");
    route.channel = 3;
    route.legacySequence = true;

    const QvContainer values = params();
    const QvMemStore binary = bytesOf("tail");
    std::shared_ptr<RpcReply> reply;
    // With both values and binary, the reply body is the values' XML followed by "tail".
    ASSERT_EQ(RpcReply::fromParams(request, &values, &binary, QvResult(2001), reply), 2000);
    const RpcRoute& copied = reply->header().route();
    EXPECT_EQ(copied.messageId, 12);
    ASSERT_EQ(copied.hops.size(), 1u);
    EXPECT_TRUE(copied.hops[0].routerId == u"gw");
    EXPECT_EQ(copied.arrivalHop, 1);
    EXPECT_EQ(copied.currentHop, 2);
    EXPECT_EQ(copied.timeout, 40);
    EXPECT_TRUE(copied.clientId == u"cid");
    EXPECT_EQ(copied.channel, 3);
    EXPECT_TRUE(copied.legacySequence);
    EXPECT_EQ(reply->getPriority(), 1);
    EXPECT_TRUE(reply->header().sourceAddress() == u"svc");
    EXPECT_EQ(reply->kindHeader().rpcError.getCode(), 8000);
    EXPECT_EQ(reply->kindHeader().rpcResult.getCode(), 2001);
    EXPECT_EQ(reply->header().getContentType(), kCompositeContent);
    const QvMemStore xml = xmlOf(values);
    EXPECT_EQ(textOf(reply->body()), textOf(xml) + "tail");
    EXPECT_EQ(reply->header().getXmlBodyLength(), static_cast<int32>(xml.getSize()));

    // This constructor takes only an error: result 2000, binary type, empty body.
    RpcReply failed(request, QvResult(8003));
    EXPECT_EQ(failed.header().getContentType(), kBinaryContent);
    EXPECT_EQ(failed.body().getSize(), 0u);
    EXPECT_EQ(failed.kindHeader().rpcError.getCode(), 8003);
    EXPECT_EQ(failed.kindHeader().rpcResult.getCode(), 2000);

    // A default reply: error 8100, result 2007, timeout 100.
    RpcReply empty;
    EXPECT_EQ(empty.kindHeader().rpcError.getCode(), 8100);
    EXPECT_EQ(empty.kindHeader().rpcResult.getCode(), 2007);
    EXPECT_EQ(empty.header().getTimeout(), 100);
    EXPECT_EQ(empty.getType(), kReplyMessage);
}

} // namespace rpc_message_test
