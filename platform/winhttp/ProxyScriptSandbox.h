#pragma once
// Runs a proxy auto-configuration script and asks it for the proxies of one URL.
//
// Every evaluation gets a fresh Duktape heap of its own, so no state passes from
// one script (or one run) to the next. The heap is a sandbox: its allocator
// counts every byte against a memory cap, an execution-time check stops the
// script at its deadline, and the global object holds the ECMAScript built-ins
// and the standard PAC helper functions only (ProxyScriptFunctions.h): no module
// loader, no file, network, timer or host access. A script that throws, runs out
// of memory or time, or whose FindProxyForURL is missing or answers anything but
// a text fails cleanly.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::winhttp {

struct ProxyScriptLimits
{
    std::size_t memoryBytes = 16u * 1024u * 1024u;
    std::chrono::milliseconds runTime{1000};
};

// Compiles script (UTF-8), runs its top level and calls FindProxyForURL(url,
// host). Answers 0 with the returned text in answer, or
// ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT (12166) with a short reason in failure
// ("time limit exceeded", "memory limit exceeded", or the script's error text).
std::uint32_t evaluateProxyScript(std::string_view script, std::string_view url, std::string_view host,
                                  const ProxyScriptLimits& limits, std::string& answer, std::string& failure);

}  // namespace platform::winhttp
