#pragma once
// Runs a proxy script in this thread's engine for a test: no name lookups,
// a minute to run, the given memory cap.

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "platform/winhttp/ProxyScriptCompileCache.h"
#include "platform/winhttp/ProxyScriptEngine.h"

namespace platform::winhttp::scripttest {

class NoHostLookups : public ProxyScriptHost
{
public:
    std::optional<std::string> resolveIpv4(const std::string&) override { return std::nullopt; }
    std::string myIpAddress() override { return "127.0.0.1"; }
};

struct ScriptOutcome
{
    std::uint32_t error = 0;
    // The answer, or the failure text when error is not 0.
    std::string text;

    bool operator==(const ScriptOutcome&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ScriptOutcome& outcome)
{
    return out << outcome.error << " '" << outcome.text << "'";
}

inline ScriptOutcome evaluateScript(const std::string& script, ProxyScriptCompileCache& compiled,
                                    std::size_t memoryBytes)
{
    NoHostLookups machine;
    ProxyScriptLimits limits;
    limits.memoryBytes = memoryBytes;
    limits.runTime = std::chrono::seconds(60);
    std::string answer;
    std::string failure;
    const std::uint32_t error =
        runProxyScriptInEngine(script, "http://a.test/x", "a.test", limits, machine, compiled, answer, failure);
    return {error, error == 0 ? answer : failure};
}

}  // namespace platform::winhttp::scripttest
