// Proxy script evaluation in the sandbox: a typical script, one of 5,000 rules
// and a hostile one that runs until its time limit (the cost of a fresh heap,
// the helpers and the compile included, as every evaluation pays them, and the
// exchange with the long-lived worker process; its start is paid once).

#include <benchmark/benchmark.h>

#include <netdb.h>

#include <string>
#include <vector>

#include "bench/ProxyScriptSamples.h"
#include "platform/net/AddressInfo.h"
#include "platform/winhttp/ProxyScriptSandbox.h"

namespace {

[[maybe_unused]] const bool kWorkerPathSet = (platform::winhttp::setProxyScriptWorkerPath(QV_BENCH_PAC_WORKER), true);

const std::string kTypicalScript = R"js(
function FindProxyForURL(url, host) {
    if (isPlainHostName(host) || dnsDomainIs(host, ".corp.test") || localHostOrDomainIs(host, "intranet"))
        return "DIRECT";
    if (isInNet(host, "10.0.0.0", "255.0.0.0") || shExpMatch(host, "*.internal.test"))
        return "DIRECT";
    if (url.substring(0, 6) == "https:")
        return "PROXY secure.corp.test:8443; PROXY backup.corp.test:8080";
    return "PROXY proxy.corp.test:8080; SOCKS socks.corp.test:1080; DIRECT";
}
)js";

// The scripts' name lookups answer at once, without DNS, while it lives.
platform::net::ScopedAddrInfoLookup withoutDns()
{
    return platform::net::ScopedAddrInfoLookup(
        [](const char*, const char*, const platform::net::AddrInfoHints*, std::vector<platform::net::AddrInfoEntry>&) {
            return EAI_NONAME;
        });
}

void evaluate(benchmark::State& state, const std::string& script, const platform::winhttp::ProxyScriptLimits& limits)
{
    const platform::net::ScopedAddrInfoLookup noDns = withoutDns();
    std::string answer;
    std::string failure;
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::winhttp::evaluateProxyScript(script, "http://www.product.test/meet",
                                                                        "www.product.test", limits, answer, failure));
    }
}

void BM_TypicalScript(benchmark::State& state)
{
    evaluate(state, kTypicalScript, {});
}
BENCHMARK(BM_TypicalScript);

void BM_FiveThousandRules(benchmark::State& state)
{
    evaluate(state, qvbench::manyRulesScript(5000), {});
}
BENCHMARK(BM_FiveThousandRules);

void BM_FiveHundredDomainRules(benchmark::State& state)
{
    evaluate(state, qvbench::manyRulesScript(500, "dnsDomainIs"), {});
}
BENCHMARK(BM_FiveHundredDomainRules);

// A text the worker has not seen each time (a numbered trailing comment), so
// that every evaluation compiles it: the first call on a new script.
void BM_FiveHundredDomainRulesFirstCall(benchmark::State& state)
{
    const platform::net::ScopedAddrInfoLookup noDns = withoutDns();
    const std::string rules = qvbench::manyRulesScript(500, "dnsDomainIs");
    static int made = 0;
    std::string answer;
    std::string failure;
    for (auto _ : state) {
        const std::string script = rules + "// text " + std::to_string(++made) + "\n";
        benchmark::DoNotOptimize(platform::winhttp::evaluateProxyScript(script, "http://www.product.test/meet",
                                                                        "www.product.test", {}, answer, failure));
    }
}
BENCHMARK(BM_FiveHundredDomainRulesFirstCall);

void BM_HostileScriptUntilItsLimit(benchmark::State& state)
{
    platform::winhttp::ProxyScriptLimits limits;
    limits.runTime = std::chrono::milliseconds(100);
    evaluate(state, "function FindProxyForURL(u, h) { for (;;) {} }", limits);
}
BENCHMARK(BM_HostileScriptUntilItsLimit)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
