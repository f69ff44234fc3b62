#pragma once
// The caller's side of one proxy script sandbox worker: a process of its own
// (the program morvane-pac-worker, ProxyScriptWorkerLoop.h) that evaluates
// scripts one after the other, so that a script that runs away in a built-in
// the engine cannot interrupt, or eats memory, costs the caller no more than
// the deadline it set.
//
// The worker is started with an argument list (posix_spawn, no shell) and
// inherits nothing but its standard descriptors and its end of a socket pair
// (descriptor 3); every other descriptor of ours is closed in the child. The
// worker sets its own CPU-time and address-space limits before each script.
//
// One evaluation at a time per worker (the object is not shared between
// threads while in use). The caller waits for the worker's answer until the
// deadline it gives; meanwhile it answers the script's name lookups
// (ProxyScriptLookups.h) on its own thread. At the deadline, on any break of
// the exchange's rules, or when the worker dies, the worker is killed and
// reaped and the evaluation fails with 12166; the object is then unusable.
// Writes to the worker never raise SIGPIPE (MSG_NOSIGNAL).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/process/UniqueFd.h"
#include "platform/winhttp/ProxyScriptWire.h"

namespace platform::winhttp {

class ProxyScriptWorker
{
public:
    using Clock = std::chrono::steady_clock;

    // The program's file name, looked for beside the running program.
    static constexpr const char* kProgramName = "morvane-pac-worker";

    // Starts program and waits until it says it is ready (at most startTimeout);
    // nullptr when it cannot be started or does not get ready (killed and reaped).
    static std::unique_ptr<ProxyScriptWorker> start(const std::string& program, std::chrono::milliseconds startTimeout);

    ~ProxyScriptWorker();
    ProxyScriptWorker(const ProxyScriptWorker&) = delete;
    ProxyScriptWorker& operator=(const ProxyScriptWorker&) = delete;

    // Runs one evaluation. Answers 0 and the script's answer, or 12166 with
    // the failure text: the worker's own ("time limit exceeded", "memory limit
    // exceeded", the script's error), "time limit exceeded" when the deadline
    // passed or the worker hit its CPU limit, "the proxy script worker ended"
    // when it died or broke the exchange.
    std::uint32_t evaluate(const wire::EvaluateRequest& request, Clock::time_point deadline, std::string& answer,
                           std::string& failure);

    // false once the worker was killed or found dead.
    bool usable() const { return _processId > 0; }
    // Looks whether the worker still runs (reaping it when it ended meanwhile,
    // which makes it unusable); for a worker that waited idle.
    bool stillRunning();
    pid_t processId() const { return _processId; }

private:
    ProxyScriptWorker(pid_t processId, process::UniqueFd channel);

    bool answerLookup(const wire::Frame& frame);
    // Kills (unless it ended already) and reaps the worker; answers whether it
    // ended through its CPU-time limit.
    bool stop();

    pid_t _processId;
    process::UniqueFd _channel;
};

}  // namespace platform::winhttp
