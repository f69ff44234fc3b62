/*
 * A credentials listener that records each callback as a text, along with the calling thread, so
 * tests can check which answers arrived, in what order and on which thread. All access goes
 * through one mutex, and a condition variable lets a test block until a given number of calls has
 * arrived.
 */
#include "tests/sockets/JInet/Auth/CredentialsStoreTestSupport.h"

#include <chrono>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Auth/JUserCredentials.h"
#include "tests/support/WideText.h"

namespace sockets::jinet::credstoretest {
namespace {

constexpr auto kWaitBound = std::chrono::seconds(10);

} // namespace

void RecordingRequester::onCredentials(const JUserCredentials& credentials)
{
    // The three credential texts are joined as first\second:third, which the tests compare as one
    // string.
    _add("credentials:" + qvtest::utf8(credentials.getFirst()) + "\\" + qvtest::utf8(credentials.getSecond()) + ":" +
         qvtest::utf8(credentials.getThird()));
}

void RecordingRequester::onCredentialsFailed(const QvResult& result)
{
    _add("failed:" + std::to_string(result.getCode()) + ":" + qvtest::utf8(result.getMessage()));
}

std::vector<std::string> RecordingRequester::waitForCalls(std::size_t count)
{
    std::unique_lock guard(_lock);
    // Waits at most kWaitBound. If fewer than count calls have arrived by then, it still returns
    // what has been recorded, and the caller's comparison fails instead of the wait hanging.
    _changed.wait_for(guard, kWaitBound, [&] { return _calls.size() >= count; });
    return _calls;
}

std::vector<std::string> RecordingRequester::calls()
{
    std::lock_guard guard(_lock);
    return _calls;
}

std::vector<std::thread::id> RecordingRequester::threads()
{
    std::lock_guard guard(_lock);
    return _threads;
}

// Pushing to both vectors under one lock keeps threads()[i] the thread of calls()[i].
void RecordingRequester::_add(std::string call)
{
    std::lock_guard guard(_lock);
    _calls.push_back(std::move(call));
    _threads.push_back(std::this_thread::get_id());
    // Called with the lock still held; waiters wake and re-check the count once the guard is
    // released.
    _changed.notify_all();
}

} // namespace sockets::jinet::credstoretest
