// The container form of RPC headers: which keys are read and written, and the
// failures of a header that lacks or misstates them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "comm/routing/rpc/RpcHeader.h"
#include "runtime/Shared/Container/QvContainer.h"

namespace rpc_header_test {

using namespace comm::routing::rpc;

// Checks how RpcRequestHeader and RpcReplyHeader read from and write to a QvContainer. The helpers
// build a valid request (service, procedure and a requestRoute holding messageId) or a valid reply
// (rpcError and a responseRoute). Each read case edits one of them, reads it into the matching
// header type and compares the code, inspecting the header only when the read gave 2000. The write
// tests fill headers in code, check which keys appear or stay out, and read one written reply
// back.
QvContainer routeWith(int32 messageId)
{
    QvContainer route;
    route.setInt32(u"messageId", messageId);
    return route;
}

QvContainer requestContainer()
{
    QvContainer header;
    header.setString(u"service", QvString(u"svc"));
    header.setString(u"procedure", QvString(u"proc"));
    header.setContainer(u"requestRoute", routeWith(1));
    return header;
}

QvContainer replyContainer()
{
    QvContainer header;
    header.setResult(u"rpcError", QvResult(8000));
    header.setContainer(u"responseRoute", routeWith(1));
    return header;
}

// The route is read into a local container, edited and stored back under the same key, so a case
// changes one route and keeps the header's other keys.
void editRoute(QvContainer& header, const QvChar* key, const std::function<void(QvContainer&)>& edit)
{
    QvContainer route;
    header.getContainer(key, route);
    edit(route);
    header.setContainer(key, route);
}

// A member counts as present only when hasMember returns 1001; any other code means absent.
bool has(const QvContainer& container, const QvChar* name)
{
    return container.hasMember(name) == 1001;
}

// A null edit leaves the base container as built; check runs only for cases expected to read with
// 2000.
struct ReadCase
{
    const char* name;
    bool reply;
    std::function<void(QvContainer&)> edit;
    int32 expected;
    std::function<void(const RpcHeader&)> check;
};

TEST(RpcHeaderTest, ReadsContainersAsTheKeysSay)
{
    const std::vector<ReadCase> cases = {
        {"legacy sequence", false,
         [](QvContainer& h) {
             editRoute(h, u"requestRoute", [](QvContainer& r) {
                 r.clear();
                 // With only EPSequence in the route, the id comes from it and legacySequence is
                 // set; clearing the route entirely fails with 2008.
                 r.setInt32(u"EPSequence", 7);
             });
         },
         2000,
         [](const RpcHeader& header) {
             EXPECT_EQ(header.getMessageId(), 7);
             EXPECT_TRUE(header.route().legacySequence);
         }},
        {"no id at all", false, [](QvContainer& h) { editRoute(h, u"requestRoute", [](QvContainer& r) { r.clear(); }); },
         2008, nullptr},
        {"empty hops", false,
         [](QvContainer& h) {
             // An empty hops array fails with 2019, while a route with no hops key at all reads
             // with 2000.
             editRoute(h, u"requestRoute", [](QvContainer& r) { r.setContainerArray(u"hops", {}); });
         },
         2019, nullptr},
        {"hop without credentials", false,
         [](QvContainer& h) {
             editRoute(h, u"requestRoute", [](QvContainer& r) {
                 QvContainer hop;
                 // senderId and routerId are present, so the 2008 comes from the missing
                 // credentials alone.
                 hop.setInt32(u"senderId", 1);
                 hop.setString(u"routerId", QvString(u"r"));
                 r.setContainerArray(u"hops", {hop});
             });
         },
         2008, nullptr},
        {"hops and current hop", false,
         [](QvContainer& h) {
             editRoute(h, u"requestRoute", [](QvContainer& r) {
                 QvContainer hop;
                 hop.setInt32(u"senderId", 4);
                 hop.setString(u"routerId", QvString(u"gw"));
                 hop.setInt64(u"credentials", 1LL << 40);
                 r.setContainerArray(u"hops", {hop, hop});
                 // currentHop 1 sets both arrivalHop and currentHop to 1.
                 r.setInt32(u"currentHop", 1);
             });
         },
         2000,
         [](const RpcHeader& header) {
             ASSERT_EQ(header.route().hops.size(), 2u);
             EXPECT_EQ(header.route().hops[1].senderId, 4);
             EXPECT_TRUE(header.route().hops[1].routerId == u"gw");
             EXPECT_EQ(header.route().hops[1].credentials, 1LL << 40);
             EXPECT_EQ(header.route().arrivalHop, 1);
             EXPECT_EQ(header.route().currentHop, 1);
         }},
        {"no hops", false, nullptr, 2000,
         [](const RpcHeader& header) {
             EXPECT_TRUE(header.route().hops.empty());
             // With no route keys for them, timeout reads as 100 and content type as xml.
             EXPECT_EQ(header.getTimeout(), 100);
             EXPECT_EQ(header.getContentType(), kXmlContent);
         }},
        {"composite without length", false,
         [](QvContainer& h) { h.setString(u"contentType", QvString(u"composite")); }, 2022, nullptr},
        {"composite with length", false,
         [](QvContainer& h) {
             // composite needs a non-negative xmlBodyLength, or the read gives 2022. Content type
             // text is matched case-sensitively: unknown text such as "Binary" falls back to xml,
             // and a contentType stored as an integer fails with 2026.
             h.setString(u"contentType", QvString(u"composite"));
             h.setInt32(u"xmlBodyLength", 12);
         },
         2000, [](const RpcHeader& header) { EXPECT_EQ(header.getXmlBodyLength(), 12); }},
        {"negative length", false, [](QvContainer& h) { h.setInt32(u"xmlBodyLength", -1); }, 2022, nullptr},
        {"other text reads as xml", false,
         [](QvContainer& h) { h.setString(u"contentType", QvString(u"Binary")); }, 2000,
         [](const RpcHeader& header) { EXPECT_EQ(header.getContentType(), kXmlContent); }},
        {"binary", false, [](QvContainer& h) { h.setString(u"contentType", QvString(u"binary")); }, 2000,
         [](const RpcHeader& header) { EXPECT_EQ(header.getContentType(), kBinaryContent); }},
        {"content type of another kind", false, [](QvContainer& h) { h.setInt32(u"contentType", 1); }, 2026,
         nullptr},
        {"empty service", false, [](QvContainer& h) { h.setString(u"service", QvString(u"")); }, 2022, nullptr},
        {"no procedure", false,
         [](QvContainer& h) {
             QvContainer copy;
             copy.setString(u"service", QvString(u"svc"));
             copy.setContainer(u"requestRoute", routeWith(1));
             // Swapping in a copy without procedure fails with 2008; an empty service, by
             // contrast, gives 2022.
             h = copy;
         },
         2008, nullptr},
        {"request without its route", false,
         [](QvContainer& h) {
             QvContainer copy;
             copy.setString(u"service", QvString(u"svc"));
             copy.setString(u"procedure", QvString(u"p"));
             // A request header needs requestRoute; a responseRoute in its place does not count
             // and gives 2008.
             copy.setContainer(u"responseRoute", routeWith(1));
             h = copy;
         },
         2008, nullptr},
        {"route keys", false,
         [](QvContainer& h) {
             // sourceIP is read from the header's top level, while timeout, channel and
             // EPRpcClientId come from inside requestRoute.
             h.setString(u"sourceIP", QvString(u"10.0.0.1"));
             editRoute(h, u"requestRoute", [](QvContainer& r) {
                 r.setInt32(u"timeout", 30);
                 r.setInt32(u"channel", 4);
                 r.setString(u"EPRpcClientId", QvString(u"client"));
             });
         },
         2000,
         [](const RpcHeader& header) {
             EXPECT_EQ(header.getTimeout(), 30);
             EXPECT_EQ(header.getChannel(), 4);
             EXPECT_TRUE(header.route().clientId == u"client");
             EXPECT_TRUE(header.sourceIP() == u"10.0.0.1");
         }},
        {"reply without result", true, nullptr, 2000,
         [](const RpcHeader& header) {
             // rpcResult is optional: a reply without it reads with 2000 and leaves code 2007.
             // rpcError is required, as the next case's 2008 shows.
             const auto& reply = static_cast<const RpcReplyHeader&>(header);
             EXPECT_EQ(reply.rpcError.getCode(), 8000);
             EXPECT_EQ(reply.rpcResult.getCode(), 2007);
         }},
        {"reply without error", true,
         [](QvContainer& h) {
             QvContainer copy;
             copy.setContainer(u"responseRoute", routeWith(1));
             h = copy;
         },
         2008, nullptr},
        {"reply with result", true, [](QvContainer& h) { h.setResult(u"rpcResult", QvResult(2005)); }, 2000,
         [](const RpcHeader& header) {
             EXPECT_EQ(static_cast<const RpcReplyHeader&>(header).rpcResult.getCode(), 2005);
         }},
    };
    for (const ReadCase& item : cases) {
        SCOPED_TRACE(item.name);
        // Each case starts from a fresh base container, so no edit carries over.
        QvContainer container = item.reply ? replyContainer() : requestContainer();
        if (item.edit) item.edit(container);
        RpcRequestHeader request;
        RpcReplyHeader reply;
        // Both header kinds are built each round, and the reference picks the one matching the
        // container, so the same read call covers either kind.
        RpcHeader& header = item.reply ? static_cast<RpcHeader&>(reply) : request;
        EXPECT_EQ(header.read(container), item.expected);
        if (item.check && item.expected == 2000) item.check(header);
    }
}

TEST(RpcHeaderTest, WritesOnlyTheKeysThatCarrySomething)
{
    RpcRequestHeader header;
    header.service = QvString(u"svc");
    header.procedure = QvString(u"proc");
    QvContainer out;
    // With only service and procedure set, the write puts timeout 100, currentHop and messageId in
    // requestRoute and contentType "xml" and xmlBodyLength at the top, leaving out the optional
    // keys that hold nothing.
    ASSERT_EQ(header.write(out), 2000);
    QvContainer route;
    ASSERT_EQ(out.getContainer(u"requestRoute", route).getCode(), 2000);
    int32 timeout = 0;
    EXPECT_EQ(route.getInt32(u"timeout", timeout).getCode(), 2000);
    EXPECT_EQ(timeout, 100);
    EXPECT_TRUE(has(route, u"currentHop"));
    EXPECT_TRUE(has(route, u"messageId"));
    for (const QvChar* absent : {u"hops", u"channel", u"EPRpcClientId", u"EPSequence"}) {
        EXPECT_FALSE(has(route, absent));
    }
    EXPECT_FALSE(has(out, u"sourceAddress"));
    EXPECT_FALSE(has(out, u"sourceIP"));
    QvString contentType;
    out.getString(u"contentType", contentType);
    EXPECT_TRUE(contentType == u"xml");
    EXPECT_TRUE(has(out, u"xmlBodyLength"));

    // Each setting gives an optional key something to carry, though channel -1 is still left out.
    header.setChannel(-1);
    header.setSourceAddress(QvString(u"a"));
    header.route().clientId = QvString(u"c");
    header.route().hops.push_back({1, QvString(u"r"), 2});
    header.route().legacySequence = true;
    header.route().messageId = 7;
    // With legacySequence set, id 7 goes out as EPSequence and messageId is omitted, mirroring the
    // legacy read case.
    QvContainer second;
    ASSERT_EQ(header.write(second), 2000);
    second.getContainer(u"requestRoute", route);
    EXPECT_FALSE(has(route, u"channel"));
    EXPECT_FALSE(has(route, u"messageId"));
    int32 sequence = 0;
    route.getInt32(u"EPSequence", sequence);
    EXPECT_EQ(sequence, 7);
    EXPECT_TRUE(has(route, u"hops"));
    EXPECT_TRUE(has(route, u"EPRpcClientId"));
    EXPECT_TRUE(has(second, u"sourceAddress"));
}

TEST(RpcHeaderTest, RefusesToWriteWhatCannotBeRead)
{
    RpcRequestHeader noService;
    QvContainer out;
    // A header without a service is refused with 2022, the same code an empty service gives on
    // read.
    EXPECT_EQ(noService.write(out), 2022);

    // Each round uses a fresh header that has a service, so the 2019 comes from the content kind
    // alone, for both -1 and 3.
    for (int32 kind : {-1, 3}) {
        RpcRequestHeader header;
        header.service = QvString(u"svc");
        header.content().contentType = kind;
        EXPECT_EQ(header.write(out), 2019) << kind;
    }

    RpcReplyHeader reply;
    reply.rpcError = QvResult(8000);
    QvContainer written;
    // With only rpcError set, no rpcResult key is written, and reading it back gives 2007, the
    // code a read leaves when the key is absent.
    ASSERT_EQ(reply.write(written), 2000);
    EXPECT_FALSE(has(written, u"rpcResult"));
    RpcReplyHeader back;
    ASSERT_EQ(back.read(written), 2000);
    EXPECT_EQ(back.rpcResult.getCode(), 2007);
}

} // namespace rpc_header_test
