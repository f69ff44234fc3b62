/*
 * Runs the IE direct-proxy and auto-config-script sniffers against fixture registry settings and a
 * replaceable system library table. The tests check which reports come out and what the sniffers
 * log. Each helper builds a fresh sniffer, attaches a recording sink, and starts it on a scheduler
 * driven by a fake clock. The helper then reads the sink as soon as start returns, so only reports
 * delivered during start are seen.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/loader/SystemLibraries.h"
#include "platform/net/InternetOptions.h"
#include "sockets/JInet/Sniff/JDirectSnifferIE.h"
#include "sockets/JInet/Sniff/JScriptSnifferIE.h"
#include "tests/sockets/JInet/Sniff/SniffTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/sockets/SchedulerTestSupport.h"

namespace sockets::jinet::sniff_test {
namespace ie_sniffers_test {

class IeSniffersTest : public ::testing::Test
{
protected:
    // Each call uses a new sniffer and resolver, so reports from earlier calls never mix in.
    std::vector<ProxyReport> sniffProxies()
    {
        auto resolver = std::make_shared<RecordingResolver>();
        auto sniffer = std::make_shared<JDirectSnifferIE>();
        sniffer->setDirectListener(resolver);
        sniffer->start(scheduler);
        return resolver->reports;
    }
    std::vector<ScriptReport> sniffScripts()
    {
        auto collector = std::make_shared<RecordingScriptCollector>();
        auto sniffer = std::make_shared<JScriptSnifferIE>();
        sniffer->setScriptListener(collector);
        sniffer->start(scheduler);
        return collector->reports;
    }

    FixtureSources sources;
    // Driven by a fake clock, so no real time passes while the sniffers run.
    jscheduler::JScheduler scheduler{std::make_shared<jscheduler::test::FakeSchedulerClock>()};
    qvtest::LogCapture log;
};

TEST_F(IeSniffersTest, WithoutSettingsNothingIsReportedAndTheReasonIsLogged)
{
    EXPECT_TRUE(sniffProxies().empty());
    EXPECT_EQ(log.count(0, u"JDirectSnifferIE: IE has no proxy settings"), 1u);
    EXPECT_TRUE(sniffScripts().empty());
    EXPECT_EQ(log.count(0, u"JScriptSnifferIE: no IE registry entry found"), 1u);

    // An auto-config value that is present but empty is logged differently from a missing IE
    // registry entry.
    sources.internetSettings().setString(u"AutoConfigURL", u"");
    EXPECT_TRUE(sniffScripts().empty());
    EXPECT_EQ(log.count(0, u"JScriptSnifferIE: no auto-config url"), 1u);
}

TEST_F(IeSniffersTest, AMissingQueryFunctionIsLoggedWithItsCode)
{
    sources.internetSettings().setString(u"ProxyServer", u"proxy.test:8080");
    // A null entry point for the query function makes the direct sniffer fail when it tries to
    // read the proxy settings.
    platform::loader::registerLibrary("WININET.DLL", {{"InternetQueryOptionA", nullptr}});
    const std::vector<ProxyReport> reports = sniffProxies();
    // The real function is put back right after sniffing and before any assertion, so a failing
    // check cannot leave the null entry point for later code.
    platform::loader::registerLibrary(
        "WININET.DLL",
        {{"InternetQueryOptionA", platform::loader::toEntryPoint(&platform::net::internetQueryOption)}});
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(log.count(0, u"JDirectSnifferIE: failed to get IE proxy settings, code=120"), 1u);

    // With the function restored, the same ProxyServer value yields one report for all protocols.
    ASSERT_EQ(sniffProxies().size(), 1u);
    EXPECT_EQ(log.count(0, u"JDirectSnifferIE: PROXY(all): proxy.test:8080"), 1u);
}

} // namespace ie_sniffers_test
} // namespace sockets::jinet::sniff_test
