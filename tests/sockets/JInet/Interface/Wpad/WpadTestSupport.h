#pragma once
// Helpers of the WPAD tests: an epoch clock the test sets, a discovery stub
// whose calls wait until the test answers them, a requester that records its
// answers with the thread they came on, and scheduler driver threads the test
// runs code on.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/AutoProxyDetection.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JInet/Interface/IWpadListener.h"
#include "sockets/JScheduler/ISchedulerClock.h"
#include "sockets/JScheduler/JSchedulerDriver.h"

namespace sockets::jinet::test {

// Epoch time stands still until the test moves it; sleeps and ticks are real, so
// a driver on this clock turns normally but fires its timers only when told.
class SettableEpochClock final : public jscheduler::ISchedulerClock
{
public:
    static constexpr uint64 kStartMs = 1700000000000ull;

    uint64 getEpochMilliseconds() override;
    void sleep(uint32 ms) override;
    std::shared_ptr<QvTickClock> getTickClock() override;

    void setEpochMilliseconds(uint64 ms);
    void advanceSeconds(uint64 seconds);

private:
    std::mutex _lock;
    uint64 _epochMs = kStartMs;
};

// The "wininet.dll" detector while it lives. Each detection waits until the
// test gives it an answer (answers given early are kept in order).
class StubAutoProxyDetector
{
public:
    StubAutoProxyDetector();
    // Releases waiting detections (failing them) and restores the previous detector.
    ~StubAutoProxyDetector();
    StubAutoProxyDetector(const StubAutoProxyDetector&) = delete;
    StubAutoProxyDetector& operator=(const StubAutoProxyDetector&) = delete;

    void answerUrl(const std::string& url) { _answer(0, url); }
    void answerFailure(uint32 win32Error) { _answer(win32Error, {}); }
    void answerSuccessWithoutUrl() { _answer(0, {}); }
    // From now on every detection fails at once (ends any wait).
    void releaseAll();

    // Waits (10 s at most) until that many detections have started.
    bool waitForCalls(int calls);
    int calls();
    std::vector<uint32> flagsSeen();

private:
    struct Answer
    {
        uint32 error;
        std::string url;
    };
    void _answer(uint32 error, const std::string& url);
    uint32 _detect(uint32 flags, std::string& url);

    std::mutex _lock;
    std::condition_variable _changed;
    std::deque<Answer> _answers;
    std::vector<uint32> _flags;
    int _calls = 0;
    bool _released = false;
    platform::net::AutoProxyDetector _previous;
};

// Records every answer a requester gets.
class RecordingRequester final : public IWpadListener
{
public:
    enum class Kind { url, failed, timeout };
    struct Answer
    {
        Kind kind;
        std::u16string url;
        int32 code = 0;
        std::u16string message;
        std::thread::id thread;
    };

    void onWpadUrl(const QvString& url) override;
    void onWpadFailed(const QvResult& result) override;
    void onWpadTimeout() override;

    // Waits (10 s at most) until that many answers have come.
    bool waitForAnswers(std::size_t count);
    std::vector<Answer> answers();

private:
    void _record(Answer answer);

    std::mutex _lock;
    std::condition_variable _changed;
    std::vector<Answer> _answers;
};

// A scheduler driver thread with a clock of its own (SettableEpochClock).
class DriverThread
{
public:
    explicit DriverThread(const QvChar* name);
    // Stops and joins the driver.
    ~DriverThread();
    DriverThread(const DriverThread&) = delete;
    DriverThread& operator=(const DriverThread&) = delete;

    // Runs the body on the driver thread and waits (10 s at most) until it has run.
    bool run(const std::function<void(jscheduler::IScheduler&)>& body);
    // Lets the loop turn twice more, so that whatever was due is done.
    bool settle();
    // Holds the driver thread in a task until release (the loop does nothing meanwhile).
    bool hold();
    void release();

    std::thread::id threadId() const { return _threadId; }
    SettableEpochClock& clock() { return *_clock; }

private:
    std::shared_ptr<SettableEpochClock> _clock;
    jscheduler::JSchedulerDriver _driver;
    std::thread::id _threadId;
    std::mutex _holdLock;
    std::condition_variable _holdChanged;
    bool _holding = false;
};

// Polls the condition until it holds or 10 s pass.
bool waitUntil(const std::function<bool()>& condition);

} // namespace sockets::jinet::test
