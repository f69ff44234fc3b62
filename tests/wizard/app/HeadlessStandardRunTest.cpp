// A standard run without any window: a runner drives the real test library
// against a gateway peer and a UDP responder on loopback and writes the report.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/GatewayPeer.h"
#include "tests/support/ProcessThreads.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TemporaryRegistryRoot.h"
#include "tests/support/UdpPingResponder.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/DetectionTestSupport.h"
#include "tests/support/sockets/InjectedNameLookup.h"
#include "tests/support/sockets/TestAddresses.h"
#include "tests/wizard/app/StandardRunConfig.h"
#include "wizard/app/CKVLWizardProductAgent.h"
#include "wizard/app/CWizardTestRunner.h"
#include "wizard/app/ITestProgressListener.h"
#include "wizard/lib/Config/WizProductSettings.h"
#include "wizard/lib/Config/WizardConfig.h"
#include "wizard/lib/Scenario/CDnsAgent.h"
#include "wizard/lib/Scenario/COrloCdaAgent.h"
#include "wizard/lib/Scenario/CQvRpcAgent.h"
#include "wizard/lib/Scenario/CUdpAgent.h"

namespace headless_standard_run_test {
namespace {

using sockets::jscheduler::test::InjectedNameLookup;
using sockets::jscheduler::test::ipv4Of;

// This file's loopback addresses.
constexpr const char* kGatewayAddress = "127.0.48.10";
constexpr const char* kUdpAddress = "127.0.48.11";
// The name the test gateway's certificate is made for.
constexpr const char* kGatewayName = "gw.test";

// The progress a runner posted, in order: total and done as numbers, the end as 1 or 0.
class ProgressRecord final : public ITestProgressListener
{
public:
    struct Post
    {
        char kind;   // 't'otal, 'd'one, 'f'inished
        int32 value;
    };

    void setTotal(int32 steps) override { _add({'t', steps}); }
    void setDone(int32 steps) override { _add({'d', steps}); }
    void setFinished(bool succeeded) override { _add({'f', succeeded ? 1 : 0}); }

    // Until the first step is done (after the total).
    bool waitFirstDone()
    {
        std::unique_lock guard(_lock);
        return _changed.wait_for(guard, std::chrono::seconds(120), [&] {
            return std::any_of(_posts.begin(), _posts.end(), [](const Post& post) { return post.kind == 'd'; });
        });
    }
    bool waitFinished()
    {
        std::unique_lock guard(_lock);
        return _changed.wait_for(guard, std::chrono::seconds(120), [&] {
            return !_posts.empty() && _posts.back().kind == 'f';
        });
    }
    std::vector<Post> posts()
    {
        std::lock_guard guard(_lock);
        return _posts;
    }

private:
    void _add(Post post)
    {
        std::lock_guard guard(_lock);
        _posts.push_back(post);
        _changed.notify_all();
    }

    std::mutex _lock;
    std::condition_variable _changed;
    std::vector<Post> _posts;
};

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

class HeadlessStandardRunTest : public ::testing::Test
{
protected:
    HeadlessStandardRunTest()
    {
        lookup.addName(kGatewayName, {ipv4Of(127, 0, 48, 10)}, {});
        lookup.addName(qvtest::utf8(getProductSettings().publicWebHostName), {ipv4Of(127, 0, 0, 1)}, {});
    }
    ~HeadlessStandardRunTest() override { CWizardTestRunner::releaseBuilder(); }

    // A prepared standard runner over the product defaults and this test's peers.
    std::shared_ptr<CWizardTestRunner> standardRunner(const std::shared_ptr<ProgressRecord>& progress)
    {
        auto runner = CWizardTestRunner::create(agent, nullptr, progress, qvtest::qvString(reports.path().string()));
        runner->setMode(CWizardTestRunner::kModeStandard);
        runner->setReportStep(true);
        EXPECT_TRUE(runner->prepare().succeeded());
        qvtest::configureStandardRun(*agent, runner->getConfig(),
                                     {kGatewayAddress, {gateway->port()}, kGatewayName, kUdpAddress, responder.port()});
        return runner;
    }

    std::string report(const char* name) { return readFile(reports.path() / name); }

    static qvtest::UdpPingResponderOptions responderOptions()
    {
        qvtest::UdpPingResponderOptions options;
        options.address = kUdpAddress;
        return options;
    }

    qvtest::TemporaryRegistryRoot registry;
    sockets::jinet::test::TestRootInMachineStore trust;
    InjectedNameLookup lookup;
    // The wizard's product asks for TLS on direct connections on every port but 80.
    const std::unique_ptr<qvtest::GatewayPeer> gateway = sockets::jinet::test::startGateway(kGatewayAddress, 0, true);
    qvtest::UdpPingResponder responder{getProductSettings().udpPingValue, responderOptions()};
    qvtest::TemporaryFolder reports;
    std::shared_ptr<CKVLWizardProductAgent> agent = std::make_shared<CKVLWizardProductAgent>();
};

TEST_F(HeadlessStandardRunTest, AStandardRunWritesTheReportAndASecondRunBuildsAnew)
{
    const std::size_t threadsBefore = qvtest::threadCount();
    const auto progress = std::make_shared<ProgressRecord>();
    std::shared_ptr<CWizardTestRunner> runner = standardRunner(progress);
    ASSERT_EQ(runner->start().getCode(), 2000);
    ASSERT_TRUE(progress->waitFinished());
    ASSERT_EQ(runner->join(QvThread::kInfinite, true, false).getCode(), 2000);

    // Total first, then the done counts of the agents that ran (in the order they
    // ended), then the report step, then the end: the secure communications test
    // fails (this gateway speaks no RPC), so nothing is verified and the
    // address-range agents never run.
    const std::vector<ProgressRecord::Post> posts = progress->posts();
    ASSERT_GE(posts.size(), 3u);
    EXPECT_EQ(posts.front().kind, 't');
    EXPECT_EQ(posts.front().value, 24);
    std::multiset<int32> agentSteps;
    int32 previous = 0;
    for (std::size_t index = 1; index + 2 < posts.size(); ++index) {
        EXPECT_EQ(posts[index].kind, 'd');
        agentSteps.insert(posts[index].value - previous);
        previous = posts[index].value;
    }
    EXPECT_EQ(agentSteps, (std::multiset<int32>{CUdpAgent::kSteps, CDnsAgent::kSteps, COrloCdaAgent::kSteps,
                                                CQvRpcAgent::kSteps}));
    const ProgressRecord::Post reportStep = posts[posts.size() - 2];
    EXPECT_EQ(reportStep.kind, 'd');
    EXPECT_EQ(reportStep.value, previous + 1);
    EXPECT_EQ(posts.back().kind, 'f');
    EXPECT_EQ(posts.back().value, 0);

    const std::string summary = report("KVLsummary.txt");
    EXPECT_NE(summary.find("[SUMMARY]"), std::string::npos) << summary;
    const std::size_t tested = summary.find("ORLO connections tested: ");
    ASSERT_NE(tested, std::string::npos) << summary;
    EXPECT_GE(std::atoi(summary.c_str() + tested + 25), 1) << summary;
    EXPECT_NE(summary.find("Additional test results:"), std::string::npos) << summary;
    EXPECT_NE(summary.find("    DNS succeeded"), std::string::npos) << summary;
    EXPECT_NE(summary.find("    UDP succeeded"), std::string::npos) << summary;
    EXPECT_NE(report("KVLregular.txt").find("[RUNNING CDA TO: ZUR, ORLO]"), std::string::npos) << report("KVLregular.txt");
    EXPECT_NE(report("KVLnetTest.txt").find("DNS succeeded"), std::string::npos) << report("KVLnetTest.txt");
    const std::string backup = report("KVLbackup.txt");
    EXPECT_EQ(backup.rfind("{**} Log started\t", 0), 0u) << backup.substr(0, 80);
    const std::size_t lastLine = backup.rfind("{**} Log finished\t");
    ASSERT_NE(lastLine, std::string::npos);
    EXPECT_EQ(backup.find('\n', lastLine), backup.size() - 1) << backup.substr(lastLine);

    // Once the first runner is gone, the next standard run builds a new sequence
    // on the same builder and writes its report files anew.
    runner.reset();
    std::filesystem::remove(reports.path() / "KVLsummary.txt");
    const auto secondProgress = std::make_shared<ProgressRecord>();
    runner = standardRunner(secondProgress);
    ASSERT_EQ(runner->start().getCode(), 2000);
    ASSERT_TRUE(secondProgress->waitFinished());
    ASSERT_EQ(runner->join(QvThread::kInfinite, true, false).getCode(), 2000);
    EXPECT_EQ(secondProgress->posts().front().value, 24);
    EXPECT_NE(report("KVLsummary.txt").find("    UDP succeeded"), std::string::npos);

    // Releasing the runner and the shared builder ends every thread the runs made.
    runner.reset();
    CWizardTestRunner::releaseBuilder();
    EXPECT_TRUE(qvtest::waitForThreadCountAtMost(threadsBefore))
        << qvtest::threadCount() << " threads, " << threadsBefore << " before";
}

// A run stopped once its first test has ended, when the queued tests get
// their units, starts no test afterwards: its backup log is empty once the stop
// has returned, and the next run's report holds that run's own detection only.
TEST_F(HeadlessStandardRunTest, AStoppedRunWritesNothingIntoTheNextRunsReport)
{
    const auto stoppedProgress = std::make_shared<ProgressRecord>();
    std::shared_ptr<CWizardTestRunner> runner = standardRunner(stoppedProgress);
    ASSERT_EQ(runner->start().getCode(), 2000);
    ASSERT_TRUE(stoppedProgress->waitFirstDone());
    runner->requestStop();
    const std::size_t postsAtStop = stoppedProgress->posts().size();
    ASSERT_EQ(runner->join(QvThread::kInfinite, true, false).getCode(), 2000);
    EXPECT_EQ(report("KVLbackup.txt"), "");
    runner.reset();

    const auto progress = std::make_shared<ProgressRecord>();
    runner = standardRunner(progress);
    ASSERT_EQ(runner->start().getCode(), 2000);
    ASSERT_TRUE(progress->waitFinished());
    ASSERT_EQ(runner->join(QvThread::kInfinite, true, false).getCode(), 2000);
    const std::string regular = report("KVLregular.txt");
    EXPECT_EQ(countOf(regular, "[DETECT CONNECTIONS TO"), 1u) << regular;
    EXPECT_EQ(countOf(report("KVLbackup.txt"), "[DETECT CONNECTIONS TO"), 1u);
    EXPECT_EQ(stoppedProgress->posts().size(), postsAtStop) << "nothing reaches the stopped run's listener";
}

} // namespace
} // namespace headless_standard_run_test
