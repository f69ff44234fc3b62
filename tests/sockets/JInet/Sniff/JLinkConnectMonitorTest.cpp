// The link connect monitor on its own thread over the kernel's messages: in a
// network namespace made by the test, with veth links that the test counts as
// network cards ("lan" links; their "peer" ends are what they are: virtual).

#include "sockets/JInet/Sniff/JLinkConnectMonitorWin32.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/registry/RegistryConstants.h"
#include "runtime/Registry/QvClearEntry.h"
#include "tests/sockets/JInet/Sniff/SniffTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/NetworkNamespace.h"
#include "tests/sockets/JInet/Sniff/LinkTestSupport.h"

namespace sockets::jinet {
namespace {

using link_test::kWaitLimit;
using link_test::namespaceSources;
using link_test::waitUntil;

// Records each monitor callback as a line of text under a mutex. The monitor's own thread can then
// report while the test thread waits on, and reads, the same list.
class RecordingLinkListener final : public IJInetLinkConnectListener
{
public:
    // Each callback appends a short text such as "established 1", "lost" or "route 4". The story's
    // expected listener line is built from these texts, in arrival order.
    void linkEstablished(int32 linkType) override { _add("established " + std::to_string(linkType)); }
    void linkLost() override { _add("lost"); }
    void defaultRouteChanged(int32 linkType) override { _add("route " + std::to_string(linkType)); }

    // Returns as soon as at least count calls are recorded, or false after kWaitLimit. The
    // predicate form rechecks after spurious wakeups and returns at once if the count was already
    // reached. The story folds a false into done, so a missing report ends in exit code 4 instead
    // of a hang.
    bool waitForCalls(std::size_t count)
    {
        std::unique_lock lock(_lock);
        return _changed.wait_for(lock, kWaitLimit, [&] { return _calls.size() >= count; });
    }
    // Joins the calls with ", " in arrival order and gives an empty string when none were
    // recorded. It locks because the monitor thread may still be writing.
    std::string calls() const
    {
        std::lock_guard lock(_lock);
        std::string joined;
        for (const std::string& call : _calls) joined += (joined.empty() ? "" : ", ") + call;
        return joined;
    }

private:
    // notify_all wakes every waiter so that each one rechecks its own count.
    void _add(std::string call)
    {
        std::lock_guard lock(_lock);
        _calls.push_back(std::move(call));
        _changed.notify_all();
    }

    // Declared mutable so the const calls() can still lock it.
    mutable std::mutex _lock;
    std::condition_variable _changed;
    std::vector<std::string> _calls;
};

// Gives "no", or "yes " followed by the type's text, for example "yes Ethernet". When the monitor
// reports no connection, the type is not read.
std::string connectedText(IJInetLinkConnectMonitor& monitor)
{
    int32 type = -1;
    const bool connected = monitor.isConnected(&type);
    return connected ? std::string("yes ") + qvtest::utf8(JLinkConnectMonitorBase::linkTypeText(type)) : "no";
}

// Runs inside the namespace and returns an exit code. The code is 0 on success, 1 when the two
// cards can't be made, 3 when initialization is never logged, and 4 when any ip command or wait
// fails. The test compares the report lines it writes.
int linkAndRouteStory(qvtest::NamespaceReport& report)
{
    using qvtest::runIp;
    if (!link_test::makeTwoCards(report)) return 1;

    // Collects new log lines that start with "LinkConnectNotify:". Each next() below is expected
    // to return the one notification that the test's list names.
    link_test::NewLogLines lines({u"LinkConnectNotify:"});
    auto listener = std::make_shared<RecordingLinkListener>();
    {
        JLinkConnectMonitorWin32 monitor(namespaceSources());
        monitor.addListener(listener);
        monitor.start();
        // Waits for initialization before reading state or changing links, so the start-up state
        // is not mixed up with the changes that follow.
        if (!waitUntil([&] { return lines.count(u"JLinkConnectMonitorWin32: initialization complete") == 1; })) return 3;
        report.line("connected at start: " + connectedText(monitor));

        // Messages come in order: the route move, once reported, shows that the
        // changes before it reported nothing.
        bool done = runIp({"link", "set", "lan1", "up"}, report) && runIp({"link", "set", "lan1", "down"}, report) &&
                    runIp({"route", "add", "10.9.0.0/16", "via", "10.1.0.2"}, report) &&
                    runIp({"route", "replace", "default", "via", "10.1.0.3"}, report) && listener->waitForCalls(1);
        report.line("second card up and down, another route, default moved: " + lines.next());

        // Once lan0 goes down, no card is left up, and the listener's second call is expected to
        // be the loss.
        done = done && runIp({"link", "set", "lan0", "down"}, report) && listener->waitForCalls(2);
        report.line("lan0 down: " + lines.next());
        report.line("connected without card or route: " + connectedText(monitor));

        // Bringing lan0 back is expected to give the third call, an Ethernet link established.
        done = done && runIp({"link", "set", "lan0", "up"}, report) && listener->waitForCalls(3);
        report.line("lan0 up: " + lines.next());

        // The default gateway re-added here is the one set earlier. The expected next line is the
        // tun0 move [VPN], so re-adding it reports nothing of its own.
        done = done && runIp({"route", "add", "default", "via", "10.1.0.3"}, report) &&
               runIp({"tuntap", "add", "mode", "tun", "tun0"}, report) && runIp({"link", "set", "tun0", "up"}, report) &&
               runIp({"route", "replace", "default", "dev", "tun0"}, report) && listener->waitForCalls(4);
        report.line("same default again, then over tun0: " + lines.next());
        report.line("connected over tun0: " + connectedText(monitor));
        // Report lines are written even after a failure, so the report shows where the story
        // stopped.
        if (!done) return 4;
    }
    // The monitor has been destroyed by this point, so the shutdown line must already be logged.
    report.line("listener: " + listener->calls());
    report.line("shut down: " + std::to_string(lines.count(u"JLinkConnectMonitorWin32: shutting down")));
    return 0;
}

TEST(JLinkConnectMonitorWin32Test, ReportsTheFirstCardUpTheLastDownAndDefaultRouteMovesInANamespace)
{
    const qvtest::NamespaceRun run = qvtest::runInNetworkNamespace(linkAndRouteStory);
    if (!run.ran) {
        // The skip names the recorded-message test as the one that still covers these reports.
        GTEST_SKIP() << "link monitor namespace test skipped: " << run.skipReason
                     << " (JLinkChangeDetectorTest covers the same reports with recorded messages)";
    }
    EXPECT_EQ(run.exitCode, 0);
    // The listener's "route 1" and "route 4" come at the same steps as the log's "[Ethernet]" and
    // "[VPN]" texts.
    EXPECT_EQ(run.lines, (std::vector<std::string>{
                             "connected at start: yes Ethernet",
                             "second card up and down, another route, default moved: "
                             "LinkConnectNotify: default route changed [Ethernet]",
                             "lan0 down: LinkConnectNotify: connection lost",
                             "connected without card or route: no",
                             "lan0 up: LinkConnectNotify: connection established [Ethernet]",
                             "same default again, then over tun0: LinkConnectNotify: default route changed [VPN]",
                             "connected over tun0: yes VPN",
                             "listener: route 1, lost, established 1, route 4",
                             "shut down: 1",
                         }));
}

// With DisableLinkMonitor set to 1, a monitor that is given no sources still answers connected
// over Ethernet. It logs both disabled lines and never logs initialization.
TEST(JLinkConnectMonitorWin32Test, DisableLinkMonitorLeavesItSilentAndAlwaysConnected)
{
    sniff_test::FixtureSources sources;
    // The switch is written under the product key's LinkMonitor entry for the current user before
    // the monitor is built.
    ASSERT_TRUE(QvClearEntry(QvString(sniff_test::kProductKey) + u"/LinkMonitor", QvClearEntry::kCurrentUser)
                    .setInt32(u"DisableLinkMonitor", 1)
                    .succeeded());
    qvtest::LogCapture capture;
    // Nothing of this machine could be read: the switch alone answers.
    JLinkConnectMonitorWin32 monitor(JLinkSources{});
    // The config is given after construction and before start().
    monitor.setConfig(sources.config.get());
    monitor.start();

    int32 type = -1;
    EXPECT_TRUE(monitor.isConnected(&type));
    EXPECT_EQ(type, JLinkType::eEthernet);
    EXPECT_EQ(capture.count(1, u"Link Connect Monitoring is Disabled"), 1u);
    EXPECT_EQ(capture.count(1, u"JLinkConnectMonitorWin32: Link monitoring disabled"), 1u);
    EXPECT_EQ(capture.countStartingWith(1, u"JLinkConnectMonitorWin32: initialization"), 0u);
}

} // namespace
} // namespace sockets::jinet
