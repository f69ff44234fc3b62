#pragma once
// Runs a proxy auto-configuration script in a Duktape heap of its own and asks
// it for the proxies of one URL. This is the inside of the sandbox worker
// process (ProxyScriptWorker.h): only that process runs it.
//
// Every evaluation gets a fresh heap, so no state passes from one script (or
// one run) to the next: each thread sets one heap up once (built-ins and
// helpers) and lays its saved bytes back in place for every evaluation
// (SandboxHeapMemory.h), which leaves it exactly as it was before any script. The heap is a sandbox: its allocator counts every byte
// against a memory cap, an execution-time check stops the script's bytecode at
// its deadline (built-ins written in C never reach that check: the caller's
// deadline on the worker bounds those), and the global object holds the
// ECMAScript built-ins and the standard PAC helper functions only
// (ProxyScriptFunctions.h): no module loader, no file, network, timer or host
// access. Name lookups go to the ProxyScriptHost the engine is given.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/winhttp/ProxyScriptCompileCache.h"
#include "platform/winhttp/ProxyScriptSandbox.h"

namespace platform::winhttp {

// What the helpers that need the machine (dnsResolve, isResolvable, isInNet,
// myIpAddress) ask of whoever runs the engine.
class ProxyScriptHost
{
public:
    virtual ~ProxyScriptHost() = default;
    // The first IPv4 address of host as text; nullopt when it has none.
    virtual std::optional<std::string> resolveIpv4(const std::string& host) = 0;
    // This machine's primary IPv4 address as text.
    virtual std::string myIpAddress() = 0;
};

// Sets up this thread's fresh heap now rather than in the first evaluation.
// (A thread runs one evaluation at a time: the engine is not re-entered from a
// ProxyScriptHost.)
void prepareProxyScriptEngine();

// Compiles script (UTF-8), runs its top level and calls FindProxyForURL(url,
// host). The script's bytecode is kept in compiled, and an evaluation of the
// same text under the same memory cap loads it instead of compiling again (in
// a fresh heap all the same). Answers 0 with the returned text in answer, or
// ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT (12166) with a short reason in failure
// ("time limit exceeded", "memory limit exceeded", or the script's error text).
std::uint32_t runProxyScriptInEngine(std::string_view script, std::string_view url, std::string_view host,
                                     const ProxyScriptLimits& limits, ProxyScriptHost& machine,
                                     ProxyScriptCompileCache& compiled, std::string& answer, std::string& failure);

}  // namespace platform::winhttp
