/*
 * Runs inside the worker process: after preparing the engine it says ready, then serves one
 * evaluate frame at a time until the caller closes the channel. Before each script it lowers its
 * own CPU-time and address-space soft limits. It then runs the script with a compile cache kept
 * across evaluations and sends back the error code with the answer or failure text. Lookups the
 * script makes go out as frames on the same channel through CallerLookups and block until the
 * caller replies; a broken exchange ends the process with exit code 1.
 */
#include "platform/winhttp/ProxyScriptWorkerLoop.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/winhttp/ProxyScriptChannel.h"
#include "platform/winhttp/ProxyScriptEngine.h"
#include "platform/winhttp/ProxyScriptWire.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_PAC_WORKER_LIMITS_ADDRESS_SPACE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QV_PAC_WORKER_LIMITS_ADDRESS_SPACE 0
#endif
#endif
#ifndef QV_PAC_WORKER_LIMITS_ADDRESS_SPACE
#define QV_PAC_WORKER_LIMITS_ADDRESS_SPACE 1
#endif

namespace platform::winhttp {

namespace {

// What the address-space limit leaves beyond the script's cap: the engine's
// own tables, the allocator's slack, the stack.
constexpr std::uint64_t kAddressSpaceMargin = 64u * 1024u * 1024u;
// The worker waits for its caller as long as the caller keeps the channel open.
constexpr auto kNoDeadline = std::chrono::steady_clock::time_point::max();

// Answers the script's machine questions by asking the caller. A broken
// channel mid-script leaves nothing to answer to: the worker ends at once (no
// C++ exception may cross the engine's C frames).
class CallerLookups : public ProxyScriptHost
{
public:
    explicit CallerLookups(int channel) : _channel(channel) {}

    std::optional<std::string> resolveIpv4(const std::string& host) override
    {
        // This mirrors the caller's bounds on names, so a name the caller would not resolve anyway
        // is answered as not found here without a round trip.
        if (host.size() > wire::kMaxHostNameBytes || host.find('\0') != std::string::npos) return std::nullopt;
        const wire::LookupAnswer answer = ask(wire::MessageKind::kResolve, host);
        if (!answer.found) return std::nullopt;
        return answer.address;
    }

    std::string myIpAddress() override { return ask(wire::MessageKind::kMyAddress, {}).address; }

private:
    wire::LookupAnswer ask(wire::MessageKind kind, const std::string& body)
    {
        // Any failure to ask, or to get a well-formed answer, ends the process at once with 1; the
        // caller then sees the channel end.
        if (!sendOnChannel(_channel, wire::encodeFrame(kind, body))) std::_Exit(1);
        wire::Frame frame;
        if (receiveFromChannel(_channel, wire::kMaxLookupFrameBytes, kNoDeadline, frame) != ChannelRead::kFrame ||
            frame.kind != wire::MessageKind::kLookupAnswer) {
            std::_Exit(1);
        }
        std::optional<wire::LookupAnswer> answer = wire::decodeLookupAnswer(frame.body);
        // An address longer than a host name breaks the exchange in the same way.
        if (!answer || answer->address.size() > wire::kMaxHostNameBytes) std::_Exit(1);
        return *answer;
    }

    int _channel;
};

std::uint64_t cpuSecondsUsed()
{
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    // Whole seconds of user plus system time, plus one so that a partly used second counts in
    // full: 2.3 seconds used gives 3. A failed getrusage gives 0.
    return static_cast<std::uint64_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1;
}

bool setSoftLimit(int resource, std::uint64_t value)
{
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0) return false;
    // A soft limit cannot rise above the hard one, so a value above a finite hard limit is clamped
    // to it; an infinite hard limit takes any value.
    limit.rlim_cur = (limit.rlim_max != RLIM_INFINITY && value > limit.rlim_max) ? limit.rlim_max : value;
    return ::setrlimit(resource, &limit) == 0;
}

#if QV_PAC_WORKER_LIMITS_ADDRESS_SPACE
std::uint64_t addressSpaceInUse()
{
    // The first field of statm is the whole program size in pages, turned into bytes here; it is 0
    // when it cannot be read, which limitForScript treats as failure.
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    unsigned long long pages = 0;
    const bool read = std::fscanf(statm, "%llu", &pages) == 1;
    std::fclose(statm);
    return read ? pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) : 0;
}
#endif

// Limits the worker for one script; false when a limit cannot be set.
bool limitForScript(const wire::EvaluateRequest& request)
{
    // Run time is rounded up to whole seconds, so 1500 ms gives 2; with 3 seconds already used,
    // the limit becomes 3 + 2 + 1 = 6 seconds of total CPU time, and passing it raises SIGXCPU,
    // which the caller's stop reports as a time limit.
    const std::uint64_t runSeconds = (std::uint64_t{request.runTimeMs} + 999) / 1000;
    if (!setSoftLimit(RLIMIT_CPU, cpuSecondsUsed() + runSeconds + 1)) return false;
#if QV_PAC_WORKER_LIMITS_ADDRESS_SPACE
    const std::uint64_t inUse = addressSpaceInUse();
    // The cap is held to 2^40 bytes so that twice it plus the rest cannot overflow 64 bits; for
    // example, 100 MiB in use with a 16 MiB cap gives 100 + 32 + 64 = 196 MiB.
    const std::uint64_t cap = std::min<std::uint64_t>(request.memoryBytes, std::uint64_t{1} << 40);
    if (inUse == 0 || !setSoftLimit(RLIMIT_AS, inUse + 2 * cap + kAddressSpaceMargin)) return false;
#endif
    return true;
}

}  // namespace

int runProxyScriptWorker(int channelFd)
{
    ::signal(SIGPIPE, SIG_IGN);
    prepareProxyScriptEngine();
    // Ready is sent only after the engine is prepared, so the caller's start timeout also bounds
    // that preparation.
    if (!sendOnChannel(channelFd, wire::encodeFrame(wire::MessageKind::kReady, {}))) return 1;
    CallerLookups lookups(channelFd);
    ProxyScriptCompileCache compiled;
    for (;;) {
        wire::Frame frame;
        // Any read that brings no frame, including the clean end of the channel, ends the worker
        // with 0.
        if (receiveFromChannel(channelFd, wire::kMaxFrameBytes, kNoDeadline, frame) != ChannelRead::kFrame) return 0;
        if (frame.kind != wire::MessageKind::kEvaluate) return 1;
        std::optional<wire::EvaluateRequest> request = wire::decodeEvaluate(frame.body);
        // The frame's copy of the request is dropped before the limits are measured and set.
        frame.body = std::string();
        // A request that cannot be decoded, or limits that cannot be set, end the worker with 1
        // rather than running a script without limits.
        if (!request || !limitForScript(*request)) return 1;
        ProxyScriptLimits limits;
        limits.memoryBytes = static_cast<std::size_t>(request->memoryBytes);
        limits.runTime = std::chrono::milliseconds(request->runTimeMs);
        wire::EvaluationResult result;
        std::string answer;
        std::string failure;
        result.error = runProxyScriptInEngine(request->script, request->url, request->host, limits, lookups, compiled,
                                              answer, failure);
        // Only one text travels back: the answer on success, the failure text otherwise.
        result.text = result.error == 0 ? std::move(answer) : std::move(failure);
        if (!sendOnChannel(channelFd, wire::encodeResult(result))) return 1;
    }
}

}  // namespace platform::winhttp
