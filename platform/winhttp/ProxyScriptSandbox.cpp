#include "platform/winhttp/ProxyScriptSandbox.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/process/ProcessEntry.h"
#include "platform/winhttp/ProxyScriptWire.h"
#include "platform/winhttp/ProxyScriptWorker.h"
#include "platform/winhttp/WinHttpErrors.h"

namespace platform::winhttp {

namespace {

// How long past the script's run time the caller waits: the worker's own time
// check answers within it when the script's bytecode is what runs late.
constexpr std::chrono::milliseconds kDeadlineMargin{250};
// How long a new worker may take to start.
constexpr std::chrono::seconds kWorkerStartTimeout{10};
// Workers alive at once (evaluations beyond wait for one).
constexpr std::size_t kMaxWorkers = 4;

// A worker and the program setting it was started under.
struct PooledWorker
{
    std::unique_ptr<ProxyScriptWorker> worker;
    std::size_t generation = 0;
};

// The workers: idle ones wait here for the next evaluation.
class WorkerPool
{
public:
    static WorkerPool& instance()
    {
        static WorkerPool pool;
        return pool;
    }

    // An idle worker, else a new one while fewer than kMaxWorkers live (else
    // waits for one); nullptr when a new one cannot be started.
    PooledWorker acquire()
    {
        PooledWorker pooled;
        std::string program;
        {
            std::unique_lock lock(_lock);
            for (;;) {
                _changed.wait(lock, [this] { return !_idle.empty() || _alive < kMaxWorkers; });
                if (_idle.empty()) break;
                pooled = std::move(_idle.back());
                _idle.pop_back();
                // One that ended while idle (killed from outside) makes room for a new one.
                if (pooled.worker->stillRunning()) return pooled;
                pooled = PooledWorker{};
                --_alive;
            }
            ++_alive;
            program = _program.empty() ? defaultProgram() : _program;
            pooled.generation = _generation;
        }
        pooled.worker = ProxyScriptWorker::start(program, kWorkerStartTimeout);
        if (!pooled.worker) release(std::move(pooled));
        return pooled;
    }

    // Takes a worker back after an evaluation: kept when still usable and of
    // today's program, else ended.
    void release(PooledWorker pooled)
    {
        {
            std::lock_guard guard(_lock);
            if (pooled.worker && pooled.worker->usable() && pooled.generation == _generation) {
                _idle.push_back(std::move(pooled));
                _changed.notify_one();
                return;
            }
            if (pooled.generation == _generation) --_alive;
            _changed.notify_one();
        }
        pooled.worker.reset();  // kills and reaps, outside the lock
    }

    void setProgram(std::string program)
    {
        std::vector<PooledWorker> ended;
        {
            std::lock_guard guard(_lock);
            _program = std::move(program);
            ++_generation;
            _alive = 0;  // workers still out count no more: they end when they come back
            ended.swap(_idle);
            _changed.notify_all();
        }
    }

private:
    static std::string defaultProgram()
    {
        const std::filesystem::path running = process::currentExecutablePath();
        return (running.parent_path() / ProxyScriptWorker::kProgramName).string();
    }

    std::mutex _lock;
    std::condition_variable _changed;
    std::string _program;
    std::size_t _generation = 0;
    std::size_t _alive = 0;
    std::vector<PooledWorker> _idle;
};

}  // namespace

std::uint32_t evaluateProxyScript(std::string_view script, std::string_view url, std::string_view host,
                                  const ProxyScriptLimits& limits, std::string& answer, std::string& failure)
{
    answer.clear();
    failure.clear();
    // A script larger than its heap could not even be compiled.
    if (script.size() > limits.memoryBytes || script.size() + url.size() + host.size() > wire::kMaxFrameBytes / 2) {
        failure = "memory limit exceeded";
        return kErrorWinHttpBadAutoProxyScript;
    }
    wire::EvaluateRequest request;
    request.memoryBytes = limits.memoryBytes;
    request.runTimeMs = static_cast<std::uint32_t>(
        std::clamp<std::chrono::milliseconds::rep>(limits.runTime.count(), 0, std::numeric_limits<std::int32_t>::max()));
    request.script = script;
    request.url = url;
    request.host = host;

    WorkerPool& pool = WorkerPool::instance();
    PooledWorker pooled = pool.acquire();
    if (!pooled.worker) {
        failure = "the proxy script worker could not start";
        return kErrorWinHttpBadAutoProxyScript;
    }
    const auto deadline = ProxyScriptWorker::Clock::now() + limits.runTime + kDeadlineMargin;
    const std::uint32_t error = pooled.worker->evaluate(request, deadline, answer, failure);
    pool.release(std::move(pooled));
    return error;
}

void setProxyScriptWorkerPath(std::string path)
{
    WorkerPool::instance().setProgram(std::move(path));
}

}  // namespace platform::winhttp
