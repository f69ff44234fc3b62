#pragma once
// Runs the UDP test as soon as the sequence starts: it takes no units and never
// queues on the semaphore.

#include <functional>
#include <memory>
#include <vector>

#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Threads/QvMutex.h"
#include "wizard/lib/Impl/IWizTaskListener.h"
#include "wizard/lib/Scenario/IScenarioAgent.h"

class WizUdp;

class CUdpAgent final : public IScenarioAgent, public IWizTaskListener, public std::enable_shared_from_this<CUdpAgent>
{
public:
    static constexpr int32 kSteps = 2;

    struct Server
    {
        QvString serverType;
        QvString ipv4Address;
        QvString dnsName;
        std::vector<uint32> ports;
    };

    // Starts the test on a host: the host's startUdpTest, or a test's stand-in.
    using StartTest = std::function<QvResult(const QvString& serverType, const QvString& ipv4Address,
                                             const QvString& dnsName, const std::vector<uint32>& ports,
                                             const std::shared_ptr<IWizTaskListener>&)>;

    static std::shared_ptr<CUdpAgent> create(std::shared_ptr<WizUdp> host, Server server);
    static std::shared_ptr<CUdpAgent> create(StartTest startTest, Server server);

    // Reports the start and starts the test; a refused start reports the end at once.
    void start(const std::shared_ptr<IAgentOwner>& owner,
               const std::shared_ptr<CResourceSemaphore>& semaphore) override;
    int32 getStepCount() override { return kSteps; }
    QvResult handleFinished(const QvResult& result) override;

    CUdpAgent(StartTest startTest, Server server);

private:
    QvMutex _lock{u"CUdpAgent::_lock"};
    const StartTest _startTestOnHost;
    const Server _server;
    std::weak_ptr<IAgentOwner> _owner;   // guarded by _lock
};
