/*
 * Checks that WizConnectionSpecView passes a ConnectionSpec's known method, protocol and proxy
 * type through unchanged and reads other values as method 0, protocol -1 and proxy type 0. Each
 * case builds a fresh spec, wraps it in a view and expects every getter to answer with no error.
 */
#include "wizard/lib/Impl/WizConnectionSpecView.h"

#include <gtest/gtest.h>

namespace wizimpltest {
namespace wiz_connection_spec_view_test {

using sockets::jinet::ConnectionSpec;

// The first three fields are written into the spec and the last three are what the view must
// report for them.
struct ViewCase
{
    uint32 method;
    int32 protocol;
    int32 proxyType;
    uint32 shownMethod;
    int32 shownProtocol;
    int32 shownProxyType;
};

TEST(WizConnectionSpecViewTest, KnownValuesPassAndOthersReadAsNone)
{
    // For example, method 16 with protocol 4 and proxy type 3 must read as 0, -1 and 0.
    const std::vector<ViewCase> cases{
        {1, 0, 0, 1, 0, 0},       {2, 1, 1, 2, 1, 1},     {4, 2, 2, 4, 2, 2},  {8, 3, 1, 8, 3, 1},
        {32, 1, 0, 32, 1, 0},     {16, 4, 3, 0, -1, 0},   {3, -1, -1, 0, -1, 0}, {64, 7, 9, 0, -1, 0},
    };
    for (const ViewCase& test : cases) {
        SCOPED_TRACE(::testing::Message() << "method " << test.method << " protocol " << test.protocol);
        auto spec = std::make_shared<ConnectionSpec>();
        spec->method = test.method;
        spec->protocol = test.protocol;
        spec->proxyType = test.proxyType;
        spec->proxyHost = u"squid.test";
        spec->proxyPort = 3128;
        spec->targetPort = 443;
        // The view is expected to report 3 for these flags, so the extra 0x40 bit must not come
        // through.
        spec->flags = ConnectionSpec::kFlagByDnsName | ConnectionSpec::kFlagIpv6 | 0x40;
        spec->roundTripTimes = {12, 7};
        WizConnectionSpecView view(spec);

        // The outputs start at 99 so that a getter that leaves its argument untouched fails the
        // comparison.
        uint32 method = 99;
        int32 protocol = 99;
        uint16 port = 0;
        sockets::jinet::JProxyDef proxy;
        uint8 flags = 0;
        std::vector<uint32> samples;
        for (const QvResult& answer : {view.getMethod(method), view.getProtocol(protocol), view.getPort(port),
                                       view.getProxy(proxy), view.getFlags(flags), view.getRttSamples(samples)})
            EXPECT_EQ(QvError::eNoError, answer.getCode());
        EXPECT_EQ(test.shownMethod, method);
        EXPECT_EQ(test.shownProtocol, protocol);
        EXPECT_EQ(test.shownProxyType, static_cast<int32>(proxy.type));
        EXPECT_EQ(3128, proxy.port);
        EXPECT_EQ(443, port);
        EXPECT_EQ(3, flags);
        EXPECT_EQ((std::vector<uint32>{12, 7}), samples);
        // reserved() answers eNotImplemented whatever the spec holds.
        EXPECT_EQ(QvError::eNotImplemented, view.reserved().getCode());
    }
}

} // namespace wiz_connection_spec_view_test
} // namespace wizimpltest
