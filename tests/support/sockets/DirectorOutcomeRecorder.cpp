/*
 * Collects connector callbacks, which arrive on the scheduler's thread, under one mutex. Each
 * callback appends a string and wakes any waiter. The test thread blocks in waitForFirst, or reads
 * copies through calls and failureText.
 */
#include "tests/support/sockets/DirectorOutcomeRecorder.h"

#include <chrono>

#include "tests/support/WideText.h"

namespace sockets::jscheduler::test {

void DirectorOutcomeRecorder::connected(uint32 cookie, const std::shared_ptr<JSocket>& connectedSocket)
{
    _add("connected:" + std::to_string(cookie), connectedSocket);
}

// The message is stored before the call is added. A waiter woken by the failure therefore already
// sees the matching text.
void DirectorOutcomeRecorder::failed(uint32 cookie, const QvResult& result)
{
    {
        std::lock_guard guard(_lock);
        _failureText = qvtest::utf8(result.getMessage());
    }
    _add("failed:" + std::to_string(cookie) + ":" + std::to_string(result.getCode()), nullptr);
}

void DirectorOutcomeRecorder::cancelled(uint32 cookie)
{
    _add("cancelled:" + std::to_string(cookie), nullptr);
}

void DirectorOutcomeRecorder::timedOut(uint32 cookie)
{
    _add("timedOut:" + std::to_string(cookie), nullptr);
}

std::string DirectorOutcomeRecorder::waitForFirst()
{
    std::unique_lock guard(_lock);
    // The predicate covers spurious wakeups. When 10 s pass with no call, the answer is "none".
    _changed.wait_for(guard, std::chrono::seconds(10), [&] { return !_calls.empty(); });
    return _calls.empty() ? "none" : _calls.front();
}

std::vector<std::string> DirectorOutcomeRecorder::calls()
{
    std::lock_guard guard(_lock);
    return _calls;
}

std::string DirectorOutcomeRecorder::failureText()
{
    std::lock_guard guard(_lock);
    return _failureText;
}

void DirectorOutcomeRecorder::_add(std::string call, const std::shared_ptr<JSocket>& connectedSocket)
{
    std::lock_guard guard(_lock);
    _calls.push_back(std::move(call));
    // A null socket leaves the kept one alone, so a later failure does not clear an earlier
    // connection.
    if (connectedSocket) socket = connectedSocket;
    _changed.notify_all();
}

} // namespace sockets::jscheduler::test
