/*
 * Checks WizNetTestTask's DNS test through the instance's net-test host. A name lookup either
 * writes its IPv4 and IPv6 addresses or "DNS FAILED" to the net-test report and a line to the
 * summary, and ends on the Wizard thread. A second test holds the lookup so that only advancing
 * the fake clock by the task's timeout can end it, with eTimeout.
 */
#include "wizard/lib/Impl/WizNetTestTask.h"

#include <gtest/gtest.h>

#include "tests/support/WideText.h"
#include "tests/support/sockets/InjectedNameLookup.h"
#include "tests/support/sockets/TestAddresses.h"
#include "tests/support/wizard/WizInstanceTestSupport.h"
#include "wizard/lib/Impl/WizNetTest.h"

namespace wizimpltest {
namespace wiz_net_test_task_test {

using sockets::jscheduler::test::InjectedNameLookup;
using sockets::jscheduler::test::ipv4Of;

// resultLine must follow the section header in the net-test report, and summaryLine must appear in
// the summary file.
struct DnsCase
{
    const char* name;
    const char* hostName;
    bool succeeds;
    std::string resultLine;
    std::string summaryLine;
};

TEST(WizNetTestTaskTest, ALookupWritesItsAddressesOrItsFailureAndEndsDirectlyOnTheWizardThread)
{
    InjectedNameLookup lookup;
    // Only "dns.test" is injected, so the lookup for "refused.test" fails.
    lookup.addName("dns.test", {ipv4Of(127, 0, 0, 7), ipv4Of(127, 0, 0, 8)}, {});
    const std::vector<DnsCase> cases{
        {"two IPv4 addresses", "dns.test", true,
         "Test result: DNS succeeded: dns.test is\r\n    IPv4: 127.0.0.7, 127.0.0.8\r\n    IPv6: <none>\r\n\r\n",
         "DNS succeeded"},
        {"a refused name", "refused.test", false, "Test result: DNS FAILED\r\n\r\n", "DNS FAILED"},
    };
    for (const DnsCase& test : cases) {
        SCOPED_TRACE(test.name);
        InstalledInstance installed;
        std::shared_ptr<WizNetTest> host;
        ASSERT_TRUE(installed.instance->getNetTestHost(host).succeeded());
        const auto listener = std::make_shared<RecordingListener>();
        ASSERT_TRUE(host->startDnsTest(QvString(test.hostName), listener).succeeded());
        ASSERT_TRUE(listener->waitForFinished());

        const RecordingListener::Finished end = listener->finished().front();
        // Only success or failure is compared, so any failure code passes the refused case.
        EXPECT_EQ(test.succeeds, end.code == QvError::eNoError) << end.code << " " << end.message;
        EXPECT_EQ(0u, end.thread.rfind("Wizard", 0)) << end.thread;
        // The finished test has left the active list.
        EXPECT_EQ(0u, installed.instance->activeTaskCount());
        const std::string netTest = installed.finalFile("KVLnetTest.txt");
        EXPECT_TRUE(containsInOrder(netTest, {"[Test DNS resolution]\r\n\r\n", test.resultLine})) << netTest;
        EXPECT_NE(std::string::npos, installed.folder.read("KVLsummary.txt").find(test.summaryLine));
    }
}

TEST(WizNetTestTaskTest, ALookupThatNeverAnswersEndsTheTestAfterItsTimeoutOnTheTestsClock)
{
    InjectedNameLookup lookup;
    lookup.addName("slow.test", {ipv4Of(127, 0, 0, 9)}, {});
    // Held lookups never answer until released, so only the timeout can end the test.
    lookup.holdLookups();
    const auto drivers = std::make_shared<FakeClockDrivers>();
    {
        InstalledInstance installed(drivers);
        std::shared_ptr<WizNetTest> host;
        ASSERT_TRUE(installed.instance->getNetTestHost(host).succeeded());
        const auto listener = std::make_shared<RecordingListener>();
        ASSERT_TRUE(host->startDnsTest(QvString(u"slow.test"), listener).succeeded());
        // Waiting for the lookup to start ensures the timer is armed before the clock moves.
        ASSERT_TRUE(lookup.waitForStarted(1));
        // Advancing by exactly kTimeoutMs is enough to fire the timeout on the fake clock.
        drivers->clock().advance(WizNetTestTask::kTimeoutMs);
        ASSERT_TRUE(listener->waitForFinished());

        EXPECT_EQ(QvError::eTimeout, listener->finished().front().code);
        const std::string netTest = installed.finalFile("KVLnetTest.txt");
        EXPECT_NE(std::string::npos, netTest.find("Test result: DNS FAILED")) << netTest;
        // The held lookup is released before the instance goes away.
        lookup.releaseAll();
    }
}

} // namespace wiz_net_test_task_test
} // namespace wizimpltest
