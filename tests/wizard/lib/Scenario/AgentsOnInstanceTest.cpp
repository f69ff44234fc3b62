#include <gtest/gtest.h>

#include "tests/support/ProcessThreads.h"
#include "tests/support/sockets/InjectedNameLookup.h"
#include "tests/support/sockets/TestAddresses.h"
#include "tests/support/wizard/WizInstanceTestSupport.h"
#include "tests/wizard/lib/Scenario/AgentSequenceRecorder.h"
#include "wizard/lib/Impl/WizNetTest.h"
#include "wizard/lib/Scenario/CAgentManager.h"
#include "wizard/lib/Scenario/CDnsAgent.h"

namespace {

using sockets::jscheduler::test::InjectedNameLookup;
using sockets::jscheduler::test::ipv4Of;

// The DNS agent on the test library's own host: a lookup that runs ends the
// sequence through the library's end; a start the stopped instance refuses ends
// it at once.
TEST(AgentsOnInstanceTest, TheDnsAgentRunsItsLookupOnTheLibrarysHost)
{
    // The manager that goes last may go on its semaphore's worker, which then ends unjoined.
    const qvtest::ThreadsEndWithScope threads;
    InjectedNameLookup lookup;
    lookup.addName("dns.test", {ipv4Of(127, 0, 48, 7)}, {});
    struct Case
    {
        const char* name;
        bool stopFirst;
        const char* resultLine;
    } cases[] = {
        {"a running instance", false, "Test result: DNS succeeded: dns.test is"},
        {"a stopped instance", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wizimpltest::InstalledInstance installed;
        std::shared_ptr<WizNetTest> host;
        ASSERT_TRUE(installed.instance->getNetTestHost(host).succeeded());
        if (c.stopFirst) installed.instance->stop();

        const auto listener = std::make_shared<qvtest::AgentSequenceRecorder>();
        const std::shared_ptr<CAgentManager> manager = CAgentManager::create(10);
        manager->addAgent(CDnsAgent::create(host, u"dns.test"));
        manager->start(listener);
        ASSERT_TRUE(listener->waitFinished());
        EXPECT_EQ(listener->steps(), CDnsAgent::kSteps);
        if (c.resultLine) {
            const std::string netTest = installed.finalFile("KVLnetTest.txt");
            EXPECT_NE(std::string::npos, netTest.find(c.resultLine)) << netTest;
        }
    }
}

} // namespace
