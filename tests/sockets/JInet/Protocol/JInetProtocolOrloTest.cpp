/*
 * Checks JInetProtocolOrlo: that one object serves as its spec compiler, ranker and candidate
 * generator, how it ranks specs, that an empty port list makes no detector, and that proxy-method
 * plans compile their tunnel stages.
 */
#include "sockets/JInet/Protocol/JInetProtocolOrlo.h"

#include <gtest/gtest.h>

#include <memory>

#include "sockets/JInet/Connect/JPlanBuilder.h"
#include "sockets/JInet/Interface/JDetectorsHistory.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Values/JSpecExtra.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WideText.h"

namespace sockets::jinet {
namespace {

TEST(JInetProtocolOrlo, NameIndexAndFacetsAreOneObject)
{
    // The constructor argument true is what makes prefersFakeSsl return true here.
    JInetProtocolOrlo protocol(true);
    EXPECT_EQ(1, protocol.getProtocolIndex());
    EXPECT_EQ("Orlo", qvtest::utf8(protocol.getName()));
    EXPECT_EQ(1, protocol.asSpecCompiler().getProtocolIndex());
    EXPECT_EQ(static_cast<ISpecRanker*>(&protocol), &protocol.asSpecRanker());
    EXPECT_EQ(static_cast<ICandidateGenerator*>(&protocol), &protocol.asCandidateGenerator());
    EXPECT_TRUE(protocol.prefersFakeSsl());
}

TEST(JInetProtocolOrlo, RankIsTheTotalScoreAndNeedsTheExtra)
{
    JInetProtocolOrlo protocol(false);
    auto spec = std::make_shared<JConnectionSpec>();
    spec->score = FidelityScore(180, 2);

    // The rank is the score's total, 180 + 2 = 182. It is -1 when either the spec or the extra is
    // null.
    EXPECT_EQ(182, protocol.rank(spec, std::make_shared<JSpecExtra>()));
    EXPECT_EQ(-1, protocol.rank(spec, nullptr));
    EXPECT_EQ(-1, protocol.rank(nullptr, std::make_shared<JSpecExtra>()));
}

TEST(JInetProtocolOrlo, EmptyPortListMakesNoDetector)
{
    JInetProtocolOrlo protocol(false);
    // Both detector factories return nothing for an empty port list.
    EXPECT_FALSE(protocol.createDirectDetector(false, false, {}, 0));
    EXPECT_FALSE(protocol.createProxyDetector(false, false, JProxyDef(), FidelityScore(), JDetectorsHistory(), {}));
}

TEST(JInetProtocolOrlo, ProxyPlansHaveTheirTunnelStages)
{
    JInetProtocolOrlo protocol(false);
    JPlanContext context;
    context.spec = std::make_shared<JConnectionSpec>();
    qvtest::LogCapture capture;

    // Method 2 is the HTTP proxy and method 8 the transparent HTTP proxy, as named in
    // getConnectionMethodName.
    for (uint32 method : {2u, 8u}) {
        context.spec->method = method;
        // A fresh builder for each method, so one plan cannot leak stages into the next.
        JPlanBuilder builder(nullptr, context);
        EXPECT_TRUE(protocol.compile(builder).succeeded());
    }

    // The HTTP proxy and transparent plans have their CONNECT stage.
    EXPECT_EQ(0u, capture.count(2, u"Failed to create HTTP stage"));
}

} // namespace
} // namespace sockets::jinet
