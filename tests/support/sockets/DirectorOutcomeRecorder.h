#pragma once
// The calls a connector's listener hears, as "connected:<cookie>",
// "failed:<cookie>:<code>", "cancelled:<cookie>" and "timedOut:<cookie>", with the
// connected socket; the test thread waits for them while the connector runs on a
// scheduler loop.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sockets/JInet/Connect/IConnectorListener.h"

namespace sockets::jscheduler::test {

class DirectorOutcomeRecorder final : public jinet::IConnectorListener
{
public:
    void connected(uint32 cookie, const std::shared_ptr<JSocket>& connectedSocket) override;
    void failed(uint32 cookie, const QvResult& result) override;
    void cancelled(uint32 cookie) override;
    void timedOut(uint32 cookie) override;

    // The first call (10 s at most; "none" without one).
    std::string waitForFirst();
    std::vector<std::string> calls();
    // The message of the last failure, UTF-8.
    std::string failureText();

    std::shared_ptr<JSocket> socket;

private:
    void _add(std::string call, const std::shared_ptr<JSocket>& connectedSocket);

    std::mutex _lock;
    std::condition_variable _changed;
    std::vector<std::string> _calls;
    std::string _failureText;
};

} // namespace sockets::jscheduler::test
