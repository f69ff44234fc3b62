#pragma once
// Runs a proxy auto-configuration script and asks it for the proxies of one URL.
//
// The script never runs in this process: a sandbox worker process
// (ProxyScriptWorker.h) evaluates it in a fresh engine heap of its own
// (ProxyScriptEngine.h), under the engine's memory cap and time check and the
// worker's own CPU-time and address-space limits. The caller waits at most the
// run time plus a small margin; then the worker is killed and the evaluation
// fails. The script's name lookups are answered here, on the calling thread
// (ProxyScriptLookups.h). A script that throws, runs out of memory or time, or
// whose FindProxyForURL is missing or answers anything but a text fails
// cleanly, and so does every evaluation when no worker can be started: nothing
// falls back to running the script in this process.
//
// Workers are long-lived and reused: evaluations on several threads at once
// get a worker each, up to a small number; beyond that they wait for one.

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
// ("time limit exceeded", "memory limit exceeded", or the script's error text;
// "the proxy script worker could not start" or "the proxy script worker
// ended" when the sandbox process failed).
std::uint32_t evaluateProxyScript(std::string_view script, std::string_view url, std::string_view host,
                                  const ProxyScriptLimits& limits, std::string& answer, std::string& failure);

// The worker program evaluations start from now on; empty goes back to the
// default, morvane-pac-worker beside the running program. Idle workers of the
// program before are ended.
void setProxyScriptWorkerPath(std::string path);

}  // namespace platform::winhttp
