/*
 * Runs proxy script evaluations in a separate worker process reached over a Unix socket pair.
 * start spawns the worker with only its end of the pair, waits for its ready frame, and returns an
 * object that owns the process id and our end. evaluate sends one request, then reads frames until
 * the result arrives, answering each name lookup the worker asks for in between. A timeout, a
 * closed channel, a malformed frame or a passed deadline all go through stop, which kills and
 * reaps the worker and closes the channel. After stop, or after a reap in stillRunning, the
 * process id is 0, so usable is false and every later evaluate fails at once.
 */
#include "platform/winhttp/ProxyScriptWorker.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/winhttp/ProxyScriptChannel.h"
#include "platform/winhttp/ProxyScriptLookups.h"
#include "platform/winhttp/WinHttpErrors.h"

// posix_spawn needs an environment block to pass on; the worker gets the caller's environment
// unchanged.
extern char** environ;

namespace platform::winhttp {

namespace {

// The descriptor the worker finds its channel on.
constexpr int kWorkerChannelFd = 3;

// These are the failure texts handed back to evaluate's caller; evaluate sets the first as its
// default, so an early return that sets nothing else carries it.
constexpr const char* kWorkerEnded = "the proxy script worker ended";
constexpr const char* kTimeLimitExceeded = "time limit exceeded";

// Spawns program with its channel on descriptor 3 and nothing else of ours.
pid_t spawnWorker(const std::string& program, int channel)
{
    // dup2 onto itself would leave close-on-exec set: move it out of the way.
    process::UniqueFd moved;
    // The caller's end is close-on-exec (socketpair with SOCK_CLOEXEC); if it already sits on 3,
    // dup2(3, 3) in the child would change nothing and exec would close it, so a copy at 4 or
    // above becomes the source instead and is closed on return.
    if (channel == kWorkerChannelFd) {
        moved = process::UniqueFd(::fcntl(channel, F_DUPFD_CLOEXEC, kWorkerChannelFd + 1));
        if (!moved.valid()) return -1;
        channel = moved.get();
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    pid_t processId = -1;
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    // In the child the channel goes to 3 (dup2 clears close-on-exec there) and every descriptor
    // from 4 up is closed; no signal is blocked and every signal has its default action, so
    // SIGXCPU from the worker's own CPU limit ends it whatever the caller blocked or ignored.
    const bool prepared = posix_spawn_file_actions_adddup2(&actions, channel, kWorkerChannelFd) == 0 &&
                          posix_spawn_file_actions_addclosefrom_np(&actions, kWorkerChannelFd + 1) == 0 &&
                          posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
                          posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
                          posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    // A failed setup step leaves processId at -1 without spawning; a failed spawn sets it back to
    // -1, since posix_spawn leaves it unspecified on failure.
    if (prepared && posix_spawn(&processId, program.c_str(), &actions, &attributes, argv, environ) != 0) processId = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return prepared ? processId : -1;
}

}  // namespace

std::unique_ptr<ProxyScriptWorker> ProxyScriptWorker::start(const std::string& program,
                                                            std::chrono::milliseconds startTimeout)
{
    int ends[2] = {-1, -1};
    // Both ends are close-on-exec so that no other child spawned meanwhile inherits them;
    // spawnWorker moves only theirs onto descriptor 3 in the worker.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return nullptr;
    process::UniqueFd ours(ends[0]);
    process::UniqueFd theirs(ends[1]);
    const pid_t processId = spawnWorker(program, theirs.get());
    if (processId <= 0) return nullptr;
    // Closing our copy of their end leaves the worker as its only holder, so once the worker dies
    // a read on ours sees the end of the channel instead of waiting.
    theirs.reset();
    std::unique_ptr<ProxyScriptWorker> worker(new ProxyScriptWorker(processId, std::move(ours)));
    wire::Frame frame;
    // The wait for ready is bounded by startTimeout from now and by the lookup frame size; a
    // timeout, an end, or any other first frame counts as not ready.
    if (receiveFromChannel(worker->_channel.get(), wire::kMaxLookupFrameBytes, Clock::now() + startTimeout, frame) !=
            ChannelRead::kFrame ||
        frame.kind != wire::MessageKind::kReady) {
        return nullptr;  // the destructor kills and reaps it
    }
    return worker;
}

ProxyScriptWorker::ProxyScriptWorker(pid_t processId, process::UniqueFd channel)
    : _processId(processId), _channel(std::move(channel))
{
}

ProxyScriptWorker::~ProxyScriptWorker()
{
    // Kills and reaps a live worker so that no process or zombie outlives the object; does nothing
    // once stop or stillRunning has already cleared the id.
    stop();
}

std::uint32_t ProxyScriptWorker::evaluate(const wire::EvaluateRequest& request, Clock::time_point deadline,
                                          std::string& answer, std::string& failure)
{
    answer.clear();
    failure = kWorkerEnded;
    if (!usable()) return kErrorWinHttpBadAutoProxyScript;
    // A failed send means the worker is gone or the channel is broken; stop reaps the worker so it
    // cannot linger.
    if (!sendOnChannel(_channel.get(), wire::encodeEvaluate(request))) {
        stop();
        return kErrorWinHttpBadAutoProxyScript;
    }
    // The answer cannot outgrow the script's heap.
    const std::size_t maxFrameBytes =
        std::clamp<std::uint64_t>(request.memoryBytes + 64, wire::kMaxLookupFrameBytes, wire::kMaxFrameBytes);
    // Each pass reads one frame: a result ends the evaluation, and anything else must be a lookup
    // the worker needs answered before it can go on; the read limit above lets a 1 MiB heap's
    // answer be 1048640 bytes when that lies between the two bounds.
    for (;;) {
        wire::Frame frame;
        const ChannelRead received = receiveFromChannel(_channel.get(), maxFrameBytes, deadline, frame);
        // The deadline passed while waiting, so the worker is killed mid-script.
        if (received == ChannelRead::kTimedOut) {
            stop();
            failure = kTimeLimitExceeded;
            return kErrorWinHttpBadAutoProxyScript;
        }
        if (received == ChannelRead::kEnded) {
            // stop reaps the worker and reports whether the kernel ended it for passing its
            // CPU-time limit, which the worker sets from the script's run time, so that case reads
            // as a time limit rather than a worker end.
            if (stop()) failure = kTimeLimitExceeded;
            return kErrorWinHttpBadAutoProxyScript;
        }
        if (frame.kind == wire::MessageKind::kResult) {
            const std::optional<wire::EvaluationResult> result = wire::decodeResult(frame.body);
            // An undecodable result breaks the exchange and ends the worker below.
            if (!result) break;
            // Error 0 is success: the text is the script's answer and the worker stays up for the
            // next evaluation.
            if (result->error == 0) {
                answer = result->text;
                failure.clear();
                return 0;
            }
            // On a script failure the worker's own text (its limit or the script's error) is
            // passed on, and the worker stays usable.
            failure = result->text;
            return result->error == kErrorWinHttpBadAutoProxyScript ? result->error : kErrorWinHttpBadAutoProxyScript;
        }
        // Checked before answering a lookup, since a script that keeps asking would otherwise keep
        // the caller busy past the deadline between reads.
        if (Clock::now() >= deadline) {
            stop();
            failure = kTimeLimitExceeded;
            return kErrorWinHttpBadAutoProxyScript;
        }
        // An unknown frame kind or a failed reply send ends the loop; the worker is then killed
        // and reported as ended.
        if (!answerLookup(frame)) break;
    }
    stop();
    failure = kWorkerEnded;
    return kErrorWinHttpBadAutoProxyScript;
}

// A resolve whose name is too long, holds a NUL or does not resolve still gets an answer with
// found false, so the worker is not left waiting; only another kind, or a my-address frame with a
// body, returns false without sending.
bool ProxyScriptWorker::answerLookup(const wire::Frame& frame)
{
    wire::LookupAnswer answer;
    if (frame.kind == wire::MessageKind::kResolve) {
        if (frame.body.size() <= wire::kMaxHostNameBytes && frame.body.find('\0') == std::string::npos) {
            if (std::optional<std::string> address = resolveIpv4ForProxyScript(frame.body)) {
                answer.found = true;
                answer.address = std::move(*address);
            }
        }
    } else if (frame.kind == wire::MessageKind::kMyAddress && frame.body.empty()) {
        answer.found = true;
        answer.address = myIpAddressForProxyScript();
    } else {
        return false;
    }
    return sendOnChannel(_channel.get(), wire::encodeLookupAnswer(answer));
}

bool ProxyScriptWorker::stillRunning()
{
    if (_processId <= 0) return false;
    int status = 0;
    pid_t reaped;
    do {
        reaped = ::waitpid(_processId, &status, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    // waitpid with WNOHANG gives 0 while the child runs; any other outcome, the child reaped or
    // waitpid failing, marks the object unusable and closes its channel.
    if (reaped == 0) return true;
    _processId = 0;
    _channel.reset();
    return false;
}

bool ProxyScriptWorker::stop()
{
    // The worker is signalled even if it has already exited, then waited for without WNOHANG; the
    // wait retries on EINTR.
    if (_processId <= 0) return false;
    ::kill(_processId, SIGKILL);
    int status = 0;
    while (::waitpid(_processId, &status, 0) < 0 && errno == EINTR) {
    }
    _processId = 0;
    _channel.reset();
    // Only a death by SIGXCPU, the kernel's signal for passing the CPU-time soft limit, gives
    // true; a normal exit, the SIGKILL sent here or a failed wait gives false.
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU;
}

}  // namespace platform::winhttp
