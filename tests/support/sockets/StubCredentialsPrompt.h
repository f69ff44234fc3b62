#pragma once
// A stub of the host's credentials prompt for tests that drive the credentials store:
// it answers, cancels, fails or blocks until the test lets it go.

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "sockets/JInet/Auth/ICredentialsUI.h"

namespace sockets::jinet::test {

// The host's prompt as the store sees it. Every wait is bounded (10 s) so that a
// fault fails instead of hanging.
class StubCredentialsPrompt final : public ICredentialsUI
{
public:
    enum class Mode
    {
        eAnswer,         // fills in the credentials at once
        eCancel,         // the user cancels at once
        eFail,           // the prompt fails with failureCode
        eBlock,          // waits for release() (then answers) or cancel() (then cancels)
        eIgnoreCancel,   // waits for release() only; cancel() returns at once
    };

    void prompt(QvResult& result, const QvChar* firstPrompt, const QvChar* secondPrompt,
                JUserCredentials& credentials, uint8& flag) override;
    void cancel() override;

    // Lets one blocked prompt answer.
    void release();
    // True once count prompts have been shown.
    bool waitForPrompts(int count);
    int prompts();
    int cancels();
    // "<first text>|<second text>" of every prompt, in order.
    std::vector<std::string> shownKeys();

    Mode mode = Mode::eAnswer;
    std::u16string user = u"alice";
    std::u16string password = u"secret";
    std::u16string domain = u"CORP";
    uint8 persist = 1;
    int32 failureCode = 2012;

private:
    std::mutex _lock;
    std::condition_variable _changed;
    std::vector<std::string> _shown;
    int _releases = 0;
    int _cancels = 0;
};

} // namespace sockets::jinet::test
