#include "tests/sockets/JInet/Auth/CredentialsStoreTestSupport.h"

#include <chrono>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Auth/JUserCredentials.h"
#include "tests/support/WideText.h"

namespace sockets::jinet::credstoretest {
namespace {

constexpr auto kWaitBound = std::chrono::seconds(10);

} // namespace

void StubPrompt::prompt(QvResult& result, const QvChar* firstPrompt, const QvChar* secondPrompt,
                        JUserCredentials& credentials, uint8& flag)
{
    std::unique_lock guard(_lock);
    _shown.push_back(qvtest::utf8(firstPrompt) + "|" + qvtest::utf8(secondPrompt));
    _changed.notify_all();
    Mode acting = mode;
    if (acting == Mode::eBlock || acting == Mode::eIgnoreCancel) {
        const int cancelsBefore = _cancels;
        _changed.wait_for(guard, kWaitBound, [&] {
            return _releases > 0 || (acting == Mode::eBlock && _cancels > cancelsBefore);
        });
        if (_releases > 0) {
            --_releases;
            acting = Mode::eAnswer;
        } else {
            acting = Mode::eCancel;
        }
    }
    switch (acting) {
    case Mode::eAnswer:
        credentials.getFirst() = QvString(domain.c_str());
        credentials.getSecond() = QvString(user.c_str());
        credentials.getThird() = QvString(password.c_str());
        flag = persist;
        result = QvResult(QvError::eNoError);
        break;
    case Mode::eFail:
        result = QvResult(failureCode, u"Prompt broke");
        break;
    default:
        result = QvResult(QvError::eUserCanceled);
        break;
    }
}

void StubPrompt::cancel()
{
    std::lock_guard guard(_lock);
    ++_cancels;
    _changed.notify_all();
}

void StubPrompt::release()
{
    std::lock_guard guard(_lock);
    ++_releases;
    _changed.notify_all();
}

bool StubPrompt::waitForPrompts(int count)
{
    std::unique_lock guard(_lock);
    return _changed.wait_for(guard, kWaitBound, [&] { return static_cast<int>(_shown.size()) >= count; });
}

int StubPrompt::prompts()
{
    std::lock_guard guard(_lock);
    return static_cast<int>(_shown.size());
}

int StubPrompt::cancels()
{
    std::lock_guard guard(_lock);
    return _cancels;
}

std::vector<std::string> StubPrompt::shownKeys()
{
    std::lock_guard guard(_lock);
    return _shown;
}

void RecordingRequester::onCredentials(const JUserCredentials& credentials)
{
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

void RecordingRequester::_add(std::string call)
{
    std::lock_guard guard(_lock);
    _calls.push_back(std::move(call));
    _threads.push_back(std::this_thread::get_id());
    _changed.notify_all();
}

} // namespace sockets::jinet::credstoretest
