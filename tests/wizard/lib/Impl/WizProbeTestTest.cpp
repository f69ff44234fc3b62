#include "wizard/lib/Impl/WizProbeTest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/GatewayPeer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackEndpoint.h"
#include "tests/support/wizard/WizInstanceTestSupport.h"
#include "wizard/lib/Impl/WizProbe.h"

namespace wizimpltest {
namespace wiz_probe_test_test {

// A listening socket closed with the test.
struct Listener
{
    Listener(const std::string& address, uint16_t port) : descriptor(qvtest::listenOn(address, port, false)) {}
    ~Listener()
    {
        for (const int client : clients) ::close(client);
        ::close(descriptor);
    }
    // Shrinks the queue and fills it, so that a further connect stays pending.
    void fillBacklog(const std::string& address, uint16_t port)
    {
        ::listen(descriptor, 0);
        const qvtest::LoopbackEndpoint endpoint(address, port);
        for (int count = 0; count < 3; ++count) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(client, endpoint.get(), endpoint.length);
            clients.push_back(client);
        }
    }
    int descriptor;
    std::vector<int> clients;
};

WizProbeTarget target(const std::string& address, const char* comment = "")
{
    return {QvString(address.c_str()), QvString(), QvString(comment)};
}

// From the trace's stamped lines: the most sockets between "connecting" and
// "closed" at any time (a close stamped with the same time as a connect counts first).
std::size_t mostSocketsOpenAtOnce(const std::string& report)
{
    std::vector<std::pair<double, int>> events; // time, +1 connecting or -1 closed
    std::set<unsigned> connecting;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        double time = 0;
        unsigned socket = 0;
        char what[32] = {};
        if (std::sscanf(line.c_str(), "time: %lf / socket %u %31s", &time, &socket, what) != 3) continue;
        if (std::string(what) == "connecting" && connecting.insert(socket).second) events.emplace_back(time, +1);
        if (std::string(what) == "closed" && connecting.count(socket) != 0) events.emplace_back(time, -1);
    }
    std::sort(events.begin(), events.end());
    int open = 0;
    int most = 0;
    for (const auto& [time, change] : events) {
        open += change;
        most = std::max(most, open);
    }
    return static_cast<std::size_t>(most);
}

class WizProbeTestTest : public ::testing::Test
{
protected:
    QvResult start(const std::vector<WizProbeTarget>& targets, uint16_t port, uint32 budgetMs = 20000)
    {
        std::shared_ptr<WizProbe> host;
        EXPECT_TRUE(installed.instance->getProbeHost(host).succeeded());
        // The direct way to every target, as detection would have found it.
        auto direct = std::make_shared<sockets::jinet::ConnectionSpec>();
        direct->method = sockets::jinet::ConnectionSpec::kMethodDirect;
        direct->protocol = 1;
        direct->targetPort = port;
        return host->startProbeTest(budgetMs, targets, {port}, std::make_shared<WizConnectionSpecView>(direct),
                                    listener);
    }

    qvtest::LogCapture log;
    InstalledInstance installed;
    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
};

TEST_F(WizProbeTestTest, TwoOfThreeTargetsAnsweringFailTheTestAndTraceTheFailedTarget)
{
    // The two answering targets are gateway peers: a probe pings the gateway protocol.
    const uint16_t port = qvtest::pickFreePort("127.0.47.11");
    qvtest::GatewayPeerOptions options;
    options.address = "127.0.47.11";
    options.port = port;
    qvtest::GatewayPeer first(options);
    options.address = "127.0.47.12";
    qvtest::GatewayPeer second(options);
    ASSERT_TRUE(start({target("127.0.47.11", "a"), target("127.0.47.12", "b"), target("127.0.47.13", "c"),
                       target("127.0.47.12", "again"), target("printer.test")},
                      // The refused target is retried until its connect's limit, the test's budget.
                      port, 3000)
                    .succeeded());
    ASSERT_TRUE(listener->waitForFinished());

    EXPECT_EQ(QvError::eSomeError, listener->finished().front().code);
    const std::string regular = installed.finalFile("KVLregular.txt");
    EXPECT_TRUE(containsInOrder(regular, {"[ADDITIONAL TESTS]", "[IP RANGE TEST]\r\n\r\n",
                                          "Probe to: (127.0.47.13) [c]\r\n\r\n", "Probe to: (127.0.47.13) [c] failed",
                                          "Test result: IP Range Test FAILED (2 of 3 succeeded)\r\n\r\n"}))
        << regular;
    EXPECT_EQ(std::string::npos, regular.find("[a] failed"));
    EXPECT_NE(std::string::npos,
              installed.folder.read("KVLsummary.txt").find("IP Range Test FAILED (2 of 3 succeeded)"));
    EXPECT_EQ(1u, log.count(3, u"Duplicate target address: 127.0.47.12"));
    EXPECT_EQ(1u, log.count(3, u"Invalid target address: printer.test"));
}

TEST_F(WizProbeTestTest, NoValidTargetIsAFailure)
{
    ASSERT_TRUE(start({target("printer.test")}, 443).succeeded());
    ASSERT_TRUE(listener->waitForFinished());
    EXPECT_EQ(QvError::eSomeError, listener->finished().front().code);
    EXPECT_NE(std::string::npos,
              installed.finalFile("KVLregular.txt").find("Test result: IP Range Test FAILED (0 of 0 succeeded)"));
}

TEST_F(WizProbeTestTest, PendingConnectsRunNineAtOnceAndCountAsFailuresWhenTheBudgetEnds)
{
    const uint16_t port = qvtest::pickFreePort("127.0.47.21");
    std::vector<std::unique_ptr<Listener>> listeners;
    std::vector<WizProbeTarget> targets;
    for (int index = 21; index < 33; ++index) {
        const std::string address = "127.0.47." + std::to_string(index);
        listeners.push_back(std::make_unique<Listener>(address, port));
        listeners.back()->fillBacklog(address, port);
        targets.push_back(target(address));
    }
    ASSERT_TRUE(start(targets, port, 1500).succeeded());
    ASSERT_TRUE(listener->waitForFinished());
    // One end only, also after the director's late reports.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(1u, listener->finished().size());

    EXPECT_EQ(QvError::eSomeError, listener->finished().front().code);
    const std::string regular = installed.finalFile("KVLregular.txt");
    EXPECT_EQ(WizProbeTest::kMaxRunningProbes, mostSocketsOpenAtOnce(regular)) << regular;
    EXPECT_NE(std::string::npos, regular.find("IP Range Test FAILED (0 of 12 succeeded)"));
}

} // namespace wiz_probe_test_test
} // namespace wizimpltest
