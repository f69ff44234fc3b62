#pragma once
// One requester's wait for the WPAD URL. The executor starts its time-out and
// registers its triggered part on the requester's scheduler; the discovery's
// pool thread stores the answer and sets the trigger ("acqWpadUrl", manual
// reset), and the triggered part then delivers it on the requester's scheduler
// thread. Whichever comes first, delivery or time-out, withdraws the other.

#include <memory>
#include <mutex>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JScheduler/JTimeoutHelper.h"
#include "sockets/JScheduler/JTriggeredTaskBase.h"

namespace sockets::jinet {

class IWpadListener;
class JWpadExecutorLink;

class JAcquireWpadUrlTask final : public jscheduler::JTimeoutHelper,
                                  public jscheduler::JTriggeredTaskBase,
                                  public std::enable_shared_from_this<JAcquireWpadUrlTask>
{
public:
    // The text of the answer that carries no URL.
    static constexpr const QvChar* kSuccessWithoutUrlText = u"WPAD execution reported success without valid URL";

    JAcquireWpadUrlTask(IWpadListener& requester, std::shared_ptr<JWpadExecutorLink> executor);

    IWpadListener& getRequester() const { return _requester; }

    // Starts the time-out and registers the triggered part; on the scheduler's thread.
    void start(jscheduler::IScheduler& scheduler, uint32 timeoutMs);
    // Any thread: stores the run's answer and sets the trigger.
    void setAnswer(const QvString& url, const QvResult& result);
    // Stops the time-out and withdraws the triggered part; on the scheduler's thread.
    void cancel();

    // The delivery: the URL, or a failure (eNotFound for a success without URL),
    // to the executor.
    void run(jscheduler::IScheduler& scheduler) override;
    // The time-out, to the executor.
    void handleTimeout() override;

private:
    IWpadListener& _requester;
    const std::shared_ptr<JWpadExecutorLink> _executor;
    std::mutex _answerLock;
    QvString _url;        // guarded by _answerLock
    QvResult _result;     // guarded by _answerLock
};

} // namespace sockets::jinet
