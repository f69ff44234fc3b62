/*
 * Tests the worker process that evaluates proxy scripts: starting it from the built worker
 * program, running evaluations over its channel, noticing when it dies, and the pooled
 * evaluateProxyScript entry that starts, reuses and replaces workers. requestFor builds each
 * request with the same roomy limits, and startBuiltWorker starts one worker directly. Several
 * tests read /proc to see a child's descriptors, state and parent, so they rely on Linux procfs.
 * The pooled tests share the process-wide worker path and pool, so the path test puts the built
 * worker path back before checking its results, leaving it set for the tests after it.
 */
#include "platform/winhttp/ProxyScriptWorker.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/winhttp/ProxyScriptSandbox.h"
#include "platform/winhttp/WinHttpErrors.h"
#include "tests/support/InjectedHostNames.h"
#include "tests/support/pacworker/BuiltProxyScriptWorker.h"

namespace platform::winhttp {
namespace {

using namespace std::chrono_literals;

wire::EvaluateRequest requestFor(std::string script)
{
    wire::EvaluateRequest request;
    // 4 MiB of memory and a 60 000 ms run time keep these short scripts well inside the limits, so
    // only the script text decides the outcome.
    request.memoryBytes = 4u * 1024u * 1024u;
    request.runTimeMs = 60'000;
    request.script = std::move(script);
    request.url = "http://a.test/";
    request.host = "a.test";
    return request;
}

std::unique_ptr<ProxyScriptWorker> startBuiltWorker()
{
    // start answers a null pointer when no worker could be started, which each caller checks with
    // ASSERT_TRUE before using it.
    return ProxyScriptWorker::start(qvtest::builtProxyScriptWorker(), std::chrono::seconds(30));
}

TEST(ProxyScriptWorkerTest, TheWorkerInheritsOnlyItsChannelAndTheStandardDescriptors)
{
    int leaky[2] = {-1, -1};
    ASSERT_EQ(::pipe(leaky), 0);  // no close-on-exec: a plain spawn would hand these on
    // The pipe is made before the spawn and closed only after it, so both of its ends are open in
    // this process while the worker is created.
    std::unique_ptr<ProxyScriptWorker> worker = startBuiltWorker();
    ::close(leaky[0]);
    ::close(leaky[1]);
    ASSERT_TRUE(worker);
    std::set<std::string> descriptors;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(worker->processId()) + "/fd")) {
        // Each entry under /proc/<pid>/fd is named by its descriptor number, so the set holds
        // numbers as text.
        descriptors.insert(entry.path().filename().string());
    }
    // Only stdin, stdout, stderr and descriptor 3 may be open in the worker; either end of the
    // pipe showing up would add a fifth name.
    EXPECT_EQ(descriptors, (std::set<std::string>{"0", "1", "2", "3"}));
}

TEST(ProxyScriptWorkerTest, OneWorkerRunsEvaluationAfterEvaluation)
{
    qvtest::InjectedHostNames names{{"proxy.corp.test", "10.1.2.3"}};
    std::unique_ptr<ProxyScriptWorker> worker = startBuiltWorker();
    ASSERT_TRUE(worker);
    for (int i = 0; i < 3; ++i) {
        std::string answer;
        std::string failure;
        EXPECT_EQ(worker->evaluate(requestFor("function FindProxyForURL(u, h) { return 'PROXY ' + "
                                              "dnsResolve('proxy.corp.test') + ':" +
                                              std::to_string(i) + "'; }"),
                                   ProxyScriptWorker::Clock::now() + 60s, answer, failure),
                  0u)
            << failure;
        EXPECT_EQ(answer, "PROXY 10.1.2.3:" + std::to_string(i));
    }
    // After three evaluations the same process is still usable, so one worker serves many requests
    // in turn.
    EXPECT_TRUE(worker->usable());
}

TEST(ProxyScriptWorkerTest, AWorkerThatDiesFailsItsEvaluationAndIsReaped)
{
    std::unique_ptr<ProxyScriptWorker> worker = startBuiltWorker();
    ASSERT_TRUE(worker);
    const pid_t processId = worker->processId();
    // The worker is killed before any request is sent, so the evaluation finds the channel already
    // closed.
    ASSERT_EQ(::kill(processId, SIGKILL), 0);
    std::string answer;
    std::string failure;
    EXPECT_EQ(worker->evaluate(requestFor("function FindProxyForURL(u, h) { return 'DIRECT'; }"),
                               ProxyScriptWorker::Clock::now() + 60s, answer, failure),
              kErrorWinHttpBadAutoProxyScript);
    EXPECT_EQ(failure, "the proxy script worker ended");
    EXPECT_EQ(answer, "");
    EXPECT_FALSE(worker->usable());
    // A killed child that nobody waits on stays in /proc as a zombie, so its absence shows the
    // failed evaluation also reaped it.
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(processId)));  // no zombie left
}

TEST(ProxyScriptWorkerTest, WithoutAWorkerProgramNothingIsEvaluated)
{
    // start answers null both for a missing program and for one that exits before it gets ready.
    EXPECT_FALSE(ProxyScriptWorker::start("/nonexistent/morvane-pac-worker", std::chrono::seconds(5)));
    EXPECT_FALSE(ProxyScriptWorker::start("/bin/true", std::chrono::seconds(5)));  // ends without getting ready

    setProxyScriptWorkerPath("/nonexistent/morvane-pac-worker");
    std::string answer;
    std::string failure;
    const std::uint32_t error = evaluateProxyScript("function FindProxyForURL(u, h) { return 'DIRECT'; }",
                                                    "http://a.test/", "a.test", {}, answer, failure);
    setProxyScriptWorkerPath(qvtest::builtProxyScriptWorker());
    EXPECT_EQ(error, kErrorWinHttpBadAutoProxyScript);
    EXPECT_EQ(failure, "the proxy script worker could not start");
    EXPECT_EQ(answer, "");
}

// Our worker processes, and whether each has ended (a zombie not yet reaped).
std::map<pid_t, bool> ourWorkers()
{
    std::map<pid_t, bool> workers;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only entries named by digits alone are processes; names such as "self" or "sys" are
        // skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream statFile(entry.path() / "stat");
        std::string stat;
        std::getline(statFile, stat);
        // "pid (comm) state ppid ...": the command may hold blanks, so read after its ")".
        const std::size_t close = stat.rfind(')');
        // The kernel keeps at most 15 characters of the command name, so the match uses that
        // cut-off prefix.
        if (close == std::string::npos || stat.find("(morvane-pac-wor") == std::string::npos) continue;
        char state = 0;
        long parent = 0;
        // Only children of this test process count; for a line like "123 (x) S 456 ...", reading
        // after ")" gives state S and parent 456.
        if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) != 2 || parent != ::getpid()) continue;
        // The value is true only for the zombie state Z, i.e. ended but not yet reaped.
        workers[static_cast<pid_t>(std::stol(name))] = state == 'Z';
    }
    return workers;
}

TEST(ProxyScriptWorkerTest, APooledWorkerKilledWhileIdleIsReplaced)
{
    const std::string script = "function FindProxyForURL(u, h) { return 'DIRECT'; }";
    std::string answer;
    std::string failure;
    ASSERT_EQ(evaluateProxyScript(script, "http://a.test/", "a.test", {}, answer, failure), 0u) << failure;
    // The first evaluation leaves at least one idle worker in the pool.
    std::map<pid_t, bool> idle = ourWorkers();
    ASSERT_FALSE(idle.empty());
    for (const auto& [processId, ended] : idle) ::kill(processId, SIGKILL);
    // Waits up to 1000 × 5 ms, about five seconds, until every listed worker is a zombie, so the
    // next evaluation meets workers that are surely dead.
    for (int wait = 0; wait < 1000; ++wait) {
        idle = ourWorkers();
        if (std::all_of(idle.begin(), idle.end(), [](const auto& worker) { return worker.second; })) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The pool must notice that its idle workers died and answer from a fresh one.
    EXPECT_EQ(evaluateProxyScript(script, "http://a.test/", "a.test", {}, answer, failure), 0u) << failure;
    EXPECT_EQ(answer, "DIRECT");
    // Every worker still listed must be alive: the killed ones were reaped, not left as zombies.
    for (const auto& [processId, ended] : ourWorkers()) EXPECT_FALSE(ended) << processId << " was not reaped";
}

TEST(ProxyScriptWorkerTest, EvaluationsOnManyThreadsEachGetTheirOwnAnswers)
{
    std::map<std::string, std::string> table;
    constexpr int kThreads = 8;
    for (int t = 0; t < kThreads; ++t) table["host" + std::to_string(t) + ".test"] = "10.0.0." + std::to_string(t);
    qvtest::InjectedHostNames names(table);
    std::vector<std::string> wrong(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread writes only its own element of wrong, keeping its last wrong answer joined
        // to the failure text; an empty element means all five rounds were right.
        threads.emplace_back([t, &wrong] {
            for (int round = 0; round < 5; ++round) {
                std::string answer;
                std::string failure;
                evaluateProxyScript("function FindProxyForURL(u, h) { return 'PROXY ' + dnsResolve(h) + ':80'; }",
                                    "http://host" + std::to_string(t) + ".test/", "host" + std::to_string(t) + ".test",
                                    {}, answer, failure);
                // An answer carrying another thread's address would show answers crossing between
                // concurrent evaluations.
                if (answer != "PROXY 10.0.0." + std::to_string(t) + ":80") wrong[t] = answer + failure;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], "") << "thread " << t;
}

}  // namespace
}  // namespace platform::winhttp
