#pragma once
// Test doubles around the credentials store: the stub prompt, and a requester that
// records what it hears.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "sockets/JInet/Auth/IAcquireCredentialsListener.h"
#include "tests/support/sockets/StubCredentialsPrompt.h"

namespace sockets::jinet::credstoretest {

using StubPrompt = test::StubCredentialsPrompt;

// The calls a requester hears, as "credentials:<domain>\<user>:<password>", "system",
// "aborted", "timeout" and "failed:<code>:<message>", with the thread of each.
class RecordingRequester final : public IAcquireCredentialsListener
{
public:
    void onSystemCredentials() override { _add("system"); }
    void onCredentials(const JUserCredentials& credentials) override;
    void onAcquisitionAborted() override { _add("aborted"); }
    void onCredentialsFailed(const QvResult& result) override;
    void onCredentialsTimeout() override { _add("timeout"); }

    // The calls once there are count of them (10 s at most).
    std::vector<std::string> waitForCalls(std::size_t count);
    std::vector<std::string> calls();
    std::vector<std::thread::id> threads();

private:
    void _add(std::string call);

    std::mutex _lock;
    std::condition_variable _changed;
    std::vector<std::string> _calls;
    std::vector<std::thread::id> _threads;
};

} // namespace sockets::jinet::credstoretest
