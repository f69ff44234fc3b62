/*
 * The stub prompt works under one mutex and one condition variable, so prompt, cancel, release and
 * the test's waits all see each other's counters. prompt records the two texts and wakes waiters
 * first. In the blocking modes it then waits up to the bound for a release or, in eBlock only, a
 * new cancel. It ends by answering, failing or cancelling according to the mode it settled on.
 */
#include "tests/support/sockets/StubCredentialsPrompt.h"

#include <chrono>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Auth/JUserCredentials.h"
#include "tests/support/WideText.h"

namespace sockets::jinet::test {
namespace {

// Bound of every wait in this file, so a stuck test fails instead of hanging.
constexpr auto kWaitBound = std::chrono::seconds(10);

} // namespace

void StubCredentialsPrompt::prompt(QvResult& result, const QvChar* firstPrompt, const QvChar* secondPrompt,
                        JUserCredentials& credentials, uint8& flag)
{
    std::unique_lock guard(_lock);
    _shown.push_back(qvtest::utf8(firstPrompt) + "|" + qvtest::utf8(secondPrompt));
    // Wakes waitForPrompts before any blocking, so the test can see the prompt while it is still
    // pending.
    _changed.notify_all();
    // The mode is read once under the lock, so changing mode later does not affect this prompt.
    Mode acting = mode;
    if (acting == Mode::eBlock || acting == Mode::eIgnoreCancel) {
        // Only cancels after this point count, so one issued before the prompt does not end it.
        // For example, if _cancels is 2 here, the wait ends once it reaches 3.
        const int cancelsBefore = _cancels;
        _changed.wait_for(guard, kWaitBound, [&] {
            return _releases > 0 || (acting == Mode::eBlock && _cancels > cancelsBefore);
        });
        // Each release is consumed by one prompt, so two blocked prompts need two releases. A
        // timeout without a release ends as a cancel.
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
    // Reached by eCancel and by a blocking prompt that was cancelled or timed out.
    default:
        result = QvResult(QvError::eUserCanceled);
        break;
    }
}

void StubCredentialsPrompt::cancel()
{
    std::lock_guard guard(_lock);
    ++_cancels;
    _changed.notify_all();
}

void StubCredentialsPrompt::release()
{
    std::lock_guard guard(_lock);
    ++_releases;
    _changed.notify_all();
}

bool StubCredentialsPrompt::waitForPrompts(int count)
{
    std::unique_lock guard(_lock);
    return _changed.wait_for(guard, kWaitBound, [&] { return static_cast<int>(_shown.size()) >= count; });
}

int StubCredentialsPrompt::prompts()
{
    std::lock_guard guard(_lock);
    return static_cast<int>(_shown.size());
}

int StubCredentialsPrompt::cancels()
{
    std::lock_guard guard(_lock);
    return _cancels;
}

std::vector<std::string> StubCredentialsPrompt::shownKeys()
{
    std::lock_guard guard(_lock);
    return _shown;
}

} // namespace sockets::jinet::test
