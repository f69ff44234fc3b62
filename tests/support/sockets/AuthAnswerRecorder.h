/*
 * Records each callback of an authentication session as one string appended to answers, so a test
 * can compare the whole sequence with an expected list. The failure entry joins the result's code
 * and message, and authorization values are converted to UTF-8.
 */
#pragma once
// What an authentication session answered, in order: "authorization:<value>",
// "failed:<code>:<message>", "aborted" and "timedOut".

#include <string>
#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Auth/IAuthListener.h"
#include "tests/support/WideText.h"

namespace sockets::jinet::test {

class AuthAnswerRecorder final : public IAuthListener
{
public:
    void onAuthFailed(const QvResult& result) override
    {
        answers.push_back("failed:" + std::to_string(result.getCode()) + ":" + qvtest::message(result));
    }
    void onAuthAborted() override { answers.push_back("aborted"); }
    void onAuthorization(const QvString& value) override { answers.push_back("authorization:" + qvtest::utf8(value)); }
    void onAuthTimedOut() override { answers.push_back("timedOut"); }

    std::vector<std::string> answers;
};

} // namespace sockets::jinet::test
