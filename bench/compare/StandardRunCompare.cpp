// The wizard's standard run, headless, against loopback peers (detection on
// three gateway ports, the secure-communications test and the address-range
// download over the RPC transport, the address-range probe, the UDP and DNS
// tests, the report), side by side with a plain client (sockets and OpenSSL on
// one thread) that makes the same network exchanges with the same peers back
// to back: the exchanges themselves are the floor, the rest is the run's own
// time. With --exchanges the program prints instead what the peers saw during
// one standard run and then during one run of the plain client; with
// --timeline, when three standard runs post their progress.

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "PlainStandardRunClient.h"
#include "SideBySide.h"
#include "StandardRunPeers.h"
#include "wizard/app/CKVLWizardProductAgent.h"
#include "wizard/app/CWizardTestRunner.h"
#include "wizard/app/ITestProgressListener.h"

namespace {

using namespace std::chrono_literals;

// The end of a run; with a timeline, each post with its time since the record was made.
class EndRecord final : public ITestProgressListener
{
public:
    explicit EndRecord(bool timeline = false) : _timeline(timeline) {}

    void setTotal(int32 steps) override { _post("total", steps); }
    void setDone(int32 steps) override { _post("done", steps); }
    void setFinished(bool succeeded) override
    {
        _post("finished", succeeded);
        std::lock_guard guard(_lock);
        _end = succeeded ? 1 : 0;
        _changed.notify_all();
    }
    // 1 succeeded, 0 failed, -1 no end within the bound.
    int waitEnd()
    {
        std::unique_lock guard(_lock);
        _changed.wait_for(guard, 60s, [&] { return _end >= 0; });
        return _end;
    }

private:
    void _post(const char* what, int32 value)
    {
        if (_timeline)
            std::printf("  %8.1f ms  %s %d\n",
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - _made).count(),
                        what, value);
    }

    const bool _timeline;
    const std::chrono::steady_clock::time_point _made = std::chrono::steady_clock::now();
    std::mutex _lock;
    std::condition_variable _changed;
    int _end = -1;
};

// One standard run as the wizard's standard page makes it: a runner prepared
// over the product defaults and the loopback peers, started, waited for and joined.
void standardRun(const standardrunbench::LoopbackWorld& world, bool timeline = false)
{
    const auto agent = std::make_shared<CKVLWizardProductAgent>();
    const auto end = std::make_shared<EndRecord>(timeline);
    auto runner = CWizardTestRunner::create(agent, nullptr, end, qvtest::qvString(world.reportFolder()));
    runner->setMode(CWizardTestRunner::kModeStandard);
    runner->setReportStep(true);
    rpcbench::require(runner->prepare().succeeded(), "runner prepared");
    qvtest::configureStandardRun(*agent, runner->getConfig(), world.peers());
    rpcbench::require(runner->start().getCode() == 2000, "runner started");
    rpcbench::require(end->waitEnd() == 1, "the run verified a method");
    rpcbench::require(runner->join(QvThread::kInfinite, true, false).getCode() == 2000, "runner joined");
    if (timeline) end->setDone(-1);
}

// What the peers saw while `run` ran.
void printExchanges(const standardrunbench::LoopbackWorld& world, const char* title, const std::function<void()>& run)
{
    std::vector<std::size_t> before;
    for (const auto& gateway : world.gateways()) before.push_back(gateway->connections().size());
    const std::size_t datagramsBefore = world.responder().datagrams().size();
    run();
    std::printf("%s:\n", title);
    for (std::size_t index = 0; index < world.gateways().size(); ++index) {
        const auto& gateway = world.gateways()[index];
        const std::vector<qvtest::GatewayConnectionRecord> records = gateway->connections();
        for (auto record = records.begin() + static_cast<std::ptrdiff_t>(before[index]); record != records.end();
             ++record) {
            std::printf("  port %u: %s%s%d pings", gateway->port(), record->connectRequest ? "CONNECT front, " : "",
                        record->tlsEstablished ? "TLS, " : "", record->pingsReceived);
            if (record->joinRequest)
                std::printf(", join (method %u, version %u, flags %u, signature %d)", record->joinRequest->method,
                            record->joinRequest->version, record->joinRequest->flags, record->joinRequest->signature);
            for (const qvtest::GatewayRpcRequest& request : record->rpcRequests)
                std::printf(", %s/%s priority %u channel %d:%d timeout %d", request.service.c_str(),
                            request.procedure.c_str(), request.priority, request.channelFirst,
                            request.channelSecond, request.timeout);
            std::printf(", first bytes %zu%s\n", record->firstBytes.size(),
                        record->closeAlertReceived ? ", close alert" : "");
        }
    }
    std::printf("  UDP datagrams: %zu\n", world.responder().datagrams().size() - datagramsBefore);
}

}  // namespace

int main(int argc, char** argv)
{
    qvbench::warmHeap();
    const standardrunbench::LoopbackWorld world;
    standardrunbench::PlainStandardRunClient client(world);
    if (argc > 1 && std::strcmp(argv[1], "--exchanges") == 0) {
        printExchanges(world, "standard run", [&] { standardRun(world); });
        printExchanges(world, "plain client", [&] { client.run(); });
        CWizardTestRunner::releaseBuilder();
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--timeline") == 0) {
        for (int run = 0; run < 3; ++run) {
            std::printf("standard run %d (done -1: joined):\n", run + 1);
            standardRun(world, true);
        }
        CWizardTestRunner::releaseBuilder();
        return 0;
    }
    // Every round's two times, the untimed first round included, for the spread.
    std::vector<double> projectTimes, peerTimes;
    qvbench::printRow(qvbench::compareSelfTimed(
                          "standard run against loopback peers",
                          [&] { return projectTimes.emplace_back(qvbench::timeOnce([&] { standardRun(world); })); },
                          [&] { return peerTimes.emplace_back(qvbench::timeOnce([&] { client.run(); })); }, 15),
                      "plain client");
    std::vector<double> ratios;
    for (std::size_t round = 1; round < projectTimes.size(); ++round)
        ratios.push_back(projectTimes[round] / peerTimes[round]);
    std::printf("  ratio per round: lowest %.2fx, highest %.2fx over %zu rounds\n",
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
                ratios.size());
    CWizardTestRunner::releaseBuilder();
    return 0;
}
