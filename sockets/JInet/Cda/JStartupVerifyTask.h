#pragma once
// Verifies the startup candidate at one gateway address as a task of the startup
// coordinator's director: the first task that verifies tells the coordinator and
// ends the whole run (the director cancels the others); one that fails or times out
// just finishes. Held by std::shared_ptr (its verifier holds it weakly).

#include <memory>

#include "sockets/JInet/Verify/IVerifySpecListener.h"
#include "sockets/JScheduler/JParallelTaskBase.h"

class QvMemBlock;
class QvTickClock;

namespace sockets::jinet {

class IStartupVerifyListener;
class JAddress;
class JSpecVerifier;

class JStartupVerifyTask final : public jscheduler::JParallelTaskBase,
                                 public IVerifySpecListener,
                                 public std::enable_shared_from_this<JStartupVerifyTask>
{
public:
    // The verifier's budget reads the tick clock (null: the system clock).
    JStartupVerifyTask(std::shared_ptr<JAddress> address, std::shared_ptr<QvTickClock> tickClock);
    ~JStartupVerifyTask() override;

    // Not owned; outlives the task's run.
    void setListener(IStartupVerifyListener* listener) { _listener = listener; }
    // To be given the target, configuration, compiler, provider and candidate.
    JSpecVerifier& getVerifier() { return *_verifier; }
    const std::shared_ptr<JAddress>& getAddress() const { return _address; }

    // Verifies under what is left of the director's budget.
    void start(jscheduler::IScheduler& scheduler) override;
    void cancel() override;

    // --- IVerifySpecListener
    void verified() override;
    void verifyFailed(const QvResult& result) override;
    void verifyTimedOut() override;

private:
    const std::shared_ptr<JAddress> _address;
    std::shared_ptr<JSpecVerifier> _verifier;
    IStartupVerifyListener* _listener = nullptr;
};

} // namespace sockets::jinet
