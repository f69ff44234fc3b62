// A request of our transport stack, with the endpoint's settings, decoded by
// the gateway peer's RPC side, and the peer's answer read back by our parser:
// a misreading on either side shows here.
#include <gtest/gtest.h>

#include <string>

#include "runtime/Shared/Container/QvXMLArchive.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "tests/support/GatewayRpcSession.h"
#include "tests/support/WideText.h"
#include "tests/support/comm/RpcEndpointSide.h"
#include "tests/support/comm/ThreadHarness.h"

namespace gateway_rpc_cross_check_test {

using namespace comm::routing::rpc;
using qvtest::GatewayRpcMode;
using qvtest::GatewayRpcOptions;
using qvtest::GatewayRpcSession;

// One call: the service and procedure the request names, the way the peer answers, the rpcError
// code the reply must carry, and the wizard IP ranges the peer is given, which the ranges case
// expects back verbatim.
struct Case
{
    const char* name;
    const char* service;
    const char* procedure;
    GatewayRpcMode mode;
    int32 rpcError;
    std::string ranges;
};

class GatewayRpcCrossCheckTest : public testing::TestWithParam<Case>
{
protected:
    void SetUp() override { ASSERT_TRUE(harness.ready()); }
    qvtest::ThreadHarness harness;
};

TEST_P(GatewayRpcCrossCheckTest, PeerReadsOurRequestAndWeReadItsAnswer)
{
    const Case& each = GetParam();
    // Uses the endpoint's own configured transport settings, so the peer decodes exactly the bytes
    // that configuration produces.
    const qvtest::TransportSettings settings = qvtest::TransportSettings::of(harness.config()->transport);
    std::unique_ptr<qvtest::RpcEndpointSide> endpoint;
    // Builds one endpoint stack with protocol version 15 from those settings.
    ASSERT_EQ(qvtest::RpcEndpointSide::build(qvtest::RpcTransportGroups::of(settings), 15, endpoint), 2000);

    QvContainer params;
    params.setString(u"x", QvString(u"ABCDEFGHIJ!"));
    QvMemStore xml;
    QvMemWriter writer(xml);
    QvXMLArchive archive(nullptr);
    archive.setFrameDocument(true);
    ASSERT_EQ(archive.save(params, writer), 2000);
    QvMemStore xmlText;
    // Skips the first four bytes that the framed save puts ahead of the XML, so the request
    // carries the text alone.
    xmlText.write(xml.getData() + 4, xml.getSize() - 4, 0);
    // Message id 21, timeout 30, the XML parameters and no binary body; the peer must report each
    // of these back unchanged.
    auto request = std::make_shared<RpcRequest>(21, qvtest::qvString(each.service), qvtest::qvString(each.procedure),
                                                30, &xmlText, nullptr);
    request->setPriority(1);
    // Pushed on channel 4 with priority 1; the peer must see 4 as channelSecond.
    ASSERT_EQ(endpoint->push(4, request), 2000);

    GatewayRpcOptions options;
    options.mode = each.mode;
    options.wizardIpRanges = each.ranges;
    GatewayRpcSession peer(options, false, GatewayRpcSession::Clock::now());
    GatewayRpcSession::Output out;
    // Everything the endpoint has queued goes to the peer in one piece; receive fills out with the
    // peer's answer bytes, which go back to the endpoint below.
    ASSERT_TRUE(peer.receive(endpoint->send(), GatewayRpcSession::Clock::now(), out));
    ASSERT_EQ(peer.requests().size(), 1u);
    const qvtest::GatewayRpcRequest& seen = peer.requests()[0];
    EXPECT_EQ(seen.service, each.service);
    EXPECT_EQ(seen.procedure, each.procedure);
    EXPECT_EQ(seen.messageId, 21);
    EXPECT_EQ(seen.timeout, 30);
    EXPECT_EQ(seen.priority, 1);
    EXPECT_EQ(seen.channelSecond, 4);
    QvString x;
    ASSERT_EQ(seen.params->getString(u"x", x).getCode(), 2000);
    EXPECT_EQ(qvtest::utf8(x), "ABCDEFGHIJ!");

    // The answer is fed back whole, and the endpoint's parser must yield exactly one reply on
    // channel 4 with the request's id and priority.
    endpoint->receive(out.bytes);
    const RpcMessageList replies = endpoint->pullAll(4);
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_EQ(replies[0]->getType(), kReplyMessage);
    const auto& reply = static_cast<const RpcReply&>(*replies[0]);
    EXPECT_EQ(reply.getMessageId(), 21);
    EXPECT_EQ(reply.getPriority(), 1);
    EXPECT_EQ(reply.kindHeader().rpcError.getCode(), each.rpcError);
    // Only cases expecting 8000 go on to read the XML answer; the others end once the reply's
    // error code matches.
    if (each.rpcError != 8000)
        return;
    QvContainer answer;
    ASSERT_EQ(reply.getXmlContent(answer), 2000);
    QvResult qvResult;
    ASSERT_EQ(answer.getResult(u"qvResult", qvResult).getCode(), 2000);
    EXPECT_EQ(qvResult.getCode(), 2000);
    QvContainer answerParams;
    ASSERT_EQ(answer.getContainer(u"params", answerParams).getCode(), 2000);
    QvString ranges;
    // The ranges text, with its comment after '#' and its line breaks, must come back exactly as
    // the peer was given it.
    answerParams.getString(u"WizardIPRanges", ranges);
    EXPECT_EQ(qvtest::utf8(ranges), each.ranges);
}

// Test names come from each case's name field; the four cases cover a plain answer, the ranges
// call, and the peer's error-class and placeholder-first modes.
INSTANTIATE_TEST_SUITE_P(
    Calls, GatewayRpcCrossCheckTest,
    testing::Values(Case{"SecureComm", "REMOTELOGGING.1", "test", GatewayRpcMode::eAnswer, 8000, ""},
                    Case{"Ranges", "SrvrMgmt.1", "getWizardIPRanges", GatewayRpcMode::eAnswer, 8000,
                         "127.0.59.2 # first\n127.0.59.3\n"},
                    Case{"ErrorClass", "REMOTELOGGING.1", "test", GatewayRpcMode::eErrorClass, 8200, ""},
                    Case{"Placeholder", "REMOTELOGGING.1", "test", GatewayRpcMode::ePlaceholderFirst, 8100, ""}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace gateway_rpc_cross_check_test
