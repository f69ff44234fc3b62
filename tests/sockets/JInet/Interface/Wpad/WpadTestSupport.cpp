/*
 * Implements the WPAD test helpers. Each class guards its state with its own mutex and wakes
 * waiters through a condition variable. Every wait on the test's side is bounded by kPatience.
 * Only a detection inside the stub and a held driver wait without a bound; they end when the test
 * answers or releases them.
 */
#include "tests/sockets/JInet/Interface/Wpad/WpadTestSupport.h"

#include <chrono>
#include <future>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"
#include "tests/support/sockets/SchedulerTestSupport.h"

namespace sockets::jinet::test {

namespace {

// Bounds every test-side wait, so a hang fails the test instead of blocking it.
constexpr auto kPatience = std::chrono::seconds(10);

std::u16string textOf(const QvChar* text)
{
    // A null text becomes an empty string.
    return text != nullptr ? std::u16string(text) : std::u16string();
}

} // namespace

// --- SettableEpochClock

uint64 SettableEpochClock::getEpochMilliseconds()
{
    std::lock_guard guard(_lock);
    return _epochMs;
}

void SettableEpochClock::sleep(uint32 ms)
{
    // Only epoch time is settable; sleeping and ticks come from the system clock, so a driver loop
    // still turns in real time.
    jscheduler::ISchedulerClock::system()->sleep(ms);
}

std::shared_ptr<QvTickClock> SettableEpochClock::getTickClock()
{
    return jscheduler::ISchedulerClock::system()->getTickClock();
}

void SettableEpochClock::setEpochMilliseconds(uint64 ms)
{
    std::lock_guard guard(_lock);
    _epochMs = ms;
}

void SettableEpochClock::advanceSeconds(uint64 seconds)
{
    std::lock_guard guard(_lock);
    _epochMs += seconds * 1000;
}

// --- StubAutoProxyDetector

StubAutoProxyDetector::StubAutoProxyDetector()
    : _previous(platform::net::setAutoProxyDetectorForTesting(
          [this](uint32 flags, std::string& url) { return _detect(flags, url); }))
{
}

StubAutoProxyDetector::~StubAutoProxyDetector()
{
    // Waiting detections are released first, so none is still blocked when the previous detector
    // is restored.
    releaseAll();
    platform::net::setAutoProxyDetectorForTesting(std::move(_previous));
}

void StubAutoProxyDetector::releaseAll()
{
    std::lock_guard guard(_lock);
    // This does not clear the queued answers; _detect still uses them before falling back to
    // failure.
    _released = true;
    _changed.notify_all();
}

bool StubAutoProxyDetector::waitForCalls(int calls)
{
    std::unique_lock guard(_lock);
    // Counts detections that have started, whether or not they have been answered.
    return _changed.wait_for(guard, kPatience, [&] { return _calls >= calls; });
}

int StubAutoProxyDetector::calls()
{
    std::lock_guard guard(_lock);
    return _calls;
}

std::vector<uint32> StubAutoProxyDetector::flagsSeen()
{
    std::lock_guard guard(_lock);
    return _flags;
}

void StubAutoProxyDetector::_answer(uint32 error, const std::string& url)
{
    std::lock_guard guard(_lock);
    _answers.push_back({error, url});
    _changed.notify_all();
}

uint32 StubAutoProxyDetector::_detect(uint32 flags, std::string& url)
{
    std::unique_lock guard(_lock);
    // The call and its flags are recorded and announced before the wait, so waitForCalls sees a
    // detection that is still blocked.
    ++_calls;
    _flags.push_back(flags);
    _changed.notify_all();
    _changed.wait(guard, [this] { return _released || !_answers.empty(); });
    // Released with no answer queued, the detection fails with kErrorInternetAutodetectionFailed.
    if (_answers.empty()) return platform::net::kErrorInternetAutodetectionFailed;
    // Answers are used first in, first out, so one given before a detection starts is kept for it.
    const Answer answer = _answers.front();
    _answers.pop_front();
    url = answer.url;
    return answer.error;
}

// --- RecordingRequester

void RecordingRequester::onWpadUrl(const QvString& url)
{
    // The thread id lets tests check which driver delivered the answer.
    _record({Kind::url, textOf(url.getText()), 0, {}, std::this_thread::get_id()});
}

void RecordingRequester::onWpadFailed(const QvResult& result)
{
    _record({Kind::failed, {}, result.getCode(), textOf(result.getMessage()), std::this_thread::get_id()});
}

void RecordingRequester::onWpadTimeout()
{
    _record({Kind::timeout, {}, 0, {}, std::this_thread::get_id()});
}

bool RecordingRequester::waitForAnswers(std::size_t count)
{
    std::unique_lock guard(_lock);
    return _changed.wait_for(guard, kPatience, [&] { return _answers.size() >= count; });
}

std::vector<RecordingRequester::Answer> RecordingRequester::answers()
{
    std::lock_guard guard(_lock);
    return _answers;
}

void RecordingRequester::_record(Answer answer)
{
    std::lock_guard guard(_lock);
    _answers.push_back(std::move(answer));
    _changed.notify_all();
}

// --- DriverThread

DriverThread::DriverThread(const QvChar* name)
    : _clock(std::make_shared<SettableEpochClock>()), _driver(name, 10, _clock)
{
    // The thread id is captured only if the driver started; otherwise threadId stays a default id.
    if (_driver.start().succeeded()) run([this](jscheduler::IScheduler&) { _threadId = std::this_thread::get_id(); });
}

DriverThread::~DriverThread()
{
    // A held task is released first so it cannot keep the driver from stopping.
    release();
    _driver.stop();
    _driver.join();
}

bool DriverThread::run(const std::function<void(jscheduler::IScheduler&)>& body)
{
    // The promise and the body copy are shared with the task, so a task that outlasts a timed-out
    // wait still has them.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ran = done->get_future();
    auto task = std::make_shared<jscheduler::test::LambdaSchedulerTask>([body, done](jscheduler::IScheduler& scheduler) {
        body(scheduler);
        done->set_value();
    });
    if (_driver.injectTask(task, false).failed()) return false;
    return ran.wait_for(kPatience) == std::future_status::ready;
}

bool DriverThread::settle()
{
    // The first empty turn runs after whatever was queued; the second runs after anything those
    // tasks posted in turn.
    return run([](jscheduler::IScheduler&) {}) && run([](jscheduler::IScheduler&) {});
}

bool DriverThread::hold()
{
    // The task blocks the driver thread until release clears _holding.
    auto task = std::make_shared<jscheduler::test::LambdaSchedulerTask>([this](jscheduler::IScheduler&) {
        std::unique_lock guard(_holdLock);
        _holding = true;
        _holdChanged.notify_all();
        _holdChanged.wait(guard, [this] { return !_holding; });
    });
    if (_driver.injectTask(task, false).failed()) return false;
    std::unique_lock guard(_holdLock);
    // hold returns true only once the task is actually running on the driver.
    return _holdChanged.wait_for(guard, kPatience, [this] { return _holding; });
}

void DriverThread::release()
{
    std::lock_guard guard(_holdLock);
    _holding = false;
    _holdChanged.notify_all();
}

bool waitUntil(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        // The condition is tried before the deadline is checked, then polled every millisecond;
        // false comes only after the deadline passes with it unmet.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace sockets::jinet::test
