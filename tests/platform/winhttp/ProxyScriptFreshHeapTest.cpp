#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "platform/winhttp/ProxyScriptCompileCache.h"
#include "platform/winhttp/ProxyScriptEngine.h"

namespace platform::winhttp {
namespace {

class NoHostLookups : public ProxyScriptHost
{
public:
    std::optional<std::string> resolveIpv4(const std::string&) override { return std::nullopt; }
    std::string myIpAddress() override { return "127.0.0.1"; }
};

// The answer of script, or its failure text.
std::string outcomeOf(const std::string& script, std::size_t memoryBytes = 16u << 20)
{
    NoHostLookups machine;
    ProxyScriptCompileCache compiled;
    ProxyScriptLimits limits;
    limits.memoryBytes = memoryBytes;
    limits.runTime = std::chrono::seconds(60);
    std::string answer;
    std::string failure;
    const std::uint32_t error =
        runProxyScriptInEngine(script, "http://a.test/x", "a.test", limits, machine, compiled, answer, failure);
    return error == 0 ? answer : "failed: " + failure;
}

// Every evaluation starts from the heap as it was before any script: what a
// script changes, grows or breaks is gone for the next one.
TEST(ProxyScriptFreshHeapTest, NothingAScriptDidReachesTheNext)
{
    const std::string probe =
        "function FindProxyForURL(u, h) {\n"
        "  return [typeof big, typeof Object.prototype.toString, [1, 2].join('-'), typeof dnsDomainIs,\n"
        "          dnsDomainIs('a.test', '.test'), String.prototype.substring === ''.substring].join(' ');\n"
        "}";
    const std::string expected = "undefined function 1-2 function true true";
    ASSERT_EQ(outcomeOf(probe), expected);

    // Large blocks (a long text, a big array) and broken built-ins and helpers.
    EXPECT_EQ(outcomeOf("var big = new Array(20000).join('x'); var list = [];\n"
                        "for (var i = 0; i < 500; ++i) list.push(big + i);\n"
                        "delete Object.prototype.toString; Array.prototype.join = null;\n"
                        "dnsDomainIs = 1; String.prototype.substring = function () { return 'no'; };\n"
                        "function FindProxyForURL(u, h) { return 'DIRECT ' + list.length; }"),
              "DIRECT 500");
    EXPECT_EQ(outcomeOf(probe), expected);
    // One that runs out of memory, and one that throws half way.
    EXPECT_EQ(outcomeOf("var s = 'x'; for (;;) s += s;\nfunction FindProxyForURL(u, h) { return ''; }"),
              "failed: memory limit exceeded");
    EXPECT_EQ(outcomeOf("Math.max = 0; throw new Error('half way');"), "failed: Error: half way");
    EXPECT_EQ(outcomeOf(probe), expected);
}

TEST(ProxyScriptFreshHeapTest, MathRandomDoesNotRepeatFromOneEvaluationToTheNext)
{
    const std::string script = "function FindProxyForURL(u, h) { return String(Math.random()); }";
    std::set<std::string> draws;
    for (int i = 0; i < 20; ++i) {
        const std::string draw = outcomeOf(script);
        ASSERT_EQ(draw.rfind("0.", 0), 0u) << draw;
        draws.insert(draw);
    }
    EXPECT_EQ(draws.size(), 20u);
}

// A cap the engine's own set-up does not fit in fails as making the heap under
// it did, and takes nothing from the evaluations after it.
TEST(ProxyScriptFreshHeapTest, ACapBelowTheSetUpHeapFailsAndTheNextEvaluationRuns)
{
    const std::string script = "function FindProxyForURL(u, h) { return 'DIRECT'; }";
    EXPECT_EQ(outcomeOf(script, 0), "failed: memory limit exceeded");
    EXPECT_EQ(outcomeOf(script, 16u * 1024u), "failed: memory limit exceeded");
    EXPECT_EQ(outcomeOf(script), "DIRECT");
}

// Each thread has a fresh heap of its own.
TEST(ProxyScriptFreshHeapTest, ThreadsEvaluateAtOnce)
{
    std::string answers[4];
    {
        std::jthread threads[4];
        for (int t = 0; t < 4; ++t) {
            threads[t] = std::jthread([&answers, t] {
                const std::string script = "var n = " + std::to_string(t) +
                                           "; function FindProxyForURL(u, h) { return 'PROXY p' + n + ':8080'; }";
                for (int i = 0; i < 50; ++i) answers[t] = outcomeOf(script);
            });
        }
    }
    for (int t = 0; t < 4; ++t) EXPECT_EQ(answers[t], "PROXY p" + std::to_string(t) + ":8080");
}

}  // namespace
}  // namespace platform::winhttp
