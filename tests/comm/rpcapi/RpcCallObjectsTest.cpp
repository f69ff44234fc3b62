/*
 * Tests the RPC API call objects and the routing helpers that turn them into wire messages and
 * back. A sample parameter container holds an int, a string and a nested 64-bit value;
 * RpcSerializer writes it out and reads it back, and malformed or oversized buffers are checked to
 * fail. The RpcCallRequest and RpcResponse constructors are checked for copied buffers, default
 * statuses and sizes. The routing tests build replies from a response and a sample request with
 * makeApiReply or makeFullReply and read them back with makeApiResponse. They also check that
 * unwrapApiResponse rewrites only responses whose params carry a qvResult.
 */
#include <gtest/gtest.h>

#include <string>

#include "comm/rpcapi/ApiMessages.h"
#include "comm/rpcapi/RpcCallRequest.h"
#include "comm/rpcapi/RpcResponse.h"
#include "comm/rpcapi/RpcSerializer.h"
#include "runtime/Shared/Container/QvContainer.h"

using comm::rpcapi::RpcCallRequest;
using comm::rpcapi::RpcResponse;
using comm::rpcapi::RpcSerializer;
namespace routing = comm::routing::rpc;

namespace rpc_call_objects_test {

// The nested member tests serialization of a sub-container and of a 64-bit value beyond the 32-bit
// range. Each test compares against a fresh call instead of sharing one instance.
QvContainer sampleParams()
{
    QvContainer params;
    params.setInt32(u"count", 7);
    params.setString(u"name", QvString(u"gateway"));
    QvContainer nested;
    nested.setInt64(u"big", 1234567890123LL);
    params.setContainer(u"nested", nested);
    return params;
}

// Copies the characters of text, without a terminator, into a memory store, so tests can hand raw
// bytes to deserialize or use them as an extra buffer.
QvMemStore bytes(const std::string& text)
{
    QvMemStore store;
    store.setData(text.data(), static_cast<uint32>(text.size()));
    return store;
}

// A null store gives the empty string, which is how the tests check that an extra or params buffer
// is absent.
std::string text(const std::shared_ptr<QvMemStore>& store)
{
    return store ? std::string(reinterpret_cast<const char*>(store->getData()), store->getSize()) : std::string();
}

// Every reply is built against this request; message id 5 is the id the replies are expected to
// keep, and the two null pointers leave it without params or extra.
routing::RpcRequest sampleRequest() { return routing::RpcRequest(5, u"svc", u"proc", 30, nullptr, nullptr); }

} // namespace rpc_call_objects_test

using namespace rpc_call_objects_test;

TEST(RpcSerializerTest, ARoundTripGivesAnEqualContainerAndTheBufferIsTheBareXmlText)
{
    const QvContainer params = sampleParams();
    QvMemStore buffer;
    ASSERT_TRUE(RpcSerializer::serialize(params, buffer).succeeded());
    // More than five bytes, so the serialized sample is more than a trivial token.
    ASSERT_GT(buffer.getSize(), 5u);
    EXPECT_EQ(buffer.getData()[0], '<') << "no length in front of the text";
    QvContainer loaded;
    ASSERT_TRUE(RpcSerializer::deserialize(buffer, loaded).succeeded());
    // A compare result of 0 means the reloaded container equals the original, nested member
    // included.
    EXPECT_EQ(loaded.compare(params), 0);

    QvContainer empty;
    // The same buffer is reused, so the empty-container check relies on serializing replacing the
    // sample's earlier content.
    ASSERT_TRUE(RpcSerializer::serialize(QvContainer(), buffer).succeeded());
    ASSERT_TRUE(RpcSerializer::deserialize(buffer, empty).succeeded());
    EXPECT_EQ(empty.getMemberCount(), 0u);
}

TEST(RpcSerializerTest, MalformedOrOversizedBuffersFailWithTheSerializersLocation)
{
    QvContainer out;
    // The text has no closing bracket, so it cannot load; the message is checked only for the
    // serializer's name, not for its wording.
    const QvResult malformed = RpcSerializer::deserialize(bytes("<not xml"), out);
    EXPECT_TRUE(malformed.failed());
    EXPECT_NE(std::u16string(malformed.getMessage()).find(u"rpcserializer"), std::u16string::npos);

    QvMemStore huge;
    // 262145 bytes is one more than the 262144 hard limit that the service adaptor test logs; this
    // case expects the specific code 2011, while the malformed case only checks for failure.
    huge.resize(262145);
    EXPECT_EQ(RpcSerializer::deserialize(huge, out).getCode(), 2011);
}

TEST(RpcCallObjectsTest, ConstructorsFillStatusesAndCopyBuffers)
{
    QvMemStore extra = bytes("extra");
    const RpcCallRequest request(u"svc", u"proc", sampleParams(), &extra, 12, 1, 2);
    // Changing the caller's store after construction must not reach the request, which shows that
    // the constructor took its own copy of the extra bytes.
    extra.setData("changed", 7);
    EXPECT_EQ(text(request.extra()), "extra") << "a copy";
    EXPECT_EQ(request.timeout(), 12);
    EXPECT_EQ(request.priorityClass(), 1);
    EXPECT_EQ(request.deliveryMode(), 2);
    // The size counts the serialized params plus the five bytes of "extra".
    EXPECT_EQ(request.size(), int64{request.params()->getSize()} + 5);

    // A response built with params gets transport status 8000, separate from the call result it
    // carries.
    const RpcResponse answered(sampleParams(), nullptr, QvResult(2000));
    EXPECT_EQ(answered.transportStatus().getCode(), 8000);
    QvContainer params;
    ASSERT_TRUE(answered.getParams(params).succeeded());
    EXPECT_EQ(params.compare(sampleParams()), 0);

    // Built from a status alone, the response keeps call result 2000 and size 0, and getParams
    // fails with 2017 because there are no params.
    const RpcResponse error{QvResult(8102)};
    EXPECT_EQ(error.transportStatus().getCode(), 8102);
    EXPECT_EQ(error.callResult().getCode(), 2000);
    EXPECT_EQ(error.size(), 0);
    EXPECT_EQ(error.getParams(params).getCode(), 2017);
}

TEST(ApiReplyTest, TheOlderReplyFormAndItsUnwrapping)
{
    const routing::RpcRequest request = sampleRequest();
    const QvMemStore extra = bytes("blob");
    const QvContainer emptyParams;
    // Each case pairs what the response carries with the content type makeApiReply must choose:
    // binary for extra alone, composite for params and extra, and XML for params alone and also
    // for neither.
    struct Case
    {
        const char* name;
        bool withParams;
        bool withExtra;
        int32 contentType;
    };
    const Case cases[] = {
        {"extra only", false, true, routing::kBinaryContent},
        {"params only", true, false, routing::kXmlContent},
        {"params and extra", true, true, routing::kCompositeContent},
        {"nothing", false, false, routing::kXmlContent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RpcResponse response(c.withParams ? sampleParams() : emptyParams, c.withExtra ? &extra : nullptr,
                                   QvResult(2010));
        routing::RpcMessagePtr reply;
        ASSERT_EQ(routing::makeApiReply(request, response, reply), 2000);
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->header().getContentType(), c.contentType);
        EXPECT_EQ(reply->getMessageId(), 5);
        QvContainer xml;
        // A binary reply holds only the extra bytes, so the qvResult wrapper and the params exist
        // only in the XML and composite forms.
        if (c.contentType == routing::kBinaryContent) {
            EXPECT_EQ(reply->getXmlContent(xml), 2017) << "no qvResult in a binary reply";
        } else {
            ASSERT_EQ(reply->getXmlContent(xml), 2000);
            QvResult carried;
            // The older form wraps the call result as a qvResult member next to a params member
            // that holds the handler's container, whether empty or not.
            ASSERT_TRUE(xml.getResult(u"qvResult", carried).succeeded());
            EXPECT_EQ(carried.getCode(), 2010);
            QvContainer inner;
            ASSERT_TRUE(xml.getContainer(u"params", inner).succeeded());
            EXPECT_EQ(inner.compare(c.withParams ? sampleParams() : emptyParams), 0);
        }
        if (c.withExtra) {
            QvMemBlock binary;
            ASSERT_EQ(reply->getBinaryContent(binary), 2000);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(binary.getData()), binary.getSize()), "blob");
        }

        // Received back with a priority of 2 or less, the older form is undone.
        reply->setPriority(2);
        comm::rpcapi::RpcResponsePtr received;
        // With priority 2, makeApiResponse unwraps the reply: the carried 2010 becomes the call
        // result, and the transport status is 8000.
        ASSERT_EQ(routing::makeApiResponse(*reply, received), 2000);
        EXPECT_EQ(received->transportStatus().getCode(), 8000);
        EXPECT_EQ(received->callResult().getCode(), 2010);
        // The text helper turns a null extra into "", so the cases without extra expect no extra
        // buffer at all.
        EXPECT_EQ(text(received->extra()), c.withExtra ? "blob" : "");
    }
}

TEST(ApiReplyTest, UnwrappingChangesOnlyResponsesThatCarryAQvResult)
{
    QvContainer wrapped;
    wrapped.setResult(u"qvResult", QvResult(2014));
    wrapped.setContainer(u"params", sampleParams());
    const QvMemStore extra = bytes("x");
    // The wrapped container becomes the response's params at construction; the call result starts
    // as 2000 and the extra is copied.
    comm::rpcapi::RpcResponsePtr holder = std::make_shared<RpcResponse>(wrapped, &extra, QvResult(2000));
    const auto paramsBefore = text(holder->params());
    // Unwrapping moves the carried 2014 into the call result and leaves the params bytes and the
    // extra as they were.
    ASSERT_EQ(routing::unwrapApiResponse(holder), 2000);
    EXPECT_EQ(holder->callResult().getCode(), 2014);
    EXPECT_EQ(text(holder->params()), paramsBefore);
    EXPECT_EQ(text(holder->extra()), "x");

    QvContainer withText;
    withText.setString(u"qvResult", QvString(u"not a result"));
    // Three responses that must stay unchanged: params without a qvResult, a qvResult stored as a
    // string instead of a result, and a status-only response with no params.
    const std::vector<comm::rpcapi::RpcResponsePtr> untouched = {
        std::make_shared<RpcResponse>(sampleParams(), nullptr, QvResult(2005)),
        std::make_shared<RpcResponse>(withText, nullptr, QvResult(2005)),
        std::make_shared<RpcResponse>(QvResult(8102)),
    };
    for (const auto& original : untouched) {
        comm::rpcapi::RpcResponsePtr same = original;
        ASSERT_EQ(routing::unwrapApiResponse(same), 2000);
        // Pointer equality shows that unwrapApiResponse kept the very same object instead of
        // building a copy, while still returning 2000.
        EXPECT_EQ(same, original);
    }
}

TEST(ApiReplyTest, ReceivedMessagesBecomeApiObjects)
{
    const routing::RpcRequest request = sampleRequest();
    // The raw bytes "<x/>" are checked below to arrive byte for byte in the API request's params.
    const QvMemStore params = bytes("<x/>");
    const QvMemStore extra = bytes("bin");
    // Message id 9 and timeout 40: an incoming call that makeApiRequest maps onto service,
    // timeout, params and extra.
    const routing::RpcRequest incoming(9, u"svc", u"proc", 40, &params, &extra);
    comm::rpcapi::RpcCallRequestPtr apiRequest;
    ASSERT_EQ(routing::makeApiRequest(incoming, apiRequest), 2000);
    EXPECT_EQ(apiRequest->service(), QvString(u"svc"));
    EXPECT_EQ(apiRequest->timeout(), 40);
    EXPECT_EQ(text(apiRequest->params()), "<x/>");
    EXPECT_EQ(text(apiRequest->extra()), "bin");

    // A reply that carries transport error 8100. makeApiRequest refuses it with 2022 because it is
    // not a request, while makeApiResponse accepts it and copies 8100 as the transport status.
    const routing::RpcReply failed(request, QvResult(8100));
    comm::rpcapi::RpcResponsePtr response;
    EXPECT_EQ(routing::makeApiRequest(failed, apiRequest), 2022);
    ASSERT_EQ(routing::makeApiResponse(failed, response), 2000);
    EXPECT_EQ(response->transportStatus().getCode(), 8100);
    // The converse case: makeApiResponse refuses a request with the same 2022.
    EXPECT_EQ(routing::makeApiResponse(incoming, response), 2022);

    // The full form (priority 3) keeps the parameter buffer as it is.
    const RpcResponse full(&params, &extra, QvResult(2001));
    routing::RpcMessagePtr reply;
    // The full form round trip returns call result 2001 and the params and extra bytes unchanged.
    ASSERT_EQ(routing::makeFullReply(request, full, reply), 2000);
    ASSERT_EQ(routing::makeApiResponse(*reply, response), 2000);
    EXPECT_EQ(response->callResult().getCode(), 2001);
    EXPECT_EQ(text(response->params()), "<x/>");
    EXPECT_EQ(text(response->extra()), "bin");
}
